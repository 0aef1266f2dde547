/*
 * Tests the view model behind the record and pause controls, and the plain functions that give it
 * its texts, opacities and colours. The functions are checked with tables of inputs and results;
 * the fixture tests change a real state or click through toggleRecord() and togglePause(), then
 * read the getters. Time comes from the harness clock, which moves when a test advances it. Tests
 * that need to look at a moment in the middle of a pause or stop arm a hold on the fake recorder
 * before the click, check, and then release it. remake() gives a table row its own state and
 * controls, while the announcer stays the same.
 */
#include "ui/mainwindow/RecordingControlsViewModel.h"

#include "state/RecordingScene.h"
#include "state/VirevidStateRecords.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// Named, so that nothing here meets another test file's names in a unity build.
namespace recording_controls_tests {
namespace {

using Posted = FakeAnnouncer::Posted;

// Comparing the whole record checks the priority together with the text.
Posted announcedHigh(const QString& text) {
    return {text, AnnouncementPriority::high};
}

class RecordingControlsViewModelTest : public RecordingScene {
protected:
    // A test starts with a fresh state and controls; table tests call remake() again for each row.
    void SetUp() override { remake(); }

    // A state ready to record, with the controls over it.
    void remake() {
        // The controls were built on the old state, so they have to go before makeState() replaces
        // it.
        controls.reset();
        makeState();
        controls = std::make_unique<RecordingControlsViewModel>(*state, harness.clock, harness.clock, announcer);
    }

    // What the recording start does once its recorder runs, without the
    // start's own steps.
    void beginRecording(MessageSourceType source = MessageSourceType::recorded) {
        // The source, the recorder kind and the timeline are in place before setRecording(true),
        // so whatever reacts to that change finds them complete. The timeline opens at the current
        // monotonic time, which makes the elapsed time start at zero.
        state->recording().currentRecordingSourceType = source;
        state->recording().activeRecorderIsAUHAL = true;
        state->recording().beginRecordingTimeline(harness.clock.monotonicSeconds());
        state->setRecording(true);
    }

    // Declared before the controls that are given it, so it outlives them. remake() does not
    // replace it, and posted announcements stay until a test clears them.
    FakeAnnouncer announcer;
    std::unique_ptr<RecordingControlsViewModel> controls;
};

} // namespace

// The label and the stop mark depend on recording alone. The button is enabled when the model is
// loaded or a recording runs, and the model has no say in the dot's opacity during a recording.
TEST_F(RecordingControlsViewModelTest, theRecordButtonFollowsItsStateTable) {
    struct Case {
        const char* name;
        bool modelLoaded;
        bool recording;
        bool paused;
        bool stopMark;
        double dotOpacity;
        bool enabled;
        QString label;
    };
    // Three opacities occur: 0.35 while idle without a model, 0.55 while paused and 1.0 otherwise.
    const Case cases[] = {
        {"model not loaded, idle", false, false, false, false, 0.35, false, u"Start Recording"_s},
        {"model loaded, idle", true, false, false, false, 1.0, true, u"Start Recording"_s},
        {"recording", true, true, false, true, 1.0, true, u"Stop Recording"_s},
        {"recording, paused", true, true, true, true, 0.55, true, u"Stop Recording"_s},
        // The stop needs no model, and the button is the only stop there is.
        {"recording without a model", false, true, false, true, 1.0, true, u"Stop Recording"_s},
        {"paused without a model", false, true, true, true, 0.55, true, u"Stop Recording"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for the row, so no flag of the row before it carries over.
        remake();
        state->setModelLoaded(c.modelLoaded);
        state->setRecording(c.recording);
        state->setRecordingPaused(c.paused);
        EXPECT_EQ(controls->showsStopMark(), c.stopMark);
        EXPECT_EQ(controls->isRecording(), c.recording);
        EXPECT_DOUBLE_EQ(controls->dotOpacity(), c.dotOpacity);
        // The idle and the recording dot have their own getters; dotOpacity() has to agree with
        // the one that applies to the row.
        EXPECT_DOUBLE_EQ(c.recording ? controls->recordingDotOpacity() : controls->idleDotOpacity(), c.dotOpacity);
        EXPECT_EQ(controls->recordButtonEnabled(), c.enabled);
        EXPECT_EQ(controls->recordButtonAccessibilityLabel(), c.label);
    }
}

// The rules in order: an error that has text, a loaded model, one of the two optimization phases,
// a first load that is not taking long, and last the plain loading text. Several rows meet more
// than one rule, to pin which one wins.
TEST(RecordingButtonLook, theTooltipTakesTheFirstRuleThatApplies) {
    using Phase = ModelLoadDiagnosticPhase;
    struct Case {
        const char* name;
        RecordingButtonInputs inputs;
        QString expected;
    };
    // Taken from the function that words the phases, so a new wording there needs no edit here,
    // while the other texts are spelled out.
    const QString optimizing = modelLoadDiagnosticPhaseLoadingText(Phase::firstOptimization);
    const QString optimizingAgain = modelLoadDiagnosticPhaseLoadingText(Phase::suspectedRepeatedOptimization);
    const QString loading = u"Loading model..."_s;
    const QString firstLoad = u"Loading model...(first time will take 20s-1min)"_s;
    // Fields a row leaves out keep their defaults. The slow load row, for example, sets the
    // first-time flag and still expects the plain text, because modelLoadTakingLong rules out the
    // promise of a minute at most.
    const Case cases[] = {
        {"an error, even with the model loaded", {.isModelLoaded = true, .modelLoadError = u"Disk full"_s},
         u"Disk full"_s},
        {"a whitespace-only error is shown as it is", {.isFirstTimeLoad = true, .modelLoadError = u"  "_s}, u"  "_s},
        {"an empty error falls through", {.isRecording = true, .isModelLoaded = true, .modelLoadError = u""_s},
         u"Click to stop recording"_s},
        {"ready, recording", {.isRecording = true, .isModelLoaded = true, .modelLoadError = std::nullopt},
         u"Click to stop recording"_s},
        {"ready, idle", {.isModelLoaded = true, .modelLoadError = std::nullopt}, u"Click to start recording"_s},
        {"slow load in the plain phase",
         {.isFirstTimeLoad = true, .modelLoadTakingLong = true, .modelLoadError = std::nullopt}, loading},
        {"first preparation before the first-time text",
         {.isFirstTimeLoad = true,
          .modelLoadDiagnosticPhase = Phase::firstOptimization,
          .modelLoadError = std::nullopt},
         optimizing},
        {"repeated preparation",
         {.modelLoadDiagnosticPhase = Phase::suspectedRepeatedOptimization, .modelLoadError = std::nullopt},
         optimizingAgain},
        {"first load",
         {.isFirstTimeLoad = true, .modelLoadDiagnosticPhase = Phase::timedOut, .modelLoadError = std::nullopt},
         firstLoad},
        {"any other load", {.modelLoadDiagnosticPhase = Phase::failed, .modelLoadError = std::nullopt}, loading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordingButtonLook(c.inputs).helpText, c.expected);
    }
}

TEST_F(RecordingControlsViewModelTest, theTooltipFollowsTheStateAndNotifiesOnlyOnAChange) {
    // Marks the coming load as the first, which selects the longer of the two loading texts.
    harness.settings.seed(u"isModelFirstTimeLoad"_s, true);
    state->setModelLoaded(false);
    EXPECT_EQ(controls->recordButtonHelpText(), u"Loading model...(first time will take 20s-1min)"_s);

    // The spies are attached after the setup, so their counts start at zero and cover just the
    // changes below.
    QSignalSpy helpChanged(controls.get(), &RecordingControlsViewModel::recordButtonHelpTextChanged);
    QSignalSpy enabledChanged(controls.get(), &RecordingControlsViewModel::recordButtonEnabledChanged);
    state->setModelLoadError(u"The model file is damaged."_s);
    EXPECT_EQ(controls->recordButtonHelpText(), u"The model file is damaged."_s);
    EXPECT_EQ(helpChanged.count(), 1);
    // A change that leaves the tooltip as it is tells nobody.
    state->setModelLoadTakingLong(true);
    // The error still decides the text, so the slow load changes nothing that a listener could
    // show.
    EXPECT_EQ(helpChanged.count(), 1);
    // The button was disabled before the error came and stays so, hence no signal for it either.
    EXPECT_EQ(enabledChanged.count(), 0);
}

// The shown text lets the minutes grow past 59, while the spoken one does split off hours.
TEST(RecordingElapsedText, isFlooredMinutesAndSecondsThatNeverWrapIntoHours) {
    struct Case {
        double seconds;
        QString text;
        QString spoken;
    };
    // 3725 seconds are 62 minutes and 5 seconds on screen, and 1 hour, 2 minutes, 5 seconds when
    // spoken. The spoken text leaves out leading units that are zero but keeps later ones, as in
    // "1 minute, 0 seconds". Negative, NaN and infinite input counts as zero.
    const Case cases[] = {
        {3725, u"62:05"_s, u"Elapsed time 1 hour, 2 minutes, 5 seconds"_s},
        {59.9, u"0:59"_s, u"Elapsed time 59 seconds"_s},
        {60, u"1:00"_s, u"Elapsed time 1 minute, 0 seconds"_s},
        {0, u"0:00"_s, u"Elapsed time 0 seconds"_s},
        {-4, u"0:00"_s, u"Elapsed time 0 seconds"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0:00"_s, u"Elapsed time 0 seconds"_s},
        {std::numeric_limits<double>::infinity(), u"0:00"_s, u"Elapsed time 0 seconds"_s},
        {360'000, u"6000:00"_s, u"Elapsed time 100 hours, 0 minutes, 0 seconds"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Both texts round down: 59.9 gives 59 seconds and does not turn into a minute early.
        EXPECT_EQ(recordingElapsedText(c.seconds), c.text);
        EXPECT_EQ(recordingElapsedAccessibilityText(c.seconds), c.spoken);
    }
    // Beyond any integer conversion, still a text of digits.
    EXPECT_TRUE(QRegularExpression(u"^\\d+:\\d\\d$"_s).match(recordingElapsedText(1e300)).hasMatch());
}

// A timeline holds the seconds of finished stretches and, while one is open, the monotonic time it
// began.
TEST(RecordingElapsedText, countsTheOpenStretchOnlyWhilePauseIsAvailable) {
    struct Case {
        const char* name;
        RecordingActiveTimeline timeline;
        bool pauseAvailable;
        double now;
        double expected;
    };
    // The running row gives 12 + (130 - 100) = 42. A start at 200 would add -70, so the open
    // stretch counts as zero and 12 remains. A total of -5 becomes 0, and without an available
    // pause the result is 0 whatever the timeline holds.
    const Case cases[] = {
        {"running stretch", {12, 100.0}, true, 130, 42},
        {"paused", {12, std::nullopt}, true, 130, 12},
        {"a stretch that seems to start later", {12, 200.0}, true, 130, 12},
        {"pause not available", {12, 100.0}, false, 130, 0},
        {"a negative total", {-5, std::nullopt}, true, 130, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(recordingElapsedSeconds(c.timeline, c.pauseAvailable, c.now), c.expected);
    }
}

TEST_F(RecordingControlsViewModelTest, theElapsedTimeTicksOnTheMonotonicClockWhileThePauseControlShows) {
    // Other parts of the state may have timers pending, so the test compares with this count
    // instead of expecting a fixed number.
    const int timersBefore = harness.clock.pendingTimerCount();
    beginRecording();
    ASSERT_TRUE(controls->showsPauseControl());
    EXPECT_EQ(controls->elapsedText(), u"0:00"_s);
    // The recording adds exactly one timer, the one that keeps the elapsed text moving.
    EXPECT_EQ(harness.clock.pendingTimerCount(), timersBefore + 1);

    harness.clock.advance(1.0);
    EXPECT_EQ(controls->elapsedText(), u"0:01"_s);
    EXPECT_EQ(controls->elapsedAccessibilityText(), u"Elapsed time 1 second"_s);
    // 1 + 61.5 seconds make 62.5, shown as 1:02. The half second is kept, and the next whole
    // second brings 63.5.
    harness.clock.advance(61.5);
    EXPECT_EQ(controls->elapsedText(), u"1:02"_s);
    // A wall clock set back leaves the recording time alone.
    harness.clock.setNowSeconds(harness.clock.nowSeconds() - 3600);
    harness.clock.advance(1.0);
    EXPECT_EQ(controls->elapsedText(), u"1:03"_s);

    // The 30 seconds of the pause are left out: the total stays at 63.5, and two seconds after
    // resuming it is 65.5, shown as 1:05.
    runTask(state->recording().pauseRecording());
    harness.clock.advance(30.0);
    EXPECT_EQ(controls->elapsedText(), u"1:03"_s);
    runTask(state->recording().resumeRecording());
    harness.clock.advance(2.0);
    EXPECT_EQ(controls->elapsedText(), u"1:05"_s);

    // Ends the pause bookkeeping before the recording flag falls, in the same order as the
    // overtaken-pause test.
    state->recording().endRecordingPauseState();
    state->setRecording(false);
    EXPECT_FALSE(controls->showsPauseControl());
    EXPECT_EQ(controls->elapsedText(), u"0:00"_s);
    // The tick timer has to go with the recording, or an idle window would keep waking up.
    EXPECT_EQ(harness.clock.pendingTimerCount(), timersBefore);
}

// Showing and being enabled are separate answers: a paused recording keeps the control in place
// during a stop, and a switch under way does so too, but neither lets it be clicked.
TEST_F(RecordingControlsViewModelTest, thePauseControlTrailsTheButtonWhilePauseIsAvailablePausedOrSwitching) {
    struct Case {
        const char* name;
        bool recording;
        MessageSourceType source;
        bool stopping;
        bool paused;
        bool switching;
        bool shows;
        bool enabled;
    };
    // The first four flags after the name and source are inputs together with `recording`; the
    // last two columns, `shows` and `enabled`, are the results.
    const Case cases[] = {
        {"nothing records", false, MessageSourceType::recorded, false, false, false, false, false},
        {"an ordinary recording", true, MessageSourceType::recorded, false, false, false, true, true},
        {"a dictation", true, MessageSourceType::fnQuick, false, false, false, false, false},
        {"a meeting", true, MessageSourceType::meeting, false, false, false, false, false},
        {"a stop under way", true, MessageSourceType::recorded, true, false, false, false, false},
        {"paused while stopping", true, MessageSourceType::recorded, true, true, false, true, false},
        {"a pause under way", true, MessageSourceType::recorded, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        // The plain fields are assigned before the setters run, so a reaction to a setter already
        // sees the source and the stop.
        state->recording().currentRecordingSourceType = c.source;
        state->recording().recordingStopInProgress = c.stopping;
        state->setRecording(c.recording);
        state->setRecordingPaused(c.paused);
        state->setRecordingPauseTransitionInProgress(c.switching);
        EXPECT_EQ(controls->showsPauseControl(), c.shows);
        EXPECT_EQ(controls->pauseButtonEnabled(), c.enabled);
    }
}

TEST_F(RecordingControlsViewModelTest, aPauseClickWaitsForTheRecorderAndAnnouncesWhatTookEffect) {
    beginRecording();
    EXPECT_EQ(controls->pauseSymbolName(), u"pause.fill"_s);
    EXPECT_EQ(controls->pauseActionTitle(), u"Pause recording"_s);

    // Armed before the click, so the recorder's pause call stops halfway and the state between
    // click and effect can be checked.
    harness.auhal->pauseHold.arm();
    controls->togglePause();
    ASSERT_TRUE(harness.auhal->pauseHold.isWaiting());
    EXPECT_TRUE(controls->isPauseTransitionInProgress());
    EXPECT_FALSE(controls->pauseButtonEnabled());
    // No second transition while one runs.
    controls->togglePause();
    // The second click arrived during the transition and must not reach the recorder, so the count
    // stays at one.
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.pauseRecording"_s), 1);
    // Nothing is announced on the click itself, since the pause has not taken effect yet.
    EXPECT_TRUE(announcer.posted.isEmpty());

    harness.auhal->pauseHold.release();
    // Waits for the flag and the announcement together, so the checks below do not depend on which
    // of them comes first.
    ASSERT_TRUE(spinUntil([&] { return state->isRecordingPaused() && !announcer.posted.isEmpty(); }));
    // Comparing the whole list also shows that the blocked second click added no announcement.
    EXPECT_EQ(announcer.posted, QList<Posted>{announcedHigh(u"Recording paused"_s)});
    EXPECT_EQ(controls->pauseSymbolName(), u"play.fill"_s);
    EXPECT_EQ(controls->pauseActionTitle(), u"Resume recording"_s);
    EXPECT_TRUE(controls->pauseButtonEnabled());

    // The hold is not armed again, so this resume runs through without a stop in the middle.
    controls->togglePause();
    ASSERT_TRUE(spinUntil([&] { return announcer.posted.size() == 2; }));
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_EQ(announcer.posted.last(), announcedHigh(u"Recording resumed"_s));
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.resumeRecording"_s), 1);
}

TEST_F(RecordingControlsViewModelTest, aPauseOrResumeOvertakenByTheStopAnnouncesNothing) {
    struct Case {
        const char* name;
        bool startsPaused;
    };
    // Pausing and resuming wait on the same hold, so one body covers both.
    for (const Case& c : {Case{"pause", false}, Case{"resume", true}}) {
        SCOPED_TRACE(c.name);
        remake();
        // The announcer outlives remake(), and entries left from the first case would fail the
        // second.
        announcer.posted.clear();
        beginRecording();
        // The resume case is paused through the state and not through the controls, so no
        // announcement is posted that the final check would find.
        if (c.startsPaused)
            runTask(state->recording().pauseRecording());
        // Armed after that first pause; earlier, the hold would have caught the setup instead of
        // the click under test.
        harness.auhal->pauseHold.arm();
        controls->togglePause();
        ASSERT_TRUE(harness.auhal->pauseHold.isWaiting());
        // What the stop does to the pause before it waits for the recorder.
        state->recording().recordingStopInProgress = true;
        // The recording ends while the recorder's answer is still held back, so the answer arrives
        // at a state that has moved on.
        state->recording().endRecordingPauseState();
        state->setRecording(false);
        harness.auhal->pauseHold.release();
        // Gives the released call time to finish. Checking straight after the release could miss
        // an announcement that comes late.
        settle();
        EXPECT_FALSE(harness.auhal->pauseHold.isWaiting());
        EXPECT_TRUE(announcer.posted.isEmpty());
        EXPECT_FALSE(controls->showsPauseControl());
    }
}

TEST_F(RecordingControlsViewModelTest, theRecordButtonStartsAnOrdinaryRecordingAndStopsItWithoutAModel) {
    // The click starts work that ends later, hence the wait for the recording flag before the
    // source is read.
    controls->toggleRecord();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    EXPECT_EQ(state->recording().currentRecordingSourceType, MessageSourceType::recorded);
    EXPECT_TRUE(controls->showsPauseControl());

    // The model went (a failed reload): the recording can still be stopped.
    state->setModelLoaded(false);
    // A loaded model is needed for starting, not for stopping, so the button has to stay enabled
    // here.
    ASSERT_TRUE(controls->recordButtonEnabled());
    // Holds the recorder's stop, so the moment after the click and before the end can be looked
    // at.
    harness.auhal->stopHold.arm();
    controls->toggleRecord();
    ASSERT_TRUE(spinUntil([&] { return harness.auhal->stopHold.isWaiting(); }));
    // The stop is under way before anything is published: pause is gone.
    EXPECT_FALSE(controls->showsPauseControl());
    harness.auhal->stopHold.release();
    // Waits for the note as well as for the flag, because the note is dereferenced below.
    ASSERT_TRUE(spinUntil([&] { return !state->isRecording() && onlyNote(); }));
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s), 1);
    EXPECT_EQ(onlyNote()->sourceType(), MessageSourceType::recorded);
}

// Looks for a start in three places: the state, the fake recorder's calls and the log.
TEST_F(RecordingControlsViewModelTest, aDisabledRecordButtonStartsNothing) {
    state->setModelLoaded(false);
    ASSERT_FALSE(controls->recordButtonEnabled());
    controls->toggleRecord();
    // A start runs asynchronously, so without settling a wrong one could go unnoticed.
    settle();
    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(harness.calls().contains(u"auhal.startRecording"_s));
    // The state logs this line when it refuses a start itself. Its absence shows that the view
    // model stopped the click before it got that far.
    EXPECT_FALSE(log.contains(u"[toggleRecord] Blocked: model not loaded (error: none)"_s));
}

// Whether the dot blinks and how bright it is at a point of the blink are two functions, and only
// the first is told about reduced motion.
TEST(RecordingHeaderBadge, blinksUnlessPausedOrReduceMotionIsOn) {
    struct Case {
        bool paused;
        bool reduceMotion;
        bool blinks;
        double brightOpacity;
        double dimmedOpacity;
    };
    // The bright opacity is for position 0 of the blink and the dimmed one for position 1. Paused
    // rows give 1.0 at both ends, so a paused dot is steady wherever the blink stood.
    const Case cases[] = {
        {false, false, true, 1.0, 0.35},
        {true, false, false, 1.0, 1.0},
        // Reduce motion: no blink, so the dot stays at full opacity.
        {false, true, false, 1.0, 0.35},
        {true, true, false, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paused " << c.paused << ", reduce motion " << c.reduceMotion);
        EXPECT_EQ(recordingHeaderBadgeBlinks(c.paused, c.reduceMotion), c.blinks);
        EXPECT_DOUBLE_EQ(recordingHeaderBadgeDotOpacity(c.paused, 0), c.brightOpacity);
        EXPECT_DOUBLE_EQ(recordingHeaderBadgeDotOpacity(c.paused, 1), c.dimmedOpacity);
    }
    // The fade is linear: halfway it is 1 - 0.5 * (1 - 0.35) = 0.675.
    EXPECT_DOUBLE_EQ(recordingHeaderBadgeDotOpacity(false, 0.5), 0.675);
}

TEST(RecordingButtonColors, areTheRecordDotAndSurfaceOfEachAppearance) {
    const RecordingButtonColors& colors = recordingButtonColors();
    // Built through the same helpers from the same components, so an exact comparison works here;
    // the checks on single channels below allow a small tolerance.
    EXPECT_EQ(colors.dot, adaptiveColor(displayP3(0.158, 0.153, 0.156), displayP3(0.892, 0.892, 0.892)));
    EXPECT_NEAR(colors.surfaceFill.light.blueF(), 0.985, 0.002);
    EXPECT_NEAR(colors.surfaceFill.dark.redF(), 0.17, 0.002);
    EXPECT_NEAR(colors.surfaceBorder.light.alphaF(), 0.06, 0.002);
    // The mask drops the alpha byte, which the line above checks, and leaves the colour itself:
    // black in the light appearance and white in the dark one.
    EXPECT_EQ(colors.surfaceBorder.light.rgb() & 0xffffff, 0x000000u);
    EXPECT_NEAR(colors.surfaceBorder.dark.alphaF(), 0.1, 0.002);
    EXPECT_EQ(colors.surfaceBorder.dark.rgb() & 0xffffff, 0xffffffu);
}

TEST(RecordingControlsTexts, everyKeyHasAnEnglishText) {
    // The list is kept by hand: a new text key is covered once it is added here.
    expectEnglishFor({kStopRecordingLabel, kStartRecordingLabel, kRecordingStopHelp, kRecordingStartHelp,
                      kFirstModelLoadHelp, kModelLoadHelp, kResumeRecordingTitle, kPauseRecordingTitle,
                      kRecordingElapsedAccessibility, kRecordingResumedAnnouncement, kRecordingPausedAnnouncement,
                      kRecordingBadgeLabel});
}

} // namespace recording_controls_tests
