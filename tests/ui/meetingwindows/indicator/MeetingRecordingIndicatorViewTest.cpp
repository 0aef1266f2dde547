// The recording indicator's rules and view, and the Screen Recording
// permission hint's bookkeeping and view, on the offscreen platform over
// fake captures, settings, timers and grant requests.

#include "IndicatorRig.h"

#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "meeting/capture/MeetingCaptureHealth.h"
#include "meeting/settings/ScreenRecordingGrantRequester.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"
#include "ui/meetingwindows/MeetingRecordingIndicatorPresentation.h"
#include "ui/meetingwindows/MeetingRecordingIndicatorRules.h"
#include "ui/meetingwindows/FloatingMeetingWindow.h"
#include "ui/meetingwindows/ScreenRecordingPermissionHintController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// --- The indicator's rules ---------------------------------------------------------------

TEST(MeetingRecordingIndicatorRules, theElapsedTimeIsWholeMinutesAndSeconds) {
    // The cases sit around the places where rounding or a change of unit would show.
    struct Case {
        double seconds;
        QString text;
    };
    const Case cases[] = {
        {0.0, u"00:00"_s}, {0.4, u"00:00"_s}, {65.9, u"01:05"_s}, {3599.9, u"59:59"_s}, {3600.0, u"60:00"_s},
        {4500.0, u"75:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The owner is declared before the presentation and so destroyed after it. A QObject
        // parent that went first would delete a child that lives on the stack.
        QObject owner;
        MeetingRecordingIndicatorPresentation presentation(&owner);
        MeetingRecordingIndicatorContent content;
        content.duration = c.seconds;
        presentation.setContent(content);
        // Fractions are cut off, not rounded: 65.9 seconds gives 01:05. Minutes do not turn into
        // hours, so 4500 seconds gives 75:00.
        EXPECT_EQ(presentation.durationText(), c.text);
    }
}

// The order under test is the health warning, then missing system audio, then a missing
// microphone, then the coordinator's text alone. In the middle two, the coordinator's text
// replaces the title but the detail stays that of the missing source.
TEST(MeetingRecordingIndicatorRules, theNoticeTakesTheFirstRuleThatApplies) {
    // Supplies the expected help and warning texts, so the table follows the capture's wording
    // instead of repeating it.
    FakeMeetingCaptureManager probe;
    const QString systemOnly = u"Recording system audio only"_s;
    const std::optional<QString> microphoneHelp = probe.recoveryHelpTexts(MeetingCaptureHealthWarning::microphoneSilent);
    // Without this check, a missing help text would make the microphone cases compare nothing with
    // nothing and pass.
    ASSERT_TRUE(microphoneHelp.has_value());
    const QString coordinator = u"System audio unavailable: recording the microphone only"_s;
    struct Case {
        const char* name;
        std::optional<MeetingCaptureHealthWarning> health;
        bool systemUnavailable;
        bool microphoneUnavailable;
        std::optional<QString> warning;
        MeetingRecordingIndicatorWarningTexts expected;
    };
    const MeetingSystemAudioWarningTexts systemTexts = probe.systemAudioWarningTexts();
    // The first row sets a health warning, missing system audio and a coordinator text together,
    // so it shows which one wins; the later rows take the causes away step by step.
    const Case cases[] = {
        {"a health warning wins over the coordinator's text", MeetingCaptureHealthWarning::microphoneSilent, true,
         false, coordinator,
         {message(MeetingCaptureHealthWarning::microphoneSilent),
          probe.recoveryHelpTexts(MeetingCaptureHealthWarning::microphoneSilent)}},
        {"a health warning without recovery help", MeetingCaptureHealthWarning::systemAudioInterrupted, false, false,
         std::nullopt, {message(MeetingCaptureHealthWarning::systemAudioInterrupted), std::nullopt}},
        {"no system audio: the coordinator's title, the system-audio detail", std::nullopt, true, false, coordinator,
         {coordinator, systemTexts.detail}},
        {"no system audio, no coordinator text", std::nullopt, true, false, std::nullopt,
         {systemTexts.title, systemTexts.detail}},
        {"no microphone, no coordinator text", std::nullopt, false, true, std::nullopt, {systemOnly, microphoneHelp}},
        {"no microphone with a coordinator text", std::nullopt, false, true, coordinator,
         {coordinator, microphoneHelp}},
        {"no problem but a coordinator text", std::nullopt, false, false, coordinator, {coordinator, std::nullopt}},
        {"nothing at all", std::nullopt, false, false, std::nullopt, {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps one row's flags from reaching the next.
        FakeMeetingCaptureManager capture;
        capture.health = c.health;
        capture.systemUnavailable = c.systemUnavailable;
        capture.microphoneMissing = c.microphoneUnavailable;
        const MeetingRecordingIndicatorWarningTexts texts = meetingRecordingIndicatorWarningTexts(&capture, c.warning);
        EXPECT_EQ(texts.title, c.expected.title);
        EXPECT_EQ(texts.detail, c.expected.detail);
    }
    // Without a capture to ask, the coordinator's text alone.
    EXPECT_EQ(meetingRecordingIndicatorWarningTexts(nullptr, coordinator),
              (MeetingRecordingIndicatorWarningTexts{coordinator, std::nullopt}));
}

// Resizing happens around the middle of the top edge, and the result is then moved to stay 10 px
// inside the free area.
TEST(MeetingRecordingIndicatorRules, aResizeKeepsTheTopEdgeAndTheCentreInsideTheFreeArea) {
    // Y downwards: the example's indicator at y 800 of a 875 high frame
    // measured upwards has its top edge at 875 - 844 = 31.
    const QRect screen(0, 0, 1440, 875);
    // The field visible is the free area; without a value there is nothing to keep the frame
    // inside of.
    struct Case {
        const char* name;
        std::optional<QRect> visible;
        QRect current;
        QSize size;
        QRect expected;
    };
    const Case cases[] = {
        {"grows about its centre", screen, QRect(500, 31, 300, 44), QSize(360, 120), QRect(470, 31, 360, 120)},
        {"shrinks about its centre", screen, QRect(470, 31, 360, 120), QSize(300, 44), QRect(500, 31, 300, 44)},
        {"pulled back 10 px inside the right edge", screen, QRect(1100, 31, 300, 44), QSize(400, 44),
         QRect(1030, 31, 400, 44)},
        {"pushed 10 px inside the left edge", screen, QRect(0, 31, 100, 44), QSize(300, 44), QRect(10, 31, 300, 44)},
        {"kept 10 px below the top", screen, QRect(500, 2, 300, 44), QSize(300, 60), QRect(500, 10, 300, 60)},
        {"lifted to stay above the bottom", screen, QRect(500, 800, 300, 44), QSize(300, 120),
         QRect(500, 745, 300, 120)},
        {"no free area: nothing is clamped", std::nullopt, QRect(1300, 2, 300, 44), QSize(1000, 44),
         QRect(950, 2, 1000, 44)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Growing from 300 to 360 px at x 500 keeps the centre at 650, so the left edge moves to
        // 470. At x 1100 a width of 400 would end at 1450, past the limit of 1430, so the left
        // edge becomes 1030. At the bottom the top edge is lifted to 875 - 10 - 120 = 745.
        EXPECT_EQ(recordingIndicatorResizedFrame(c.visible, c.current, c.size), c.expected);
    }
}

TEST(MeetingRecordingIndicatorRules, theOutlineIsACapsuleOrARoundedRectangle) {
    // A radius of -1 asks for a capsule, whose ends are rounded by half the height; a radius of 0
    // or more is the corner's own.
    struct Case {
        const char* name;
        QSize size;
        int radius;
        QPoint inside;
        QPoint outside;
    };
    // For a height of 44 the end circle has its centre at (22, 22) and a radius of 22. The point
    // (3, 3) is about 27 px from that centre and so outside. With a 16 px corner, (2, 2) is about
    // 20 px from (16, 16) and outside as well.
    const Case cases[] = {
        {"capsule: its ends are half circles", QSize(300, 44), -1, QPoint(22, 22), QPoint(3, 3)},
        {"capsule: the straight edge runs between them", QSize(300, 44), -1, QPoint(150, 0), QPoint(299, 43)},
        {"rounded: a 16 px corner", QSize(468, 120), 16, QPoint(16, 1), QPoint(2, 2)},
        {"rounded: the corner's far side", QSize(468, 120), 16, QPoint(460, 60), QPoint(466, 118)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion outline = floatingWindowOutline(c.size, c.radius);
        EXPECT_TRUE(outline.contains(c.inside));
        EXPECT_FALSE(outline.contains(c.outside));
        // Rounding takes away the corners only: the outline still touches all four sides of the
        // window.
        EXPECT_EQ(outline.boundingRect(), QRect(QPoint(0, 0), c.size));
    }
    // A size without width gives an empty region, not a degenerate capsule.
    EXPECT_TRUE(floatingWindowOutline(QSize(0, 44), -1).isEmpty());
}

// The presentation listens to the capture it was given, so a warning appears at once and does not
// wait for the next setContent().
TEST(MeetingRecordingIndicatorRules, theCapturesHealthWarningRedrawsTheNoticeBetweenRefreshes) {
    FakeMeetingCaptureManager capture;
    QObject owner;
    MeetingRecordingIndicatorPresentation presentation(&owner);
    MeetingRecordingIndicatorContent content;
    // The content carries a plain pointer, so the capture is declared first and outlives the
    // presentation that listens to it.
    content.captureManager = &capture;
    content.onStop = [] {};
    presentation.setContent(content);
    EXPECT_FALSE(presentation.hasWarning());
    // The spy starts after the first setContent(), so its count covers the later changes alone.
    QSignalSpy changes(&presentation, &MeetingRecordingIndicatorPresentation::contentChanged);
    capture.setHealthWarning(MeetingCaptureHealthWarning::systemAudioSilent);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(presentation.hasWarning());
    EXPECT_EQ(presentation.warningTitle(), message(MeetingCaptureHealthWarning::systemAudioSilent));
    EXPECT_EQ(presentation.warningDetail(),
              capture.recoveryHelpTexts(MeetingCaptureHealthWarning::systemAudioSilent).value_or(QString()));
    // The same content again changes nothing.
    presentation.setContent(content);
    // A refresh that brings nothing new must not signal, or the view would redraw at each one.
    EXPECT_EQ(changes.size(), 1);
    capture.setHealthWarning(std::nullopt);
    // Clearing the warning is a change as well: one signal, and title and detail go together.
    EXPECT_EQ(changes.size(), 2);
    EXPECT_FALSE(presentation.hasWarning());
    EXPECT_TRUE(presentation.warningDetail().isEmpty());
}

// --- The indicator's view ------------------------------------------------------------------

struct Presses {
    int markers = 0;
    int stops = 0;
    int dismissals = 0;
};

// Builds content whose actions count into presses. They hold it by reference, so it has to be
// alive whenever a button is pressed.
MeetingRecordingIndicatorContent contentCounting(Presses& presses, bool marker, bool dismiss) {
    MeetingRecordingIndicatorContent content;
    // The fraction is there to be cut off: 754.6 seconds must read 12:34, not 12:35.
    content.duration = 754.6;
    content.onStop = [&presses] { ++presses.stops; };
    // An action that is not asked for stays an empty function, which is how the view learns to
    // leave out its button.
    if (marker)
        content.onAddMarker = [&presses] { ++presses.markers; };
    if (dismiss)
        content.onDismiss = [&presses] { ++presses.dismissals; };
    return content;
}

// Clicks the middle of the item, turned into window coordinates. A null item fails the test but
// returns from this helper only, so the calling test goes on.
void click(QQuickWindow* window, QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Keys and Tab need an active window. A failed wait returns from this helper alone, and the key
// checks that follow in the test then fail too.
void activate(QQuickWindow* window) {
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kHangBoundMs));
    IndicatorRig::settle(window);
}

// Goes through the row as a screen reader, an eye and a pointer would meet it: accessible names,
// texts, tooltips, then clicks.
TEST(MeetingRecordingIndicatorView, theRowNamesItsControlsAndBothCloseAndStopStop) {
    IndicatorRig rig;
    Presses presses;
    rig.panels->showRecordingIndicator(contentCounting(presses, true, false));
    QQuickWindow* window = rig.panels->indicatorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    // Exposure does not mean that bindings and layout have finished; settling comes before names,
    // visibility and positions are read.
    IndicatorRig::settle(window);

    struct Named {
        const char* object;
        QString name;
    };
    const Named named[] = {
        {"meetingIndicatorClose", u"Stop recording and close"_s},
        {"meetingIndicatorMarker", u"Add meeting marker"_s},
        {"meetingIndicatorStop", u"Stop"_s},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.object);
        QQuickItem* control = IndicatorRig::item(window, QString::fromLatin1(n.object));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(IndicatorRig::accessibleName(control), n.name);
    }
    EXPECT_EQ(IndicatorRig::item(window, u"meetingIndicatorClose"_s)->property("help").toString(),
              u"Stop recording and close"_s);
    EXPECT_EQ(IndicatorRig::item(window, u"meetingIndicatorMarker"_s)->property("help").toString(),
              u"Add a timestamped meeting marker"_s);
    EXPECT_EQ(IndicatorRig::item(window, u"meetingIndicatorDuration"_s)->property("text").toString(), u"12:34"_s);
    EXPECT_EQ(IndicatorRig::item(window, u"meetingIndicatorProduct"_s)->property("text").toString(),
              u"Murmurscribe"_s);
    EXPECT_FALSE(IndicatorRig::item(window, u"meetingIndicatorWarning"_s)->isVisible());
    // No warning: a capsule.
    EXPECT_LT(IndicatorRig::item(window, u"meetingIndicatorSurface"_s)->property("radius").toReal(), 0);

    // The pointer rests on the marker until its help shows: the help is a
    // window of its own below the button, so the clicks that follow reach
    // the row's buttons, the marker's own included.
    QQuickItem* marker = IndicatorRig::item(window, u"meetingIndicatorMarker"_s);
    const QPointF onMarker = marker->mapToScene(QPointF(marker->width() / 2, marker->height() / 2));
    // Moving the pointer without a press starts the hover that brings up the help.
    QTest::mouseMove(window, onMarker.toPoint());
    auto* help = marker->findChild<QWindow*>(u"floatingCircleButtonTooltip"_s);
    ASSERT_NE(help, nullptr);
    // The help does not have to appear at once, so the test waits for it; the clicks below are
    // meant to happen while it is up.
    ASSERT_TRUE(spinUntil([&] { return help->isVisible(); }));
    // The help is above the indicator's content as a window of its own. Being transparent for
    // input, it cannot swallow a click meant for a button.
    EXPECT_TRUE(help->flags().testFlag(Qt::WindowTransparentForInput));
    // Both heights are in screen coordinates: the help's top edge may not lie above the button's
    // bottom edge.
    EXPECT_GE(help->y(), window->mapToGlobal(marker->mapToScene(QPointF(0, marker->height())).toPoint()).y());
    click(window, marker);
    click(window, IndicatorRig::item(window, u"meetingIndicatorClose"_s));
    click(window, IndicatorRig::item(window, u"meetingIndicatorStop"_s));
    // Close and Stop were clicked once each and both run the stop action, hence two.
    EXPECT_EQ(presses.stops, 2);
    EXPECT_EQ(presses.markers, 1);
    // Leaving a button takes its help down.
    QTest::mouseMove(window, QPoint(1, 1));
    EXPECT_TRUE(spinUntil([&] { return !help->isVisible(); }));
}

TEST(MeetingRecordingIndicatorView, theMarkerButtonAndItsShortcutComeOnlyWithAMarkerAction) {
    // Both rounds send the same shortcut to an active window, so the marker action is the one
    // difference between them.
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker);
        IndicatorRig rig;
        Presses presses;
        rig.panels->showRecordingIndicator(contentCounting(presses, marker, false));
        QQuickWindow* window = rig.panels->indicatorWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
        activate(window);
        EXPECT_EQ(IndicatorRig::item(window, u"meetingIndicatorMarker"_s)->isVisible(), marker);
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        // Without the action the key must do nothing at all, even though the window has the focus.
        EXPECT_EQ(presses.markers, marker ? 1 : 0);
    }
}

// The content has a marker action, a warning and a dismiss action, so that all four controls are
// there to be reached.
TEST(MeetingRecordingIndicatorView, tabReachesEachControlInRowOrderAndSpaceOrReturnPressesIt) {
    IndicatorRig rig;
    Presses presses;
    MeetingRecordingIndicatorContent content = contentCounting(presses, true, true);
    content.warning = u"System audio unavailable: recording the microphone only"_s;
    rig.panels->showRecordingIndicator(content);
    QQuickWindow* window = rig.panels->indicatorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    activate(window);
    const QStringList order = {u"meetingIndicatorClose"_s, u"meetingIndicatorMarker"_s, u"meetingIndicatorStop"_s,
                               u"noticeDismiss"_s};
    for (const QString& name : order) {
        // Nothing in the row has been focused before, so the first Tab lands on the close button
        // and each further one moves a step along the list.
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), name);
    }
    // Back to the marker: Space adds one; on to Stop: Return stops.
    QTest::keyClick(window, Qt::Key_Backtab);
    QTest::keyClick(window, Qt::Key_Backtab);
    ASSERT_EQ(window->activeFocusItem()->objectName(), u"meetingIndicatorMarker"_s);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(presses.markers, 1);
    QTest::keyClick(window, Qt::Key_Tab);
    // Return is tried on Stop and Space on the marker, so each of the two keys is seen to press a
    // button.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(presses.stops, 1);
}

// Goes from plain to warning to dismissible and back, on one window, and measures each state
// against the geometry at the start.
TEST(MeetingRecordingIndicatorView, aWarningTurnsTheCapsuleIntoARoundedNoticeThatKeepsTheTopAndCentre) {
    IndicatorRig rig;
    Presses presses;
    MeetingRecordingIndicatorContent content = contentCounting(presses, true, false);
    rig.panels->showRecordingIndicator(content);
    QQuickWindow* window = rig.panels->indicatorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    IndicatorRig::settle(window);
    // The reference for the top edge and the centre now, and for the whole geometry at the end.
    const QRect plain = window->geometry();
    auto* rowItem = IndicatorRig::item(window, u"meetingIndicatorRow"_s);
    ASSERT_NE(rowItem, nullptr);
    // The row has to be narrower than 440 px, or the width checked below could come from the row
    // and not from the notice.
    ASSERT_LT(rowItem->implicitWidth(), 440);

    // A notice whose one line is far wider than 440 px under a narrower row:
    // the stack is 440 wide, the indicator 468, and the notice wraps.
    content.warning = u"System audio unavailable: recording the microphone only. Check that the sound server "
                      u"offers a monitor of the default output, and that the meeting app plays through it."_s;
    rig.panels->updateRecordingIndicator(content);
    IndicatorRig::settle(window);
    // The new height shows that the notice has been laid out and the window resized; before that,
    // the checks below would read the old geometry.
    ASSERT_TRUE(spinUntil([&] { return window->geometry().height() > plain.height(); }));
    EXPECT_EQ(window->geometry().width(), 468);
    EXPECT_EQ(window->geometry().top(), plain.top());
    // Halving an odd width in whole pixels can move the centre by one, so one pixel is allowed.
    EXPECT_LE(std::abs(window->geometry().center().x() - plain.center().x()), 1);
    QQuickItem* notice = IndicatorRig::item(window, u"meetingIndicatorWarning"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->width(), 440);
    // With a notice the radius is a real corner, 16 px, in place of the capsule's negative value.
    EXPECT_EQ(IndicatorRig::item(window, u"meetingIndicatorSurface"_s)->property("radius").toReal(), 16);
    // Without a dismiss action the notice offers none.
    QQuickItem* dismiss = IndicatorRig::item(window, u"noticeDismiss"_s);
    // The button exists even without an action and is just hidden, so the same pointer serves for
    // the next step.
    ASSERT_NE(dismiss, nullptr);
    EXPECT_FALSE(dismiss->isVisible());

    // With one, it shows and dismisses, named for the screen reader.
    content.onDismiss = [&presses] { ++presses.dismissals; };
    rig.panels->updateRecordingIndicator(content);
    IndicatorRig::settle(window);
    ASSERT_TRUE(dismiss->isVisible());
    EXPECT_EQ(IndicatorRig::accessibleName(dismiss), u"Dismiss"_s);
    click(window, dismiss);
    EXPECT_EQ(presses.dismissals, 1);

    // The warning gone, it shrinks back to where it was.
    content.warning.reset();
    rig.panels->updateRecordingIndicator(content);
    // The full geometry is compared, so growing and shrinking must cancel out exactly and not let
    // the window drift with each warning.
    ASSERT_TRUE(spinUntil([&] { return window->geometry() == plain; })) << window->geometry().x() << ","
                                                                        << window->geometry().width();
}

// --- The permission hint's bookkeeping ----------------------------------------------------

class FakeHintPresenter final : public ScreenRecordingPermissionHintPresenter {
public:
    // Set to false to act as a presenter that has no window or screen to show on.
    bool canShow = true;
    bool showing = false;
    int presentations = 0;
    // Kept from the latest presentation, so a test can call it in place of the user's press on the
    // button.
    std::function<void()> openSettings;
    std::function<void()> dismiss;
    // What happened, in order: "present", "withdraw", and the requests.
    QStringList* events = nullptr;

    // A refusal comes before anything is changed: no count, no callbacks, no event. The controller
    // learns of it from the returned false alone.
    bool present(std::function<void()> onOpenSettings, std::function<void()> onDismiss) override {
        if (!canShow)
            return false;
        ++presentations;
        showing = true;
        openSettings = std::move(onOpenSettings);
        dismiss = std::move(onDismiss);
        if (events)
            events->append(u"present"_s);
        return true;
    }
    void withdraw() override {
        // A withdrawal is noted only if the hint was showing, so repeated calls do not lengthen
        // the list of events.
        if (showing && events)
            events->append(u"withdraw"_s);
        showing = false;
    }
};

// Writes each request into the list it shares with the presenter, which makes the order of hint
// and request checkable. The list has to be set before a request arrives.
class CountingGrantRequester final : public ScreenRecordingGrantRequester {
public:
    QStringList* events = nullptr;
    void requestScreenRecordingGrant(ScreenRecordingGrantEntry entry, Completion completion) override {
        events->append(u"request "_s + rawText(entry));
        // The hint asks and does not wait for an answer, so it passes no completion.
        EXPECT_FALSE(static_cast<bool>(completion));
    }
};

// Puts the controller over a fake store, clock, presenter and requester. The controller is
// declared last because its services refer to the members above it.
struct HintFixture {
    HintFixture() {
        presenter.events = &events;
        grants.events = &events;
    }
    // What the store holds as the last observed permission; no value means there is none that
    // reads as a boolean.
    std::optional<bool> stored() const { return defaults.boolValue(ScreenRecordingPermissionHintController::kObservedPermissionKey); }

    QStringList events;
    FakeSettingsStore defaults;
    FakeClock clock;
    FakeHintPresenter presenter;
    CountingGrantRequester grants;
    ScreenRecordingPermissionHintController controller{
        ScreenRecordingPermissionHintController::Services{defaults, clock, presenter, &grants}};
};

// The stored observation decides, not the hint's visibility: a hint is due when the permission is
// missing and the stored value is not already false.
TEST(ScreenRecordingPermissionHint, showsOncePerLossOfThePermission) {
    HintFixture f;
    LogCapture log;
    // A fresh installation without the permission.
    f.controller.observeScreenRecordingPermission(false);
    EXPECT_TRUE(f.presenter.showing);
    EXPECT_EQ(f.stored(), false);
    EXPECT_EQ(log.count(u"[MeetingDetector] Showing one-time Screen Recording permission hint"_s), 1);
    // Still missing: no second hint, even after the first went.
    f.controller.dismissHint();
    f.controller.observeScreenRecordingPermission(false);
    EXPECT_EQ(f.presenter.presentations, 1);
    EXPECT_FALSE(f.presenter.showing);
    // Granted: the key turns true; lost again: the hint is back.
    f.controller.observeScreenRecordingPermission(true);
    // Storing true is what arms the hint again; without it the loss that follows would look like
    // the old one.
    EXPECT_EQ(f.stored(), true);
    f.controller.observeScreenRecordingPermission(false);
    EXPECT_EQ(f.presenter.presentations, 2);
    EXPECT_EQ(f.stored(), false);
}

TEST(ScreenRecordingPermissionHint, aStoredValueThatIsNoBooleanCountsAsNoObservation) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        int presentations;
    };
    // A stored false means that this loss has been seen, so no hint is due. The other three rows
    // each lead to one.
    const Case cases[] = {
        {"absent", std::nullopt, 1},
        {"a word", QVariant(u"maybe"_s), 1},
        {"true", QVariant(true), 1},
        {"false", QVariant(false), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HintFixture f;
        // The value is stored after the controller was made, so the controller has to read the key
        // when it observes and not when it is built.
        if (c.stored)
            f.defaults.seed(ScreenRecordingPermissionHintController::kObservedPermissionKey, *c.stored);
        f.controller.observeScreenRecordingPermission(false);
        EXPECT_EQ(f.presenter.presentations, c.presentations);
        // Whatever was there before, even a word, is replaced by the observation.
        EXPECT_EQ(f.stored(), false);
    }
}

TEST(ScreenRecordingPermissionHint, aGrantTakesAVisibleHintDown) {
    HintFixture f;
    f.controller.observeScreenRecordingPermission(false);
    ASSERT_TRUE(f.presenter.showing);
    f.controller.observeScreenRecordingPermission(true);
    EXPECT_FALSE(f.presenter.showing);
    // Its timer went with it.
    f.presenter.showing = true;
    f.clock.advance(20.0);
    EXPECT_TRUE(f.presenter.showing);
}

// The two recorders share one list, so a single comparison proves both the order and that nothing
// happened twice.
TEST(ScreenRecordingPermissionHint, openSettingsTakesTheHintDownBeforeTheOneGrantRequest) {
    HintFixture f;
    f.controller.observeScreenRecordingPermission(false);
    ASSERT_TRUE(f.presenter.openSettings);
    // Stands for the press on Open Settings. The hint leaves first, so it does not lie over
    // whatever the request brings up.
    f.presenter.openSettings();
    EXPECT_EQ(f.events, (QStringList{u"present"_s, u"withdraw"_s, u"request detection_hint_open_settings"_s}));
    EXPECT_EQ(f.stored(), false);
}

// Two fixtures, one for each way out, so the first dismissal cannot affect the timer in the
// second.
TEST(ScreenRecordingPermissionHint, itsCloseButtonAndTheTwelveSecondsTakeItDownAndLeaveTheKey) {
    {
        HintFixture f;
        f.controller.observeScreenRecordingPermission(false);
        f.presenter.dismiss();
        EXPECT_FALSE(f.presenter.showing);
        EXPECT_EQ(f.stored(), false);
    }
    {
        HintFixture f;
        f.controller.observeScreenRecordingPermission(false);
        // At 11.9 seconds the hint is still up and at 12.0 it is gone, which fixes the limit from
        // both sides.
        f.clock.advance(11.9);
        EXPECT_TRUE(f.presenter.showing);
        f.clock.advance(0.1);
        EXPECT_FALSE(f.presenter.showing);
        EXPECT_EQ(f.stored(), false);
    }
}

// The first hint would end at second 12. The permission comes and goes at second 8, so the new
// hint has its own end at second 20.
TEST(ScreenRecordingPermissionHint, aSecondShowingRestartsTheTwelveSeconds) {
    HintFixture f;
    f.controller.observeScreenRecordingPermission(false);
    f.clock.advance(8.0);
    f.controller.observeScreenRecordingPermission(true);
    f.controller.observeScreenRecordingPermission(false);
    ASSERT_EQ(f.presenter.presentations, 2);
    f.clock.advance(8.0);
    // This is second 16, past the first hint's end: a timer left over from it would have taken the
    // new hint down by now.
    EXPECT_TRUE(f.presenter.showing);
    f.clock.advance(4.0);
    EXPECT_FALSE(f.presenter.showing);
}

// Hiding the hint is not an observation, so the stored value stays false and the same loss does
// not bring it back.
TEST(ScreenRecordingPermissionHint, switchingDetectionOffHidesItWithoutTouchingTheKey) {
    HintFixture f;
    f.controller.observeScreenRecordingPermission(false);
    f.controller.dismissHint();
    EXPECT_FALSE(f.presenter.showing);
    EXPECT_EQ(f.stored(), false);
}

// The loss is stored even though the hint could not be shown, which is what keeps later
// observations from trying again.
TEST(ScreenRecordingPermissionHint, withoutAWindowOrScreenItIsSkippedAndNotTriedAgainForThisLoss) {
    HintFixture f;
    LogCapture log;
    f.presenter.canShow = false;
    f.controller.observeScreenRecordingPermission(false);
    EXPECT_EQ(log.count(u"[MeetingDetector] Permission hint skipped: no window or screen"_s), 1);
    EXPECT_EQ(log.count(u"[MeetingDetector] Showing one-time Screen Recording permission hint"_s), 0);
    EXPECT_EQ(f.stored(), false);
    // Showing would work from here on, so the count of 0 comes from the stored observation and not
    // from a second refusal.
    f.presenter.canShow = true;
    f.controller.observeScreenRecordingPermission(false);
    EXPECT_EQ(f.presenter.presentations, 0);
}

// --- The permission hint's view ---------------------------------------------------------------

TEST(ScreenRecordingPermissionHintView, sitsEighteenPixelsInsideTheTopRightAndNamesItsControls) {
    IndicatorRig rig;
    int openings = 0;
    int dismissals = 0;
    // The callbacks only count, so the window stays until the test withdraws it.
    ASSERT_TRUE(rig.hint->present([&] { ++openings; }, [&] { ++dismissals; }));
    QQuickWindow* window = rig.hint->hintWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    IndicatorRig::settle(window);
    const QRect frame = window->geometry();
    // The area is 1440 wide and starts at y 30, so the hint ends at 1422 and begins at y 48.
    // Adding x and width gives the edge itself, where QRect::right() would be one pixel less.
    EXPECT_EQ(frame.x() + frame.width(), 1440 - 18);
    EXPECT_EQ(frame.y(), 30 + 18);
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    // The hint has to accept the focus, or the keyboard checks further down could not work.
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    EXPECT_EQ(IndicatorRig::item(window, u"permissionHintMessage"_s)->property("text").toString(),
              u"Meeting detection needs an X11 session to read window titles"_s);
    QQuickItem* open = IndicatorRig::item(window, u"permissionHintOpenSettings"_s);
    QQuickItem* close = IndicatorRig::item(window, u"permissionHintClose"_s);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(IndicatorRig::accessibleName(open), u"Open Settings"_s);
    EXPECT_EQ(IndicatorRig::accessibleName(close), u"Dismiss"_s);
    // The close button has no tooltip.
    EXPECT_TRUE(close->property("help").toString().isEmpty());

    // Keyboard: Tab reaches Open Settings then the close button.
    activate(window);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), open);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), close);
    QTest::keyClick(window, Qt::Key_Space);
    // Space presses the focused close button. The window itself stays open, as taking it down is
    // the job of whoever receives the callback, so Open Settings can still be clicked.
    EXPECT_EQ(dismissals, 1);
    click(window, open);
    EXPECT_EQ(openings, 1);

    rig.hint->withdraw();
    // Withdrawing gives up the window at once, so the pointers to it and its buttons must not be
    // used from here on.
    EXPECT_EQ(rig.hint->hintWindow(), nullptr);
}

TEST(ScreenRecordingPermissionHintView, withoutAScreenNothingIsShown) {
    IndicatorRig rig;
    // Cleared after the hint was built, which works because the area is asked for at the moment of
    // presenting.
    rig.hintArea.reset();
    // The false returned here is what makes the controller log that it skipped the hint; no
    // half-made window may be left behind.
    EXPECT_FALSE(rig.hint->present([] {}, [] {}));
    EXPECT_EQ(rig.hint->hintWindow(), nullptr);
}

} // namespace
