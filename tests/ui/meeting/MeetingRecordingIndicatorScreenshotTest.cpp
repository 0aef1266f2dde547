// The recording indicator's real window on a private X server under Openbox,
// above an xterm that calls itself "zoom": where it goes, what kind of
// window it is, how it keeps its place when its warning grows, what its
// buttons do, and a screenshot for a person to look at.
#include "XvfbGui.h"

#include "fakes/platform/FakeDialogService.h"
#include "meeting/coordinator/MeetingWindowPlacement.h"
#include "platform/windows/XcbScreenWindowList.h"
#include "platform/xcb/XcbConnection.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/SwappedFrames.h"
#include "support/XtermOfClass.h"
#include "ui/meeting/QtMeetingRecordingPanels.h"
#include "ScreenshotProbes.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<ScreenWindow> zoomWindow(const ScreenWindowList& list) {
    return windowOwnedBy(list, u"zoom"_s);
}

// What the screen shows around a window, as the user sees it there.
QImage screenAround(const QRect& frame) {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return screen.copy(frame.adjusted(-60, -40, 60, 120).intersected(screen.rect()));
}

QQuickItem* child(QQuickWindow& window, const QString& name) {
    return window.findChild<QQuickItem*>(name);
}

class MeetingRecordingIndicatorScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        REQUIRE_TOOLS(u"xterm"_s, u"openbox"_s);
        // As the program's window system loads its views.
        engine.addImportPath(u"qrc:/"_s);
        m_windowManager = std::make_unique<PrivateOpenbox>(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(m_windowManager->isReady());
    }

    std::unique_ptr<PrivateOpenbox> m_windowManager;
    QQmlEngine engine;
    FakeDialogService dialogs;
    XcbScreenWindowList windowList;
};

TEST_F(MeetingRecordingIndicatorScreenshot, floatsAboveTheMeetingWindowWithItsWarningAndKeepsItsTopCentre) {
    XtermOfClass zoom(u"zoom"_s, u"110x32+260+300"_s);
    std::optional<ScreenWindow> meeting;
    ASSERT_TRUE(spinUntil([&] { return (meeting = zoomWindow(windowList)).has_value(); }));

    QtMeetingRecordingPanels panels({engine, dialogs, windowList, [] { return primaryScreenGeometry(); }});
    int markers = 0;
    int stops = 0;
    int dismissals = 0;
    MeetingRecordingIndicatorContent content;
    content.app = MeetingApp::zoom;
    content.duration = 754.6;
    content.warning = u"System audio unavailable: recording the microphone only"_s;
    content.onAddMarker = [&] { ++markers; };
    content.onStop = [&] { ++stops; };
    content.onDismiss = [&] { ++dismissals; };
    panels.showRecordingIndicator(content);
    ASSERT_TRUE(panels.hasRecordingIndicator());
    QQuickWindow* window = panels.indicatorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));

    // A floating panel that does not take the focus when it appears (it may
    // when clicked, for its keyboard path), on every desktop.
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    XcbConnection x(qEnvironmentVariable("DISPLAY"));
    const xcb_atom_t sticky = x.atom("_NET_WM_STATE_STICKY");
    const xcb_atom_t above = x.atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t state = x.atom("_NET_WM_STATE");
    const xcb_atom_t desktop = x.atom("_NET_WM_DESKTOP");
    const auto id = static_cast<xcb_window_t>(window->winId());
    QList<quint32> states;
    // Openbox keeps a sticky window on "all desktops" rather than in the
    // state list; either way it shows on every desktop.
    EXPECT_TRUE(spinUntil([&] {
        states = x.cardinals(id, state, XCB_ATOM_ATOM);
        const bool everyDesktop =
            states.contains(sticky) || x.cardinal(id, desktop, XCB_ATOM_CARDINAL) == quint32(0xFFFFFFFF);
        return everyDesktop && states.contains(above);
    })) << [&] {
        QByteArray names;
        for (quint32 atom : states)
            names += x.atomName(atom) + ' ';
        return names.toStdString() + " desktop " + std::to_string(x.cardinal(id, desktop, XCB_ATOM_CARDINAL).value_or(12345));
    }();

    // Centred 8 px above the meeting window's frame.
    ASSERT_TRUE(spinUntil([&] { return window->geometry().bottom() + 1 + 8 == meeting->bounds.top(); }));
    const QRect placed = window->geometry();
    EXPECT_EQ(placed.bottom() + 1 + 8, meeting->bounds.top());
    EXPECT_LE(std::abs(placed.center().x() - meeting->bounds.center().x()), 1);
    QQuickItem* warning = child(*window, u"meetingIndicatorWarning"_s);
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    ASSERT_NE(child(*window, u"meetingIndicatorDuration"_s), nullptr);
    EXPECT_EQ(child(*window, u"meetingIndicatorDuration"_s)->property("text").toString(), u"12:34"_s);
    EXPECT_TRUE(spinUntil([&] { return window->geometry().topLeft() == placed.topLeft(); }));
    ASSERT_TRUE(drawnAfterChange(*window));
    saveScreenshot(screenAround(window->geometry()), u"meeting-indicator-warning"_s);

    // A longer warning widens it about its centre and keeps its top.
    content.warning = u"System audio unavailable: recording the microphone only. Check that the sound server "
                      u"offers a monitor of the default output."_s;
    content.duration = 755.1;
    panels.updateRecordingIndicator(content);
    ASSERT_TRUE(spinUntil([&] { return window->geometry().height() > placed.height(); }));
    EXPECT_EQ(window->geometry().top(), placed.top());
    EXPECT_LE(std::abs(window->geometry().center().x() - placed.center().x()), 1);
    // The row is wider than 440 px: the notice takes the row's width.
    EXPECT_EQ(window->geometry().width(), placed.width());
    ASSERT_TRUE(drawnAfterChange(*window));
    saveScreenshot(screenAround(window->geometry()), u"meeting-indicator-long-warning"_s);

    // Its buttons.
    for (const QString& name : {u"meetingIndicatorMarker"_s, u"meetingIndicatorStop"_s, u"meetingIndicatorClose"_s}) {
        QQuickItem* button = child(*window, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(stops, 2);

    // Without a dismiss action the warning offers none.
    content.onDismiss = {};
    panels.updateRecordingIndicator(content);
    QQuickItem* dismiss = child(*window, u"noticeDismiss"_s);
    ASSERT_NE(dismiss, nullptr);
    EXPECT_FALSE(dismiss->isVisible());

    // With one, the dismiss closes the indicator from inside its own
    // button's handler, as the coordinator's hide does: the window goes on a
    // later turn, unharmed meanwhile.
    content.onDismiss = [&] {
        ++dismissals;
        panels.closeRecordingIndicator();
    };
    panels.updateRecordingIndicator(content);
    ASSERT_TRUE(dismiss->isVisible());
    ASSERT_TRUE(drawnAfterChange(*window));
    QPointer<QQuickWindow> closing(window);
    const QPointF centre = dismiss->mapToScene(QPointF(dismiss->width() / 2, dismiss->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(panels.hasRecordingIndicator());
    EXPECT_TRUE(spinUntil([&] { return closing.isNull(); }));
}

TEST_F(MeetingRecordingIndicatorScreenshot, theCaptureErrorAlertIsAWarningWithOK) {
    QtMeetingRecordingPanels panels({engine, dialogs, windowList, [] { return primaryScreenGeometry(); }});
    panels.showCaptureErrorAlert(u"Could not find the application"_s, false);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Recording Error"_s);
    EXPECT_EQ(dialogs.last().message, u"Could not find the application"_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
}

// Without a window list to go by, the indicator sits centred near the top.
TEST_F(MeetingRecordingIndicatorScreenshot, withoutAMeetingWindowItIsCentredNearTheTop) {
    NullScreenWindowList none;
    QtMeetingRecordingPanels panels({engine, dialogs, none, [] { return primaryScreenGeometry(); }});
    MeetingRecordingIndicatorContent content;
    content.onStop = [] {};
    panels.showRecordingIndicator(content);
    QQuickWindow* window = panels.indicatorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(spinUntil([&] { return window->geometry().top() == available.top() + 60; }));
    EXPECT_EQ(window->geometry().top(), available.top() + 60);
    EXPECT_LE(std::abs(window->geometry().center().x() - QGuiApplication::primaryScreen()->geometry().center().x()), 1);
    EXPECT_FALSE(child(*window, u"meetingIndicatorWarning"_s)->isVisible());
    EXPECT_FALSE(child(*window, u"meetingIndicatorMarker"_s)->isVisible());
    ASSERT_TRUE(drawnAfterChange(*window));
    saveScreenshot(screenAround(window->geometry()), u"meeting-indicator-plain"_s);
}

} // namespace
