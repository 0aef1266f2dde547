// The floating recorder's real window on a private X server under Openbox,
// with an xterm in front: it shows without taking the focus, floats above a
// window raised after it on every desktop, sits at the bottom centre of the
// screen, grows with the live text about its centre and bottom, keeps the
// place the user moved it to until the next show, and draws nothing while
// hidden.
#include "XvfbGui.h"

#include "fakes/platform/FakeAnnouncer.h"
#include "platform/windows/FloatingPanelWindow.h"
#include "platform/xcb/XcbConnection.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/X11Clients.h"
#include "support/Xdotool.h"
#include "support/SpinUntil.h"
#include "support/XtermOfClass.h"
#include "ui/hud/FloatingRecorderWindowController.h"
#include "ui/hud/LiveTextLayout.h"
#include "ui/qml/design/WindowAppearance.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class FloatingRecorderWindowOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        REQUIRE_TOOLS(u"xterm"_s, u"openbox"_s, u"xdotool"_s);
        engine.addImportPath(u"qrc:/"_s);
        m_windowManager = std::make_unique<PrivateOpenbox>(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(m_windowManager->isReady());
        controller = std::make_unique<FloatingRecorderWindowController>(FloatingRecorderWindowController::Services{
            &engine, SystemClock::shared(), QtTimerSource::shared(), announcer, HudScreens::system(),
            [](QQuickWindow& window) {
                makeFloatingPanel(window);
                makeWindowLayerTransparent(window);
            }});
        controller->setLiveText(&liveText);
    }
    void TearDown() override { controller.reset(); }

    QRect frame() const { return controller->window()->geometry(); }
    // The frame the window manager reports for the window, once it agrees
    // with `expected`.
    bool settlesAt(const QRect& expected) {
        return spinUntil([&] { return frame() == expected; });
    }

    std::unique_ptr<PrivateOpenbox> m_windowManager;
    QQmlEngine engine;
    FakeAnnouncer announcer;
    VoiceTypingLiveText liveText;
    std::unique_ptr<FloatingRecorderWindowController> controller;
};

} // namespace

TEST_F(FloatingRecorderWindowOnX11, showsWithoutTheFocusAboveLaterWindowsOnEveryDesktop) {
    XtermOfClass typist(u"typist"_s, u"80x20+100+100"_s);
    XcbConnection x(qEnvironmentVariable("DISPLAY"));
    const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
    xcb_window_t typistClient = 0;
    ASSERT_TRUE(spinUntil([&] { return (typistClient = clientOfClass(x, "typist")) != 0; }));
    ASSERT_TRUE(spinUntil([&] { return x.cardinal(x.root(), active, XCB_ATOM_WINDOW) == typistClient; }));

    for (const FloatingRecorderState::Kind kind :
         {FloatingRecorderState::Kind::recording, FloatingRecorderState::Kind::transcribing,
          FloatingRecorderState::Kind::busy}) {
        controller->show(kind);
        QQuickWindow* window = controller->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
        // Let the window manager act on the map before asking who is active.
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        spinUntil([&] { return frames.size() > 0; });
        EXPECT_EQ(x.cardinal(x.root(), active, XCB_ATOM_WINDOW), typistClient) << static_cast<int>(kind);
        EXPECT_FALSE(window->isActive());
    }
    const auto id = static_cast<xcb_window_t>(controller->window()->winId());
    const xcb_atom_t state = x.atom("_NET_WM_STATE");
    EXPECT_TRUE(spinUntil([&] {
        const QList<quint32> states = x.cardinals(id, state, XCB_ATOM_ATOM);
        const bool everyDesktop = states.contains(x.atom("_NET_WM_STATE_STICKY")) ||
                                  x.cardinal(id, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL) == quint32(0xFFFFFFFF);
        return everyDesktop && states.contains(x.atom("_NET_WM_STATE_ABOVE"));
    }));

    XtermOfClass later(u"later"_s, u"80x20+300+700"_s);
    xcb_window_t laterClient = 0;
    ASSERT_TRUE(spinUntil([&] { return (laterClient = clientOfClass(x, "later")) != 0; }));
    ASSERT_TRUE(spinUntil([&] { return x.cardinal(x.root(), active, XCB_ATOM_WINDOW) == laterClient; }));
    const QList<quint32> stacking = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    ASSERT_TRUE(stacking.contains(id));
    EXPECT_GT(stacking.indexOf(id), stacking.indexOf(laterClient));
}

TEST_F(FloatingRecorderWindowOnX11, sitsAtTheBottomCentreGrowsWithTheLiveTextAndKeepsWhereItWasDragged) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const QRect whole = screen->geometry();
    controller->show(FloatingRecorderState::Kind::recording);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window(), kHangBoundMs));
    const QRect home(whole.center().x() + 1 - 56, area.bottom() + 1 - 20 - 60, 112, 60);
    ASSERT_TRUE(settlesAt(home)) << frame().x() << "," << frame().y();

    // Grown about its centre and bottom edge, and back.
    liveText.update(u"hello there"_s, QString());
    const int grownHeight = int(3 * liveTextLineHeight() + 84);
    EXPECT_TRUE(settlesAt(QRect(home.center().x() + 1 - 210, home.bottom() + 1 - grownHeight, 420, grownHeight)))
        << frame().x() << "," << frame().y() << " " << frame().width() << "x" << frame().height();
    liveText.clear();
    EXPECT_TRUE(settlesAt(home));

    // Moved where the user put it (as the window manager's move leaves it);
    // the live text grows it there.
    Xdotool(qEnvironmentVariable("DISPLAY"))
        .run({u"windowmove"_s, QString::number(controller->window()->winId()), QString::number(home.x() - 300),
              QString::number(home.y() - 400)});
    ASSERT_TRUE(spinUntil([&] { return frame().y() < home.y() - 200; })) << frame().x() << "," << frame().y();
    const QRect dragged = frame();
    liveText.update(u"hello"_s, u"there"_s);
    EXPECT_TRUE(spinUntil([&] { return frame().width() == 420; }));
    EXPECT_EQ(frame().bottom(), dragged.bottom());
    EXPECT_LE(std::abs(frame().center().x() - dragged.center().x()), 1);
    liveText.clear();

    // The next show brings it home.
    controller->show(FloatingRecorderState::Kind::recording);
    EXPECT_TRUE(settlesAt(home));
}

TEST_F(FloatingRecorderWindowOnX11, aHiddenPanelDrawsNothing) {
    controller->show(FloatingRecorderState::Kind::recording);
    QQuickWindow* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    controller->hideNow();
    ASSERT_FALSE(window->isVisible());
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    controller->setAudioLevel(0.8f, 3.0);
    QTest::qWait(300);
    EXPECT_EQ(frames.size(), 0);
}

// A dock at the bottom (a client with a bottom strut) shrinks the work
// area: the panel sits 20 above the dock.
TEST_F(FloatingRecorderWindowOnX11, sitsTwentyAboveADockAtTheBottom) {
    XtermOfClass dock(u"dock"_s, u"80x2+0+0"_s);
    XcbConnection x(qEnvironmentVariable("DISPLAY"));
    xcb_window_t dockClient = 0;
    ASSERT_TRUE(spinUntil([&] { return (dockClient = clientOfClass(x, "dock")) != 0; }));
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect whole = screen->geometry();
    // left, right, top, bottom, then the start and end of each edge's span.
    const quint32 strut[12] = {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, quint32(whole.width() - 1)};
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, dockClient, x.atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    x.sync();
    ASSERT_TRUE(spinUntil([&] { return screen->availableGeometry().bottom() == whole.bottom() - 48; }))
        << screen->availableGeometry().bottom();
    controller->show(FloatingRecorderState::Kind::recording);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window(), kHangBoundMs));
    EXPECT_TRUE(settlesAt(QRect(whole.center().x() + 1 - 56, whole.bottom() + 1 - 48 - 20 - 60, 112, 60)))
        << frame().x() << "," << frame().y();
}
