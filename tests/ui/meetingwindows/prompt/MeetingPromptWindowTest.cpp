// The meeting prompt's real window on a private X server under Openbox,
// beside an xterm that calls itself "zoom": it shows without taking the
// focus, floats above a window raised after it on every desktop, takes the
// focus when clicked and then works from the keyboard; screenshots light and
// dark, with and without its notice, for a person to look at.
#include "XvfbGui.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/windows/XcbScreenWindowList.h"
#include "platform/xcb/XcbConnection.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/X11Clients.h"
#include "support/SpinUntil.h"
#include "support/XtermOfClass.h"
#include "ui/design/ThemeManager.h"
#include "ui/meetingwindows/MeetingPromptViewModel.h"
#include "ui/meetingwindows/MeetingPromptWindowController.h"
#include "ui/qml/design/WindowAppearance.h"
#include "ScreenshotProbes.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QImage promptScreenAround(const QRect& frame) {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return screen.copy(frame.adjusted(-40, -30, 40, 30).intersected(screen.rect()));
}

// The window has drawn since it was shown, at the place it went to: a
// frame after the one that came before the move.
bool promptShownAfterShow(const QSignalSpy& frames, QQuickWindow& window) {
    if (!spinUntil([&] { return frames.size() >= 1; }))
        return false;
    const qsizetype seen = frames.size();
    const QPoint at = window.position();
    spinUntil([&] { return frames.size() > seen || window.position() != at; }, std::chrono::milliseconds(500));
    return true;
}

class MeetingPromptWindowOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        REQUIRE_TOOLS(u"xterm"_s, u"openbox"_s);
        engine.addImportPath(u"qrc:/"_s);
        m_windowManager = std::make_unique<PrivateOpenbox>(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(m_windowManager->isReady());
    }

    std::unique_ptr<MeetingPromptWindowController> makeController() {
        return std::make_unique<MeetingPromptWindowController>(MeetingPromptWindowController::Services{
            engine, clock, windowList, [] { return primaryScreenPair(); },
            [this](QQuickWindow& window) {
                WindowAppearance::installTakenWhenShown(window, themeSettings, desktop, display);
            },
            [this]() -> const MeetingAppDetectionState& { return detection; }, [this] { return preflight; },
            [] { return ScreenRecordingAccessState::notGranted; }});
    }
    static std::optional<std::pair<QRect, QRect>> primaryScreenPair() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        return std::make_pair(screen->geometry(), screen->availableGeometry());
    }
    void setDark(bool dark) { themeSettings.setValue(u"appTheme"_s, dark ? u"Dark"_s : u"Light"_s); }

    std::unique_ptr<PrivateOpenbox> m_windowManager;
    QQmlEngine engine;
    FakeClock clock;
    XcbScreenWindowList windowList;
    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    MeetingAppDetectionState detection;
    std::optional<bool> preflight;
};

} // namespace

TEST_F(MeetingPromptWindowOnX11, showsWithoutTheFocusStaysAboveAndTakesTheFocusWhenClicked) {
    XtermOfClass zoom(u"zoom"_s, u"100x30+200+300"_s);
    XcbConnection x(qEnvironmentVariable("DISPLAY"));
    const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
    xcb_window_t zoomClient = 0;
    ASSERT_TRUE(spinUntil([&] { return (zoomClient = clientOfClass(x, "zoom")) != 0; }));
    ASSERT_TRUE(spinUntil([&] { return x.cardinal(x.root(), active, XCB_ATOM_WINDOW) == zoomClient; }));

    std::unique_ptr<MeetingPromptWindowController> controller = makeController();
    int records = 0;
    int dismissals = 0;
    // The window is made by the first prompt; it draws only once the event
    // loop has seen it exposed, so the spy misses no frame.
    controller->showPrompt(MeetingApp::zoom, [&] { ++records; }, [&] { ++dismissals; });
    QQuickWindow* window = controller->window();
    ASSERT_NE(window, nullptr);
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    const auto id = static_cast<xcb_window_t>(window->winId());
    ASSERT_TRUE(promptShownAfterShow(frames, *window));

    // Mapped with a user time of 0: the meeting app keeps the focus.
    EXPECT_EQ(x.cardinal(id, x.atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL), quint32(0));
    EXPECT_EQ(x.cardinal(x.root(), active, XCB_ATOM_WINDOW), zoomClient);
    EXPECT_FALSE(window->isActive());

    // On every desktop, off the taskbar and the pager.
    const xcb_atom_t state = x.atom("_NET_WM_STATE");
    EXPECT_TRUE(spinUntil([&] {
        const QList<quint32> states = x.cardinals(id, state, XCB_ATOM_ATOM);
        const bool everyDesktop = states.contains(x.atom("_NET_WM_STATE_STICKY")) ||
                                  x.cardinal(id, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL) == quint32(0xFFFFFFFF);
        return everyDesktop && states.contains(x.atom("_NET_WM_STATE_ABOVE")) &&
               states.contains(x.atom("_NET_WM_STATE_SKIP_TASKBAR"));
    }));

    // A normal window raised later stays below it.
    XtermOfClass later(u"later"_s, u"100x30+150+100"_s);
    xcb_window_t laterClient = 0;
    ASSERT_TRUE(spinUntil([&] { return (laterClient = clientOfClass(x, "later")) != 0; }));
    ASSERT_TRUE(spinUntil([&] { return x.cardinal(x.root(), active, XCB_ATOM_WINDOW) == laterClient; }));
    const QList<quint32> stacking = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    ASSERT_TRUE(stacking.contains(id));
    EXPECT_GT(stacking.indexOf(id), stacking.indexOf(laterClient));

    // A click on its background gives it the focus; then Tab reaches the
    // close button and Space presses it.
    QQuickItem* content = window->findChild<QQuickItem*>(u"meetingPromptContent"_s);
    ASSERT_NE(content, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(int(content->width() / 2), 4));
    ASSERT_TRUE(spinUntil([&] { return window->isActive(); }));
    EXPECT_TRUE(spinUntil([&] { return x.cardinal(x.root(), active, XCB_ATOM_WINDOW) == quint32(id); }));
    QQuickItem* close = window->findChild<QQuickItem*>(u"meetingPromptClose"_s);
    QQuickItem* start = window->findChild<QQuickItem*>(u"meetingPromptStart"_s);
    ASSERT_TRUE(close && start);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(spinUntil([&] { return close->hasActiveFocus() || start->hasActiveFocus(); }));
    if (!close->hasActiveFocus())
        QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(close->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(start->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Backtab);
    ASSERT_TRUE(close->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(window->isVisible());

    // Shown again, Return on Start records.
    controller->showPrompt(MeetingApp::zoom, [&] { ++records; }, [&] { ++dismissals; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    start->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(dismissals, 1);
}

// Placed just above the meeting window, centred on it.
TEST_F(MeetingPromptWindowOnX11, sitsAboveTheMeetingWindowInEachLook) {
    XtermOfClass zoom(u"zoom"_s, u"110x32+260+300"_s);
    std::optional<ScreenWindow> meeting;
    ASSERT_TRUE(spinUntil([&] { return (meeting = windowOwnedBy(windowList, u"zoom"_s)).has_value(); }));
    std::unique_ptr<MeetingPromptWindowController> controller = makeController();
    struct Look {
        bool dark;
        std::optional<bool> preflight;
        QString name;
    };
    const Look looks[] = {
        {false, std::nullopt, u"floating-prompt-light"_s},
        {true, std::nullopt, u"floating-prompt-dark"_s},
        {false, false, u"floating-prompt-notice-light"_s},
        {true, false, u"floating-prompt-notice-dark"_s},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name.toStdString());
        setDark(look.dark);
        preflight = look.preflight;
        controller->showPrompt(MeetingApp::zoom, [] {}, [] {});
        QQuickWindow* window = controller->window();
        ASSERT_NE(window, nullptr);
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
        ASSERT_TRUE(spinUntil([&] {
            return window->geometry().bottom() < meeting->bounds.top() &&
                   std::abs(window->geometry().center().x() - meeting->bounds.center().x()) <= 1;
        }));
        EXPECT_LE(std::abs(window->geometry().center().x() - meeting->bounds.center().x()), 1);
        ASSERT_NE(WindowAppearance::of(window), nullptr);
        EXPECT_EQ(WindowAppearance::of(window)->isDark(), look.dark);
        ASSERT_TRUE(promptShownAfterShow(frames, *window));
        saveScreenshot(promptScreenAround(window->geometry()), look.name);
        controller->hidePrompt();
    }
}
