// The capture status section's rules and its view model, without a window,
// over the scripted capture manager.
#include "CountingGrantRequester.h"

#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "meeting/capture/MeetingCaptureHealth.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/meetingpanel/MeetingCaptureStatus.h"
#include "ui/meetingpanel/MeetingCaptureStatusTexts.h"
#include "ui/meetingpanel/MeetingCaptureStatusViewModel.h"
#include "ui/meetingpanel/StopRecordingButtonTexts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks what the meeting panel says about its two sound sources and the transcript, first as
// plain values and then through a view model that QML can watch. The value tests write a state
// into a fake capture manager, build a level row or a section from it and compare the meter width,
// texts, notice and status line. The view model tests push changes through the fake's setters and
// count signals with spies, so they also fix when a change is told. Fields assigned directly on
// the fake reach the view model with the next setter call that publishes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

using Warning = MeetingCaptureHealthWarning;
using Failure = MeetingSystemAudioFailureKind;

// The defaults describe a capture with nothing wrong, so a case names just what departs from that.
// The field order matters: designated initializers must follow it, or the cases below no longer
// compile. Missing and lost are separate flags because the rows word them differently, and both
// may be set for one side.
struct CaptureState {
    bool microphoneMissing = false;
    bool systemMissing = false;
    std::optional<Failure> failure = std::nullopt;
    std::optional<Warning> warning = std::nullopt;
    bool systemLost = false;
    bool microphoneLost = false;
};

// Writes all six values, defaults included, so one fake can serve a whole table without a flag
// from the last case leaking into the next. The levels are left as they were. These are plain
// assignments, so a view model would not hear of them.
void apply(FakeMeetingCaptureManager& capture, const CaptureState& state) {
    capture.microphoneMissing = state.microphoneMissing;
    capture.systemUnavailable = state.systemMissing;
    capture.failureKind = state.failure;
    capture.health = state.warning;
    capture.systemLost = state.systemLost;
    capture.microphoneGone = state.microphoneLost;
}

} // namespace

// Any audible level shows at least a 3-point sliver; 1/12 and more fill the
// meter; silence, nonsense and a missing track show none.
TEST(MeetingSourceLevelRow, fillsFromAThreePointSliverToTheWholeMeter) {
    struct Case {
        float level;
        bool unavailable;
        double meterWidth;
        double expected;
    };
    // The level is scaled by 12 and capped at 1 before it is multiplied by the width. 1/32 gives
    // 0.375, so 56.25 of 150 points; 0.5 gives 6, capped to the full 150. 0.001 gives 0.012, which
    // would be 1.8 points, and is raised to 3. NaN and both infinities are listed because a width
    // computed from them without a check would not be a usable number.
    const Case cases[] = {
        {0, false, 150, 0},
        {0.001f, false, 150, 3},
        {1.0f / 32, false, 150, 150 * 0.375},
        {1.0f / 12, false, 150, 150},
        {0.5f, false, 150, 150},
        {1, false, 80, 80},
        {kInfinity, false, 150, 150},
        {-0.2f, false, 150, 0},
        {-kInfinity, false, 150, 0},
        {kNaN, false, 150, 0},
        {0.5f, true, 150, 0},
        {0.001f, true, 150, 0},
    };
    for (const Case& c : cases) {
        // Names the inputs in a failure message, since all the cases fail on the same source line.
        SCOPED_TRACE(testing::Message() << "level=" << c.level << " unavailable=" << c.unavailable);
        // An exact comparison works for the middle case because 1/32 is a power of two and has no
        // rounding error as a float.
        EXPECT_DOUBLE_EQ(MeetingSourceLevelRow::fillWidth(c.level, c.unavailable, c.meterWidth), c.expected);
    }
}

TEST(MeetingSourceLevelRow, saysTheScaledLevelInWholePercentOrWhyTheTrackIsMissing) {
    struct Case {
        float level;
        bool unavailable;
        QString expected;
    };
    // The same scale of 12 as the meter: 0.05 becomes 0.6 and reads 60 %. 0.001 becomes 1.2 % and
    // reads 1 %, although its 3-point sliver is 2 % of a 150-point meter, so the spoken value
    // comes from the scaled level and not from the drawn width. The last case has an audible
    // level, yet the description replaces the percentage.
    const Case cases[] = {
        {0.05f, false, u"60 %"_s},
        {0.5f, false, u"100 %"_s},
        {0, false, u"0 %"_s},
        {0.001f, false, u"1 %"_s},
        {1.0f / 12, false, u"100 %"_s},
        {-0.3f, false, u"0 %"_s},
        {kNaN, false, u"0 %"_s},
        {kInfinity, false, u"100 %"_s},
        {0.05f, true, u"Recording system audio only"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level=" << c.level << " unavailable=" << c.unavailable);
        EXPECT_EQ(MeetingSourceLevelRow::accessibilityValue(c.level, c.unavailable, u"Recording system audio only"_s),
                  c.expected);
    }
}

TEST(MeetingSourceLevelRow, takesTheWarningLookAndDescriptionOfAMissingTrack) {
    FakeMeetingCaptureManager capture;
    // The system level comes first and the microphone level second. The two differ so that a row
    // reading the wrong side would be caught: the microphone's 0.05 reads 60 %, while 0.02 would
    // read 24 %.
    capture.setLevels(0.02f, 0.05f);
    MeetingSourceLevelRow microphone = MeetingSourceLevelRow::microphone(capture);
    MeetingSourceLevelRow system = MeetingSourceLevelRow::systemAudio(capture);
    EXPECT_EQ(microphone.shownSymbol(), u"mic.fill"_s);
    EXPECT_EQ(microphone.title, u"Microphone"_s);
    EXPECT_FLOAT_EQ(microphone.level, 0.05f);
    EXPECT_EQ(microphone.accessibilityValue(), u"60 %"_s);
    EXPECT_TRUE(microphone.unavailableDescription.isEmpty());
    EXPECT_EQ(system.shownSymbol(), u"speaker.wave.2.fill"_s);
    EXPECT_EQ(system.title, u"System Audio"_s);
    EXPECT_TRUE(system.unavailableDescription.isEmpty());

    // The empty value stands for a system side that is missing without a stated kind of failure.
    // It must still give the row a warning text.
    const std::optional<Failure> failures[] = {Failure::permissionDenied, Failure::captureFailed, std::nullopt};
    for (std::optional<Failure> failure : failures) {
        // -1 marks the case without a failure kind in the trace.
        SCOPED_TRACE(failure ? static_cast<int>(*failure) : -1);
        apply(capture, {.microphoneMissing = true, .systemMissing = true, .failure = failure});
        // The rows hold values read when they are built, so both are built again after the state
        // changes.
        microphone = MeetingSourceLevelRow::microphone(capture);
        system = MeetingSourceLevelRow::systemAudio(capture);
        EXPECT_EQ(microphone.shownSymbol(), u"exclamationmark.triangle.fill"_s);
        // Both sides are missing here, yet this row still uses the text for a missing microphone:
        // each row is worded from its own side and does not look at the other.
        EXPECT_EQ(microphone.accessibilityValue(), MeetingCaptureStatusTexts::kSystemOnly.text());
        // The level is still 0.05 from above, since apply leaves levels alone. The meter is empty
        // because the track is unavailable, not because it is quiet.
        EXPECT_DOUBLE_EQ(microphone.fillWidth(150), 0);
        EXPECT_EQ(system.shownSymbol(), u"exclamationmark.triangle.fill"_s);
        EXPECT_EQ(system.accessibilityValue(), systemAudioWarningTexts(failure, MeetingAudioHostKind::app).title);
    }
}

// A side lost on the way (its stream is gone) looks like a missing one and
// says so in its warning's words; a side never captured keeps saying why.
TEST(MeetingSourceLevelRow, showsASideLostOnTheWayInTheWarningLookWithItsWarningsWords) {
    FakeMeetingCaptureManager capture;
    // Lost without missing: both tracks were being captured and then went away, so no failure kind
    // is set.
    apply(capture, {.systemLost = true, .microphoneLost = true});
    const MeetingSourceLevelRow microphone = MeetingSourceLevelRow::microphone(capture);
    const MeetingSourceLevelRow system = MeetingSourceLevelRow::systemAudio(capture);
    EXPECT_TRUE(microphone.unavailable);
    EXPECT_EQ(microphone.shownSymbol(), u"exclamationmark.triangle.fill"_s);
    EXPECT_EQ(microphone.accessibilityValue(), u"Meeting microphone looks silent"_s);
    EXPECT_DOUBLE_EQ(microphone.fillWidth(150), 0);
    EXPECT_TRUE(system.unavailable);
    EXPECT_EQ(system.accessibilityValue(), u"Meeting system audio looks silent"_s);

    // Now both flags are set for each side. Missing must win over lost, so the texts go back from
    // the silent-looking wording to the reason the side was never captured.
    apply(capture, {.microphoneMissing = true, .systemMissing = true, .failure = Failure::captureFailed,
                    .systemLost = true, .microphoneLost = true});
    EXPECT_EQ(MeetingSourceLevelRow::microphone(capture).accessibilityValue(),
              MeetingCaptureStatusTexts::kSystemOnly.text());
    EXPECT_EQ(MeetingSourceLevelRow::systemAudio(capture).accessibilityValue(),
              systemAudioWarningTexts(Failure::captureFailed, MeetingAudioHostKind::app).title);
}

// The first rule that applies decides, and only while recording.
TEST(MeetingCaptureStatusSection, showsTheFirstNoticeThatAppliesAndTheLinkOnlyForARefusedPermission) {
    const QString triangle = u"exclamationmark.triangle.fill"_s;
    // The expected texts come from the same functions the section draws on. The cases therefore
    // check which text is chosen, and a change of wording does not break them.
    const MeetingSystemAudioWarningTexts refused =
        systemAudioWarningTexts(Failure::permissionDenied, MeetingAudioHostKind::app);
    const MeetingSystemAudioWarningTexts failed =
        systemAudioWarningTexts(Failure::captureFailed, MeetingAudioHostKind::app);
    // The expected notice is empty where none may show. The link has its own flag because it
    // depends on which notice won, not just on the permission having been refused.
    struct Case {
        const char* name;
        CaptureState capture;
        bool isSilent;
        double lag;
        LivePanelPhase phase;
        std::optional<MeetingCaptureHealthNotice> expected;
        bool showsOpenSettings;
    };
    using P = LivePanelPhase;
    // Together the cases fix the order: health warning, missing system side, missing microphone,
    // silence, then lag. Many set lower-ranked conditions as well, such as silence with a lag of
    // 100, to prove that they lose. A refused permission under a microphone warning hides the link
    // too, since the link belongs to the notice it explains. Lag shows nothing at 44.9 s, catching
    // up from 45 s and delayed from 90 s, so both limits are inclusive.
    const Case cases[] = {
        {"all well", {}, false, 0, P::recording, std::nullopt, false},
        {"warning outranks silence", {.warning = Warning::microphoneSwitchedToBuiltIn}, true, 100, P::recording,
         MeetingCaptureHealthNotice{triangle, message(Warning::microphoneSwitchedToBuiltIn), std::nullopt}, false},
        {"silent system side", {.warning = Warning::systemAudioSilent}, false, 0, P::recording,
         MeetingCaptureHealthNotice{triangle, message(Warning::systemAudioSilent),
                                    recoveryHelpTexts(Warning::systemAudioSilent, MeetingAudioHostKind::app)},
         false},
        {"refused permission", {.systemMissing = true, .failure = Failure::permissionDenied}, true, 100,
         P::recording, MeetingCaptureHealthNotice{triangle, refused.title, refused.detail}, true},
        {"refused permission under a warning",
         {.systemMissing = true, .failure = Failure::permissionDenied, .warning = Warning::microphoneSilent}, false, 0,
         P::recording,
         MeetingCaptureHealthNotice{triangle, message(Warning::microphoneSilent),
                                    recoveryHelpTexts(Warning::microphoneSilent, MeetingAudioHostKind::app)},
         false},
        {"failed capture", {.systemMissing = true, .failure = Failure::captureFailed}, false, 0, P::recording,
         MeetingCaptureHealthNotice{triangle, failed.title, failed.detail}, false},
        {"system missing for no said reason", {.systemMissing = true}, false, 0, P::recording,
         MeetingCaptureHealthNotice{triangle, failed.title, failed.detail}, false},
        {"both missing", {.microphoneMissing = true, .systemMissing = true, .failure = Failure::captureFailed}, false,
         0, P::recording, MeetingCaptureHealthNotice{triangle, failed.title, failed.detail}, false},
        {"microphone missing", {.microphoneMissing = true}, true, 100, P::recording,
         MeetingCaptureHealthNotice{triangle, u"Recording system audio only"_s,
                                    MeetingCaptureStatusTexts::kMicrophoneRecovery.text()},
         false},
        {"silence outranks the lag", {}, true, 100, P::recording,
         MeetingCaptureHealthNotice{u"waveform.slash"_s, u"No sound detected"_s,
                                    MeetingCaptureStatusTexts::kAllAudioRecovery.text()},
         false},
        // The warning names one side; when the other is lost too (the sound
        // server went away), it is named as well, the system side first.
        {"the system stream's banner, the microphone lost too",
         {.warning = Warning::systemAudioInterrupted, .systemLost = true, .microphoneLost = true}, false, 0,
         P::recording,
         MeetingCaptureHealthNotice{triangle, u"Meeting system audio looks silent\nMeeting microphone looks silent"_s,
                                    recoveryHelpTexts(Warning::microphoneInterrupted, MeetingAudioHostKind::app)},
         false},
        {"the microphone's failure over the banner, system lost too",
         {.warning = Warning::microphoneInterrupted, .systemLost = true, .microphoneLost = true}, false, 0,
         P::recording,
         MeetingCaptureHealthNotice{triangle, u"Meeting system audio looks silent\nMeeting microphone looks silent"_s,
                                    recoveryHelpTexts(Warning::microphoneInterrupted, MeetingAudioHostKind::app)},
         false},
        {"the banner alone", {.warning = Warning::systemAudioInterrupted, .systemLost = true}, false, 0, P::recording,
         MeetingCaptureHealthNotice{triangle, u"Meeting system audio looks silent"_s, std::nullopt}, false},
        {"the built-in microphone while system is lost",
         {.warning = Warning::microphoneSwitchedToBuiltIn, .systemLost = true}, false, 0, P::recording,
         MeetingCaptureHealthNotice{triangle,
                                    u"Meeting system audio looks silent\n"_s +
                                        message(Warning::microphoneSwitchedToBuiltIn),
                                    std::nullopt},
         false},
        {"lag of 44.9 s", {}, false, 44.9, P::recording, std::nullopt, false},
        {"lag of 45 s", {}, false, 45, P::recording,
         MeetingCaptureHealthNotice{u"clock.arrow.circlepath"_s, MeetingCaptureStatusTexts::kCatchingUp.text(),
                                    std::nullopt},
         false},
        {"lag of 89.9 s", {}, false, 89.9, P::recording,
         MeetingCaptureHealthNotice{u"clock.arrow.circlepath"_s, MeetingCaptureStatusTexts::kCatchingUp.text(),
                                    std::nullopt},
         false},
        {"lag of 90 s", {}, false, 90, P::recording,
         MeetingCaptureHealthNotice{u"clock.arrow.circlepath"_s, MeetingCaptureStatusTexts::kDelayed.text(),
                                    std::nullopt},
         false},
        {"finishing",
         {.systemMissing = true, .failure = Failure::permissionDenied, .warning = Warning::microphoneSilent}, true, 100,
         P::finishing, std::nullopt, false},
        {"stopped", {.systemMissing = true, .failure = Failure::permissionDenied}, true, 100, P::stopped, std::nullopt,
         false},
    };
    FakeMeetingCaptureManager capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(capture, c.capture);
        // The storage problem, an optional fifth value, is left out, so these cases run without
        // one.
        const MeetingCaptureStatusSection section{capture, c.isSilent, c.lag, c.phase};
        const std::optional<MeetingCaptureHealthNotice> notice = section.healthNotice();
        EXPECT_EQ(notice.has_value(), c.expected.has_value());
        // Both sides are tested before they are read, because reading an empty optional is
        // undefined. Comparing the parts one by one shows whether the icon, title or recovery text
        // is wrong.
        if (notice && c.expected) {
            EXPECT_EQ(notice->icon, c.expected->icon);
            EXPECT_EQ(notice->title, c.expected->title);
            EXPECT_EQ(notice->recovery, c.expected->recovery);
        }
        // Checked for cases without a notice as well: once the meeting is finishing or stopped, a
        // refused permission must not leave the link behind.
        EXPECT_EQ(section.showsOpenSettings(), c.showsOpenSettings);
    }
}

TEST(MeetingCaptureStatusSection, showsThePhaseLineOnceTheMeetingNoLongerRecords) {
    FakeMeetingCaptureManager capture;
    using P = LivePanelPhase;
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments. While recording there is no line at all, as that is when the notices have their
    // place.
    EXPECT_EQ((MeetingCaptureStatusSection{capture, false, 0, P::recording}.statusLine()), std::nullopt);
    EXPECT_EQ((MeetingCaptureStatusSection{capture, false, 0, P::finishing}.statusLine()),
              (MeetingCaptureStatusLine{u"hourglass"_s, u"Processing audio..."_s}));
    EXPECT_EQ((MeetingCaptureStatusSection{capture, false, 0, P::stopped}.statusLine()),
              (MeetingCaptureStatusLine{u"stop.circle"_s, u"Recording stopped"_s}));
}

// Files that cannot be written outrank every other notice while the meeting
// records, and replace the phase's line once it no longer does: a
// "Recording stopped" under a full disk would read as saved.
TEST(MeetingCaptureStatusSection, aStorageProblemOutranksEveryNoticeAndTakesThePhaseLine) {
    FakeMeetingCaptureManager capture;
    // Sets a refused permission and a warning at once, and the section below adds silence and a
    // lag of 100, so the storage problem has to beat several other notices.
    apply(capture, {.systemMissing = true, .failure = Failure::permissionDenied,
                    .warning = Warning::microphoneSwitchedToBuiltIn});
    const QString problem = u"The disk is full"_s;
    using P = LivePanelPhase;
    const MeetingCaptureStatusSection recording{capture, true, 100, P::recording, problem};
    EXPECT_EQ(recording.healthNotice(),
              (MeetingCaptureHealthNotice{u"exclamationmark.triangle.fill"_s, problem, std::nullopt}));
    // The permission is still refused, but its notice is not the one shown, so the link goes with
    // it.
    EXPECT_FALSE(recording.showsOpenSettings());
    // During recording the problem appears as a notice and not as a line too, so it is not shown
    // twice.
    EXPECT_EQ(recording.statusLine(), std::nullopt);
    for (const P phase : {P::finishing, P::stopped}) {
        const MeetingCaptureStatusSection after{capture, false, 0, phase, problem};
        // The triangle and the problem stand in for both the hourglass and the stop circle,
        // whichever the phase would have given.
        EXPECT_EQ(after.statusLine(), (MeetingCaptureStatusLine{u"exclamationmark.triangle.fill"_s, problem}));
        EXPECT_EQ(after.healthNotice(), std::nullopt);
    }
}

TEST(MeetingCaptureStatusSection, opensSettingsThroughOneGrantRequestFromTheLivePanelWithoutACompletion) {
    CountingGrantRequester settings;
    MeetingCaptureStatusSection::openSettings(settings);
    // An assertion that ends the test on failure, since the lines below read the first element and
    // must not do so on an empty vector.
    ASSERT_EQ(settings.requests.size(), 1u);
    EXPECT_EQ(settings.requests[0].entry, ScreenRecordingGrantEntry::livePanelOpenSettings);
    // The recorder turns the completion into a bool, so false means an empty one was passed: the
    // panel does not wait for the outcome.
    EXPECT_FALSE(settings.requests[0].hasCompletion);
}

TEST(MeetingCaptureStatusTexts, everyKeyHasAnEnglishText) {
    using namespace MeetingCaptureStatusTexts;
    // The stop button's text lives in its own namespace and is checked along with the section's
    // texts.
    expectEnglishFor({kMicrophone, kSystemAudio, kSystemOnly, kMicrophoneRecovery, kSilent, kAllAudioRecovery,
                      kCatchingUp, kDelayed, kOpenSettings, StopRecordingButtonText::kStopRecording});
    EXPECT_EQ(kOpenSettings.text(), u"Open Settings"_s);
    // Both lag notices carry the same clock icon, so the text is all that tells a user that 45 s
    // has grown to 90 s.
    EXPECT_NE(kCatchingUp.text(), kDelayed.text());
}

// Redrawn from every change the capture publishes; each group of values
// tells only when what it shows changed.
TEST(MeetingCaptureStatusViewModel, followsTheCapturesPublishedChangesAndTellsOnlyRealChanges) {
    // Declared before the view model so that it is destroyed after it, as the view model watches
    // it until then.
    FakeMeetingCaptureManager capture;
    MeetingCaptureStatusViewModel status;
    // Attached before the spies exist, so signals from attaching are not part of the counts below.
    status.setCaptureManager(&capture);
    QSignalSpy microphone(&status, &MeetingCaptureStatusViewModel::microphoneRowChanged);
    QSignalSpy system(&status, &MeetingCaptureStatusViewModel::systemAudioRowChanged);
    QSignalSpy notice(&status, &MeetingCaptureStatusViewModel::noticeChanged);
    QSignalSpy line(&status, &MeetingCaptureStatusViewModel::statusLineChanged);

    capture.setLevels(0.02f, 0.05f);
    // The float literal is needed: 0.05f widened to double is not equal to 0.05, and the
    // comparison would fail against the double.
    EXPECT_DOUBLE_EQ(status.microphoneLevel(), 0.05f);
    EXPECT_DOUBLE_EQ(status.systemAudioLevel(), 0.02f);
    // Two publications, one for each side: each row changed once.
    EXPECT_EQ(microphone.count(), 1);
    EXPECT_EQ(system.count(), 1);
    // The same levels again must leave both counts at 1, or the meters would be redrawn for
    // nothing.
    capture.setLevels(0.02f, 0.05f);
    EXPECT_EQ(microphone.count(), 1);
    EXPECT_EQ(system.count(), 1);
    // Levels alone do not touch the notice, which is a separate group with its own signal.
    EXPECT_EQ(notice.count(), 0);

    capture.setHealthWarning(Warning::microphoneInterrupted);
    EXPECT_EQ(notice.count(), 1);
    EXPECT_EQ(status.noticeTitle(), message(Warning::microphoneInterrupted));
    EXPECT_TRUE(status.hasRecovery());

    // A side lost on the way is told at once.
    capture.setLost(true, true);
    // Both rows go from 1 to 2 although no level changed, because being unavailable is part of
    // what a row shows.
    EXPECT_EQ(microphone.count(), 2);
    EXPECT_EQ(system.count(), 2);
    EXPECT_TRUE(status.microphoneUnavailable());
    EXPECT_TRUE(status.systemAudioUnavailable());
    // The warning in force names the microphone. The lost system side is added above it on its own
    // line, as in the section's rules.
    EXPECT_EQ(status.noticeTitle(), u"Meeting system audio looks silent\nMeeting microphone looks silent"_s);
    capture.setLost(false, false);
    EXPECT_FALSE(status.systemAudioUnavailable());
    // The warning was never withdrawn, so once the sides are back the title returns to its single
    // line.
    EXPECT_EQ(status.noticeTitle(), message(Warning::microphoneInterrupted));

    // The flags of a missing side are read at the next publication.
    capture.setHealthWarning(std::nullopt);
    capture.systemUnavailable = true;
    capture.failureKind = Failure::permissionDenied;
    // Publishes a change, the system level going from 0.02 to 0, and with it the view model picks
    // up the two fields assigned above.
    capture.setLevels(0, 0.05f);
    EXPECT_TRUE(status.systemAudioUnavailable());
    EXPECT_TRUE(status.showsOpenSettings());
    EXPECT_EQ(status.noticeTitle(),
              systemAudioWarningTexts(Failure::permissionDenied, MeetingAudioHostKind::app).title);

    // The phase crosses as an int, so it is cast here. Leaving the recording phase clears the
    // notice and the link and brings in the status line, which counts as one change from no line
    // to a line.
    status.setPhase(static_cast<int>(LivePanelPhase::finishing));
    EXPECT_EQ(line.count(), 1);
    EXPECT_FALSE(status.hasNotice());
    EXPECT_FALSE(status.showsOpenSettings());
    EXPECT_EQ(status.statusIcon(), u"hourglass"_s);
    EXPECT_EQ(status.statusText(), u"Processing audio..."_s);
    // No phase of that number: nothing changes.
    status.setPhase(7);
    status.setPhase(-1);
    // A number outside the phases leaves the last valid one in place instead of falling back to
    // some default.
    EXPECT_EQ(status.phase(), static_cast<int>(LivePanelPhase::finishing));
    EXPECT_EQ(line.count(), 1);
}

TEST(MeetingCaptureStatusViewModel, takesTheRootsInputsAndShowsNothingMissingWithoutACapture) {
    // With no capture set, both sides count as present and the titles are still there. Lag and
    // silence do not come from the capture, so they can raise notices on their own.
    MeetingCaptureStatusViewModel status;
    EXPECT_FALSE(status.hasNotice());
    EXPECT_FALSE(status.microphoneUnavailable());
    EXPECT_EQ(status.microphoneTitle(), u"Microphone"_s);
    EXPECT_EQ(status.systemAudioTitle(), u"System Audio"_s);
    QSignalSpy notice(&status, &MeetingCaptureStatusViewModel::noticeChanged);
    status.setTranscriptLag(44.9);
    EXPECT_FALSE(status.hasNotice());
    status.setTranscriptLag(45);
    EXPECT_EQ(status.noticeTitle(), MeetingCaptureStatusTexts::kCatchingUp.text());
    status.setTranscriptLag(90);
    EXPECT_EQ(status.noticeTitle(), MeetingCaptureStatusTexts::kDelayed.text());
    status.setIsSilent(true);
    EXPECT_EQ(status.noticeIcon(), u"waveform.slash"_s);
    // Three changes from four calls: 45 s brings the first notice, 90 s changes its text and
    // silence replaces it. The call with 44.9 s changes nothing shown and is not told.
    EXPECT_EQ(notice.count(), 3);

    // A capture that goes away leaves the section over no capture.
    auto capture = std::make_unique<FakeMeetingCaptureManager>();
    // Set before the capture is attached, so the view model must read the current state on
    // attaching and not wait for a publication.
    capture->microphoneMissing = true;
    status.setCaptureManager(capture.get());
    EXPECT_TRUE(status.microphoneUnavailable());
    // The capture is destroyed while still attached. The view model has to let go of the pointer
    // by itself, as nobody calls setCaptureManager with null.
    capture.reset();
    // No event loop runs in this test, so anything queued by the destruction has to be delivered
    // by hand before the checks.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(status.captureManager(), nullptr);
    EXPECT_FALSE(status.microphoneUnavailable());
}

TEST(MeetingCaptureStatusViewModel, showsTheStorageProblemItIsGivenUntilItIsCleared) {
    MeetingCaptureStatusViewModel status;
    // Set before the spy is made, so a silence notice already stands and the spy counts just what
    // the storage problem does to it.
    status.setIsSilent(true);
    QSignalSpy notice(&status, &MeetingCaptureStatusViewModel::noticeChanged);
    status.setStorageProblem(u"The disk is full"_s);
    EXPECT_EQ(status.noticeTitle(), u"The disk is full"_s);
    EXPECT_FALSE(status.hasRecovery());
    status.setStorageProblem(u"The disk is full"_s);
    // The second call passes an equal text, so the count stays at 1.
    EXPECT_EQ(notice.count(), 1);
    status.setStorageProblem(QString());
    // The silence was kept underneath all along and shows again without being set anew.
    EXPECT_EQ(status.noticeIcon(), u"waveform.slash"_s);
    status.setPhase(static_cast<int>(LivePanelPhase::stopped));
    // Here the problem arrives after the meeting has stopped, and it must still replace the line
    // that is already showing.
    status.setStorageProblem(u"The disk is full"_s);
    EXPECT_EQ(status.statusText(), u"The disk is full"_s);
}

TEST(MeetingCaptureStatusViewModel, opensSettingsThroughTheGivenSettingsOnly) {
    MeetingCaptureStatusViewModel status;
    // Asked with no settings object given at all: the call must simply do nothing.
    status.openSettings();
    CountingGrantRequester settings;
    QObject notSettings;
    // The setter takes a plain QObject, so an object that cannot take grant requests is accepted
    // and the next call must again do nothing.
    status.setGrantRequester(&notSettings);
    status.openSettings();
    EXPECT_TRUE(settings.requests.empty());
    status.setGrantRequester(&settings);
    status.openSettings();
    // Three calls but one request: the two made earlier were dropped, not kept until a usable
    // settings object came.
    ASSERT_EQ(settings.requests.size(), 1u);
    EXPECT_EQ(settings.requests[0].entry, ScreenRecordingGrantEntry::livePanelOpenSettings);
}
