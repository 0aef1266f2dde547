// The live panel's real window on a private X server under Openbox, beside
// xterms of "another application": what kind of window it is, where it
// goes, how it keeps the focus where it was, how shows replace it and how a
// close reaches the coordinator; and screenshots for a person to look at.
#include "XvfbGui.h"

#include "ScreenshotProbes.h"
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/store/MeetingTranscript.h"
#include "platform/xcb/XcbConnection.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/SwappedFrames.h"
#include "support/XcbActiveWindows.h"
#include "support/XtermOfClass.h"
#include "ui/meetingpanel/MeetingTranscriptMiniView.h"
#include "ui/meetingpanel/MeetingTranscriptWindowController.h"
#include "ui/qml/design/WindowAppearance.h"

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

// Makes one segment that lasts four seconds, so spoken(2, ...) runs from 2 to 6. The id is new on
// each call, which keeps two segments with the same speaker and text apart.
TranscriptSegment spoken(double start, SpeakerLabel speaker, const QString& text) {
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = std::move(speaker);
    segment.startTime = start;
    segment.endTime = start + 4;
    segment.text = text;
    return segment;
}

// Runs the real controller against a private Openbox, with fakes for time, capture, settings and
// appearance. The tests read both Qt's view of the panel and the X server's properties, because
// the two can differ until the window manager has answered.
class MeetingTranscriptPanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does, with no controller made yet.
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        REQUIRE_TOOLS(u"xterm"_s, u"openbox"_s);
        engine.addImportPath(u"qrc:/"_s);
        // Openbox has to manage the display before a panel is mapped, or the client list, the
        // active window and the frame that the tests read would not be there. It gets the same
        // DISPLAY as the connection x.
        m_windowManager = std::make_unique<PrivateOpenbox>(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(m_windowManager->isReady());
        transcript->meetingName = u"Weekly planning"_s;
        transcript->isRecording = true;
        // The recording began 754 seconds, 12 minutes 34 seconds, before the fake clock's present
        // time. Rounding to whole milliseconds is needed because the date is built from an
        // integer.
        transcript->startDate = QDateTime::fromMSecsSinceEpoch(std::llround((clock.nowSeconds() - 754) * 1000));
        controller = std::make_unique<MeetingTranscriptWindowController>(services());
        // Counts the closes reported to the owner, so a test can tell a panel that was closed from
        // one that was merely replaced.
        controller->setPanelClosedHandler([this] { ++closedCalls; });
    }
    // The controller goes first, while the members its callbacks reach through this fixture are
    // still alive. After a skipped SetUp the pointer is empty and the reset does nothing.
    void TearDown() override { controller.reset(); }

    // The lambdas keep a pointer to this fixture and read its members when they are called. A test
    // can therefore change stopRunning between two shows without building a new controller.
    MeetingTranscriptWindowController::Services services() {
        return {engine,
                clock,
                clock,
                &capture,
                [this] { return stopRunning; },
                [this](QQuickWindow& window) {
                    // The look comes from the stored theme, the desktop's scheme and the display
                    // settings, which takesTheThemeAsItIsWhenShown changes before and after a
                    // show.
                    WindowAppearance::installTakenWhenShown(window, settings, desktop, display);
                },
                []() -> std::optional<QRect> { return QGuiApplication::primaryScreen()->availableGeometry(); },
                {}};
    }

    // Shows a panel for whatever transcript the member points to at this moment, with new actions
    // each time. Calling it while a panel is open replaces that panel.
    void show() {
        MeetingTranscriptPanelActions actions;
        actions.addMarker = [this] {
            // Markers are placed a minute apart by their count: the first at 60 seconds, the
            // second at 120.
            const double at = 60.0 * static_cast<double>(transcript->markers.size() + 1);
            transcript->addMarker(std::nullopt, at, QDateTime::currentDateTimeUtc());
            // The controller is told once the marker is in the transcript, so what it reads then
            // already includes it.
            controller->transcriptDidChange();
            return true;
        };
        actions.stop = [this] { ++stops; };
        controller->showTranscriptWindow(transcript, nullptr, std::move(actions));
    }

    // Returns the panel after waiting for it to be exposed, or null if there is none. EXPECT is
    // used because an ASSERT cannot stand in a function that returns a value, so callers check for
    // null themselves before they go on.
    QQuickWindow* shownPanel() {
        QQuickWindow* panel = controller->panel();
        EXPECT_NE(panel, nullptr);
        if (panel) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(panel, kHangBoundMs));
        }
        return panel;
    }

    // The window manager's client window of the panel: Qt's window itself.
    xcb_window_t idOf(QQuickWindow* window) const { return static_cast<xcb_window_t>(window->winId()); }

    // The managed windows from the bottom to the top, as the window manager publishes them on the
    // root window. A greater index means nearer the top, and a window it has not taken on yet is
    // missing.
    QList<quint32> stacking() const {
        return x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    }
    // The window that the window manager names as active, or nothing if the property cannot be
    // read. It can lag behind Qt's own focus window, so tests that expect a change poll it.
    std::optional<quint32> activeWindow() const {
        return x.cardinal(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    }

    // Declared first and so destroyed last: Openbox outlives the panel, the engine and the
    // connection below.
    std::unique_ptr<PrivateOpenbox> m_windowManager;
    QQmlEngine engine;
    FakeClock clock;
    FakeMeetingCaptureManager capture;
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    // A connection apart from Qt's own, so the checks read what the server holds and not what Qt
    // believes it has set.
    XcbConnection x{qEnvironmentVariable("DISPLAY")};
    std::shared_ptr<MeetingTranscript> transcript = std::make_shared<MeetingTranscript>();
    std::unique_ptr<MeetingTranscriptWindowController> controller;
    // What the controller hears when it asks whether a stop is in progress; the finishing
    // screenshot sets it.
    bool stopRunning = false;
    int closedCalls = 0;
    int stops = 0;
};

// The editor has the focus first, then the panel appears, then a second terminal. The panel must
// leave the focus alone at its own showing and still lie above the window that comes after it.
TEST_F(MeetingTranscriptPanelWindow, showsWithoutTakingTheFocusAboveLaterWindowsOnEveryDesktop) {
    XtermOfClass editor(u"Editor"_s, u"80x24+40+40"_s);
    // The window before is the editor's, once Openbox has taken it on and
    // focused it. Until then the property can still name the probe window
    // PrivateOpenbox mapped and destroyed: Openbox rewrites it only when it
    // next focuses a client.
    std::optional<quint32> before;
    ASSERT_TRUE(spinUntil([&] {
        // Stored outside the lambda, so the value that met the condition is the one compared after
        // the panel has shown.
        before = activeWindow();
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte. Splitting
        // there lets "Editor" match a whole part, and an unreadable property becomes an empty
        // array that matches nothing.
        return before && stacking().contains(*before) &&
               x.bytes(*before, XCB_ATOM_WM_CLASS).value_or(QByteArray()).split('\0').contains("Editor");
    }));

    show();
    QQuickWindow* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    const xcb_window_t id = idOf(panel);
    // Exposure alone does not prove that Openbox has taken the window on; its place in the client
    // list does, and focus is decided by then.
    ASSERT_TRUE(spinUntil([&] { return stacking().contains(id); }));
    // The next checks expect that nothing happened, so they could pass too early. Synchronising
    // with the server and giving Qt's events a turn lets a focus change already on its way arrive
    // first.
    x.sync();
    QTest::qWait(0);
    EXPECT_EQ(activeWindow(), before);
    EXPECT_NE(QGuiApplication::focusWindow(), panel);
    // A user time of 0, on the window or on the one it names for it: Qt
    // otherwise stamps the time of the last event it saw, and a window
    // manager then gives a freshly mapped window the focus. Openbox alone
    // leaves a utility window unfocused either way, so this is the check
    // that holds on other window managers.
    const xcb_window_t timeWindow =
        x.cardinal(id, x.atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW).value_or(id);
    // The property has to be present and 0: a missing one reads as no value, which is not equal to
    // 0.
    EXPECT_EQ(x.cardinal(timeWindow, x.atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL), std::optional<quint32>(0));
    EXPECT_EQ(panel->title(), u"Weekly planning"_s);
    EXPECT_TRUE(controller->isPanelVisible());

    // On top, sticky or on all desktops, out of the taskbar and the pager;
    // and with the manager's frame, which a frameless window would lack.
    const xcb_atom_t state = x.atom("_NET_WM_STATE");
    QList<quint32> states;
    // The states are set by the window manager in its own time, so they are read afresh on each
    // turn until they are all there.
    EXPECT_TRUE(spinUntil([&] {
        states = x.cardinals(id, state, XCB_ATOM_ATOM);
        // Window managers express this in two ways: the sticky state, or the desktop number
        // 0xFFFFFFFF, which stands for all desktops. Either is accepted.
        const bool everyDesktop = states.contains(x.atom("_NET_WM_STATE_STICKY")) ||
                                  x.cardinal(id, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL) == quint32(0xFFFFFFFF);
        return everyDesktop && states.contains(x.atom("_NET_WM_STATE_ABOVE")) &&
               states.contains(x.atom("_NET_WM_STATE_SKIP_TASKBAR")) &&
               states.contains(x.atom("_NET_WM_STATE_SKIP_PAGER"));
    }));
    EXPECT_FALSE(panel->flags().testFlag(Qt::FramelessWindowHint));
    // Not taking the focus when shown is different from refusing it: the shortcut test clicks the
    // panel and needs it to become active.
    EXPECT_FALSE(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(panel->flags().testFlag(Qt::WindowMinimizeButtonHint));

    // A normal window raised after it stays below it.
    XtermOfClass later(u"Later"_s, u"80x24+700+60"_s);
    std::optional<quint32> laterId;
    // With three windows open, the one that is neither the panel nor the editor is the later
    // terminal. Waiting until it is active as well means Openbox has finished placing and raising
    // it.
    ASSERT_TRUE(spinUntil([&] {
        const QList<quint32> order = stacking();
        for (quint32 window : order) {
            if (window != id && window != *before)
                laterId = window;
        }
        return laterId.has_value() && activeWindow() == laterId;
    }));
    // The order is read again now that the later window has the focus. A panel missing from the
    // list would have index -1 and fail the comparison too.
    const QList<quint32> order = stacking();
    EXPECT_GT(order.indexOf(id), order.indexOf(*laterId));
}

TEST_F(MeetingTranscriptPanelWindow, sitsTwentyPixelsInsideTheTopRightAtItsSizeAndKeepsItsFloor) {
    show();
    QQuickWindow* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The distance is measured from the manager's frame, whose borders Qt learns of only after
    // mapping, hence the polling. Both sides use QRect::right(), so its one pixel offset cancels
    // out and the gap is exactly 20.
    EXPECT_TRUE(spinUntil([&] {
        const QRect frame = panel->frameGeometry();
        return frame.top() == area.top() + 20 && frame.right() == area.right() - 20;
    })) << panel->frameGeometry().x() << "," << panel->frameGeometry().y() << " " << panel->frameGeometry().width();
    // These sizes are the content's, without the frame used for the position above.
    EXPECT_EQ(panel->size(), QSize(400, 520));
    EXPECT_EQ(panel->minimumSize(), QSize(400, 380));
    // What the window manager is told: WM_NORMAL_HINTS' minimum size.
    const QList<quint32> hints = x.cardinals(idOf(panel), XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    // The size hints are a row of 32-bit values in which the minimum width and height stand at
    // indexes 5 and 6, so at least seven must have been read before at() may be used.
    ASSERT_GE(hints.size(), 7);
    EXPECT_EQ(hints.at(5), 400u);
    EXPECT_EQ(hints.at(6), 380u);
    // Both measures lie under the floor, 300 below 400 and 200 below 380, so both have to come
    // back up.
    panel->resize(300, 200);
    EXPECT_TRUE(spinUntil([&] { return panel->size() == QSize(400, 380); }))
        << panel->width() << "x" << panel->height();
}

// A second show builds a new window and destroys the first. The owner must not take that for the
// user closing the panel.
TEST_F(MeetingTranscriptPanelWindow, twoShowsLeaveOnePanelAndReportNoClose) {
    show();
    // A QPointer turns null when its window is destroyed, which is how the test sees the first
    // panel go without touching freed memory.
    QPointer<QQuickWindow> first = shownPanel();
    ASSERT_TRUE(first);
    transcript->meetingName = u"Renamed"_s;
    show();
    QQuickWindow* second = shownPanel();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    // The old window may be deleted in a later turn of the event loop, so its end is awaited
    // before closes and panels are counted.
    EXPECT_TRUE(spinUntil([&] { return first.isNull(); }));
    EXPECT_EQ(closedCalls, 0);
    int panels = 0;
    // Hidden top-level windows are in this list too, so a window counts only if it has the panel's
    // object name and is visible.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        panels += window->objectName() == u"meetingTranscriptPanelWindow"_s && window->isVisible() ? 1 : 0;
    EXPECT_EQ(panels, 1);
    // Titled as the meeting was named at this show; a later rename reaches
    // the header only.
    EXPECT_EQ(second->title(), u"Renamed"_s);
    transcript->meetingName = u"Renamed again"_s;
    // Changing the transcript's field alone signals nothing; this call makes the open panel read
    // the new name.
    controller->transcriptDidChange();
    EXPECT_EQ(second->title(), u"Renamed"_s);
    EXPECT_EQ(controller->view()->meetingName(), u"Renamed again"_s);
}

TEST_F(MeetingTranscriptPanelWindow, theWindowManagersCloseReleasesTheStateAndReportsOnce) {
    show();
    QQuickWindow* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    const xcb_window_t id = idOf(panel);
    // The request below goes to the window manager, which can act on it only for a window it
    // already manages.
    ASSERT_TRUE(spinUntil([&] { return stacking().contains(id); }));
    XcbActiveWindows client(qEnvironmentVariable("DISPLAY"));
    // The request carries a timestamp and the source value 2, which marks a direct user action
    // such as a pager's. The manager then asks the panel to close, so the path is the same as for
    // a click on the frame's close button.
    client.sendToWindowManager(id, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
    ASSERT_TRUE(spinUntil([&] { return controller->panel() == nullptr; }));
    EXPECT_EQ(closedCalls, 1);
    // Once the panel is gone the controller must hold neither the transcript nor the actions, or a
    // closed panel would keep the meeting's data alive.
    EXPECT_FALSE(controller->hasTranscript());
    EXPECT_FALSE(controller->hasStopAction());
    EXPECT_FALSE(controller->hasMarkerAction());
    EXPECT_FALSE(controller->hasLivePreview());
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_TRUE(spinUntil([&] { return !stacking().contains(id); }));
    // Counted again after the window has left the manager's list, so that a second report sent
    // while it was being taken down would be caught.
    EXPECT_EQ(closedCalls, 1);

    // A later show works again and keeps the handler.
    show();
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    panel->close();
    // No waiting is needed here: QWindow::close() delivers the close event before it returns, so
    // the count goes from 1 to 2 at once.
    EXPECT_EQ(closedCalls, 2);
}

// The panel opens without the focus, so its shortcut has to stay silent until the user clicks into
// it. The same key is sent before and after the click to show the difference.
TEST_F(MeetingTranscriptPanelWindow, takesCtrlShiftMOnceItsBackgroundIsClicked) {
    XtermOfClass editor(u"Editor"_s, u"80x24+40+40"_s);
    // A property that is missing and one that names no window count the same: nothing is active
    // yet.
    ASSERT_TRUE(spinUntil([&] { return activeWindow().value_or(XCB_WINDOW_NONE) != XCB_WINDOW_NONE; }));
    show();
    QQuickWindow* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(spinUntil([&] { return stacking().contains(idOf(panel)); }));
    // The test key is handed straight to the panel although another window is active, and it must
    // add no marker.
    QTest::keyClick(panel, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(transcript->markers.isEmpty());

    // The empty list area is the panel's background.
    QQuickItem* list = panel->findChild<QQuickItem*>(u"meetingPanelList"_s);
    ASSERT_NE(list, nullptr);
    // The transcript has no segments, so a point 20 px from the left and 10 px above the bottom of
    // the list has no row under it. The item's point is turned into window coordinates for the
    // click.
    QTest::mouseClick(panel, Qt::LeftButton, {}, list->mapToScene(QPointF(20, list->height() - 10)).toPoint());
    // Qt's focus and the window manager's active window change separately; both are awaited before
    // the key is sent again.
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == panel; }));
    EXPECT_TRUE(spinUntil([&] { return activeWindow() == quint32(idOf(panel)); }));
    QTest::keyClick(panel, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(transcript->markers.size(), 1);
    EXPECT_TRUE(controller->view()->markerFeedbackVisible());
}

// The stored theme at the moment of showing, over the desktop's scheme; an
// open panel keeps its look when either changes.
TEST_F(MeetingTranscriptPanelWindow, takesTheThemeAsItIsWhenShown) {
    // An explicit theme wins over the desktop, so "Light" on a dark desktop expects a light panel.
    // "System" follows the desktop, so its two rows differ in nothing else.
    struct Case {
        QString theme;
        bool desktopDark;
        bool dark;
    };
    const Case cases[] = {
        {u"Light"_s, true, false}, {u"Dark"_s, false, true}, {u"System"_s, true, true}, {u"System"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.theme + u" "_s + (c.desktopDark ? u"dark"_s : u"light"_s)).toStdString());
        // Both inputs are set before the show, because that is when the look is decided. Each
        // round replaces the panel of the round before.
        settings.setValue(u"appTheme"_s, c.theme);
        desktop.setDark(c.desktopDark);
        show();
        QQuickWindow* panel = shownPanel();
        ASSERT_NE(panel, nullptr);
        const WindowAppearance* appearance = WindowAppearance::of(panel);
        ASSERT_NE(appearance, nullptr);
        EXPECT_EQ(appearance->isDark(), c.dark);
        // Both inputs are now turned against the current look. A panel that read either of them
        // live would change: the dark "System" case gets a light desktop and the theme "Light",
        // yet must stay dark.
        desktop.setDark(!c.desktopDark);
        settings.setValue(u"appTheme"_s, c.dark ? u"Light"_s : u"Dark"_s);
        EXPECT_EQ(appearance->isDark(), c.dark);
    }
}

// --- Screenshots ------------------------------------------------------------------------

QImage screenAround(const QQuickWindow& window) {
    // The whole screen is grabbed and then cut, because a grab of the panel's own window would
    // lack the frame that the window manager draws.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // A margin of 10 px shows the surroundings. The cut is limited to the screen, since copying
    // beyond an image's edge would add empty pixels.
    return screen.copy(window.frameGeometry().adjusted(-10, -10, 10, 10).intersected(screen.rect()));
}

// Takes seven states in two themes, 14 pictures in all. The checks only make sure that each panel
// is ready to be pictured; judging the pictures is left to a person.
TEST_F(MeetingTranscriptPanelWindow, screenshotsOfEachPhaseInLightAndDark) {
    display.setReduceMotion(true);
    // The field recording is the state at the moment of the picture, not at the show, and
    // stopRunning is what the controller is told about a stop in progress.
    struct Shot {
        const char* name;
        QString meetingName;
        bool recording;
        bool stopRunning;
        bool content;
        QSize size;
    };
    const Shot shots[] = {
        {"recording", u"Weekly planning"_s, true, false, true, QSize(400, 520)},
        {"recording-small", u"Weekly planning"_s, true, false, true, QSize(400, 380)},
        {"finishing", u"Weekly planning"_s, false, true, true, QSize(400, 520)},
        {"stopped", u"Weekly planning"_s, false, false, true, QSize(400, 520)},
        {"empty", u"Zoom Meeting"_s, true, false, false, QSize(400, 520)},
        {"long-name", u"Quarterly business review with the extended leadership team, partners and guests"_s, true,
         false, true, QSize(400, 520)},
        {"rtl-name", u"اجتماع التخطيط الأسبوعي للفريق"_s, true, false, true, QSize(400, 520)},
    };
    for (const bool dark : {false, true}) {
        settings.setValue(u"appTheme"_s, dark ? u"Dark"_s : u"Light"_s);
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            // A new transcript for each shot keeps markers and segments of the previous one out;
            // show() picks it up through the member.
            transcript = std::make_shared<MeetingTranscript>();
            transcript->meetingName = shot.meetingName;
            // Recording is on at the show even for the finishing and stopped shots. They reach
            // their state through a change on the open panel, as in a real meeting.
            transcript->isRecording = true;
            transcript->startDate = QDateTime::fromMSecsSinceEpoch(std::llround((clock.nowSeconds() - 754) * 1000));
            if (shot.content) {
                transcript->segments = {spoken(2, SpeakerLabel::me(), u"Shall we start with the roadmap?"_s),
                                        spoken(7, SpeakerLabel::remote(u"Dana"_s), u"Yes, the beta dates first."_s)};
                // One marker lies below an hour and one above it: 65 seconds is 1:05 and 3725
                // seconds is 1:02:05.
                transcript->addMarker(std::nullopt, 65, QDateTime::currentDateTimeUtc());
                transcript->addMarker(std::nullopt, 3725, QDateTime::currentDateTimeUtc());
            }
            // Set before the show, so that the controller gets this shot's answer from its first
            // question on.
            stopRunning = shot.stopRunning;
            show();
            QQuickWindow* panel = shownPanel();
            ASSERT_NE(panel, nullptr);
            // The start date was taken from the fake clock in this same round, so the recording is
            // now 755 seconds old, 12:35, in each shot.
            clock.advance(1.0);
            if (!shot.recording) {
                transcript->isRecording = false;
                controller->transcriptDidChange();
            }
            panel->resize(shot.size);
            // Size, listing and drawing are awaited in this order, so the frame that is waited for
            // last already has the final size.
            ASSERT_TRUE(spinUntil([&] { return panel->size() == shot.size; }));
            ASSERT_TRUE(spinUntil([&] { return stacking().contains(idOf(panel)); }));
            // The picture comes from the screen, so a frame with the latest change must have been
            // drawn before the grab, or it would show the state before.
            ASSERT_TRUE(drawnAfterChange(*panel));
            saveScreenshot(screenAround(*panel),
                           u"panelwin-%1-%2"_s.arg(QString::fromLatin1(shot.name), dark ? u"dark"_s : u"light"_s));
        }
    }
}

} // namespace
