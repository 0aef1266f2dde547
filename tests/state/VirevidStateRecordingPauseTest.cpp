/*
 * Tests how a recording is paused and resumed and how its length limit counts time spent recording
 * but not time spent paused. The tests drive a VirevidState built on a StateHarness, which stands
 * in for the clock, settings, status bar and recorders and keeps a list of recorder calls. A test
 * sets up a recording by hand, moves the clock, turns the event loop so that posted stops can run,
 * then checks flags, timeline, calls, status texts and log lines. Order matters: the source type
 * is set before the timeline and limit timer start, and the clock moves before posted work runs.
 * Two further tests cover the limit values and their labels.
 */
#include "StateHarness.h"
#include "state/MaxRecordingDuration.h"
#include "state/VirevidState.h"
#include "audio/capture/RecorderControl.h"
#include "core/Error.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/recording/RecordingState.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A capture recorder whose pause or resume fails, as a recorder that lost
// its stream would.
class FailingPauseRecorder final : public RecorderControl {
public:
    QCoro::Task<> prewarm() override { co_return; }
    QCoro::Task<> startRecording(QUrl, AudioRecorderDelegate&, RecorderFormat, std::stop_token) override { co_return; }
    // Counted here because this recorder has no entry in the harness's call list; the last check
    // of the failing recorder test reads it.
    QCoro::Task<> stopRecording() override {
        ++stops;
        co_return;
    }
    // The co_return makes this a coroutine, so the throw is kept in the returned task and reaches
    // whoever awaits it instead of leaving the call itself. The third text, "stream gone", is what
    // the log lines are later expected to end with.
    QCoro::Task<> pauseRecording() override {
        if (failPause)
            throw Error(u"capture_failed"_s, u"Recording failed"_s, u"stream gone"_s);
        co_return;
    }
    QCoro::Task<> resumeRecording() override {
        if (failResume)
            throw Error(u"capture_failed"_s, u"Recording failed"_s, u"stream gone"_s);
        co_return;
    }
    std::optional<QUrl> activeRecordingURL() const override { return std::nullopt; }
    void setOnCaptureSessionInterrupted(std::function<void()>) override {}

    // Both flags are read at each call, so a test can make one pause fail and let the next succeed
    // on the same recorder.
    bool failPause = false;
    bool failResume = false;
    int stops = 0;
};

// Answers the labels of one context, the way an installed catalogue would.
class LabelTranslator final : public QTranslator {
public:
    // Context and disambiguation must both match, so a label looked up without its comment stays
    // untranslated. The null string returned otherwise makes Qt fall back to the source text.
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override {
        if (QByteArrayView(context) == "MaxRecordingDuration" &&
            QByteArrayView(disambiguation) == "Max recording duration option")
            return u"«"_s + QString::fromUtf8(source) + u"»"_s;
        return {};
    }
    // A translator with no catalogue loaded counts as empty, and installTranslator reports failure
    // for an empty one. The labels here come from code, so the answer has to be given by hand.
    bool isEmpty() const override { return false; }
};

} // namespace

class RecordingPauseTest : public ::testing::Test {
protected:
    static constexpr double kMinute = 60.0;
    static constexpr double kHour = 3600.0;

    // A pause or resume left waiting on the recorder.
    struct Started {
        // Starts the task at once and hands the driver the addresses of error and done. The object
        // must therefore stay where it is and outlive the task, which is why tests keep it as a
        // local and spin until done is set.
        explicit Started(QCoro::Task<> task) : driver(runtask_detail::driveVoid(std::move(task), &error, &done)) {}
        bool done = false;
        std::exception_ptr error;
        // Declared after done and error, so both have their initial values before the driver
        // starts. Placed first, a task that finishes at once would have its result overwritten by
        // those initial values.
        QCoro::Task<> driver;
    };

    // The limit goes into the settings before the state is built. With no argument nothing is
    // seeded, so a test calling it that way should not depend on a particular limit.
    void makeState(std::optional<QString> limit = std::nullopt) {
        if (limit)
            harness.settings.seed(u"maxRecordingDuration"_s, *limit);
        state = harness.makeState();
        state->setStatusBarController(harness.statusBar.create());
    }

    // What the recording start does once its recorder runs.
    void beginRecording(MessageSourceType source = MessageSourceType::recorded, bool withAUHAL = true) {
        // Must come before the timeline and the timer, since both depend on the source: with
        // fnQuick neither of them starts. Tests that build their own harness repeat these same
        // steps, because this helper works on the fixture's state.
        state->recording().currentRecordingSourceType = source;
        state->setRecording(true);
        state->recording().activeRecorderIsAUHAL = withAUHAL;
        state->recording().beginRecordingTimeline(harness.clock.monotonicSeconds());
        state->recording().startMaxDurationTimer();
    }

    // For a pause that can run to its end. One that is to be left waiting on a held recorder goes
    // through Started, so that the test keeps control and can release the hold.
    void pause() { runTask(state->recording().pauseRecording()); }
    void resume() { runTask(state->recording().resumeRecording()); }

    // Moves both clocks; the limit's stop then runs on the event loop.
    void pass(double seconds) {
        // Advancing the clock makes a due limit timer fire, but that merely posts the stop.
        // Without the following turn of the event loop the recording would still look active.
        harness.clock.advance(seconds);
        runPostedWork();
    }

    double activeTime() const { return state->recording().recordingActiveTimeline.activeDuration(harness.clock.monotonicSeconds()); }
    // Knows of the auhal recorder alone; a test that uses another recorder has to count stops
    // itself.
    bool stopped() const { return harness.calls().contains(u"auhal.stopRecording"_s); }
    QString lastStatus() const {
        return harness.statusBar.lastStatusText();
    }

    // Declared first, so it is built before the harness and the state and destroyed after them. It
    // is shared by every harness a test creates, which is why loops clear it before counting
    // lines.
    LogCapture log;
    StateHarness harness;
    // Declared last, so it is destroyed before the harness it was built from. Local pairs of
    // harness and state in the tests keep the same order.
    std::unique_ptr<VirevidState> state;
};

// The first case allows a pause, and each later one changes a single condition from it, so a wrong
// answer points at that condition.
TEST_F(RecordingPauseTest, pauseIsOfferedOnlyForARunningOrdinaryRecordingThatIsNotStopping) {
    struct Case {
        const char* name;
        bool recording;
        MessageSourceType source;
        bool stopping;
        bool available;
    };
    const Case cases[] = {
        {"ordinary recording", true, MessageSourceType::recorded, false, true},
        {"voice typing", true, MessageSourceType::fnQuick, false, false},
        {"stop under way", true, MessageSourceType::recorded, true, false},
        {"nothing records", false, MessageSourceType::recorded, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness fresh;
        std::unique_ptr<VirevidState> s = fresh.makeState();
        s->recording().currentRecordingSourceType = c.source;
        s->setRecording(c.recording);
        s->recording().activeRecorderIsAUHAL = true;
        s->recording().beginRecordingTimeline(fresh.clock.monotonicSeconds());
        s->recording().recordingStopInProgress = c.stopping;
        EXPECT_EQ(s->recording().isPauseAvailable(), c.available);

        // Taken before the pause so that a refused one can be shown to leave the timeline exactly
        // as it was, not merely the flag.
        const RecordingActiveTimeline before = s->recording().recordingActiveTimeline;
        runTask(s->recording().pauseRecording());
        EXPECT_EQ(s->isRecordingPaused(), c.available);
        EXPECT_FALSE(s->isRecordingPauseTransitionInProgress());
        EXPECT_EQ(fresh.calls().contains(u"auhal.pauseRecording"_s), c.available);
        if (!c.available) {
            EXPECT_EQ(s->recording().recordingActiveTimeline, before);
        }
    }
}

TEST_F(RecordingPauseTest, pauseAndResumeReachTheRecorderAndTellTheStatusLine) {
    makeState();
    beginRecording();
    pass(10 * kMinute);

    pause();
    EXPECT_TRUE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    EXPECT_EQ(lastStatus(), u"Recording paused"_s);
    // A second pause finds the recording paused already.
    pause();
    // Still 1 after two pauses: the second returned without reaching the recorder.
    EXPECT_EQ(harness.calls().count(u"auhal.pauseRecording"_s), 1);

    resume();
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    EXPECT_EQ(lastStatus(), u"Recording…"_s);
    resume();
    EXPECT_EQ(harness.calls().count(u"auhal.resumeRecording"_s), 1);
    // Counts cannot be negative, so a sum of 0 means that neither call went to the capture
    // recorder.
    EXPECT_EQ(harness.calls().count(u"capture.pauseRecording"_s) + harness.calls().count(u"capture.resumeRecording"_s),
              0);
}

TEST_F(RecordingPauseTest, aSecondTransitionWhileTheRecorderIsStillPausingIsRefused) {
    makeState();
    beginRecording();
    // Once armed, the hold keeps the recorder's next pause or resume from finishing until release.
    // This opens the window in which the transition is in progress but the paused flag has not
    // changed.
    harness.auhal->pauseHold.arm();
    Started first(state->recording().pauseRecording());
    ASSERT_TRUE(harness.auhal->pauseHold.isWaiting());
    EXPECT_TRUE(state->isRecordingPauseTransitionInProgress());
    EXPECT_FALSE(state->isRecordingPaused());

    // Neither the same nor the opposite request gets in during a transition. Both return at once
    // and are not queued, as the unchanged counts show after the release too.
    pause();
    resume();
    // The one call is already listed although the recorder is still held, so the count shows
    // requests made, not requests finished.
    EXPECT_EQ(harness.calls().count(u"auhal.pauseRecording"_s), 1);
    EXPECT_FALSE(harness.calls().contains(u"auhal.resumeRecording"_s));

    harness.auhal->pauseHold.release();
    ASSERT_TRUE(spinUntil([&] { return first.done; }));
    EXPECT_TRUE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());

    // And the same while it resumes.
    harness.auhal->pauseHold.arm();
    Started resuming(state->recording().resumeRecording());
    ASSERT_TRUE(harness.auhal->pauseHold.isWaiting());
    pause();
    resume();
    // This 1 is the pause from the first half; the pause tried during the resume added nothing.
    EXPECT_EQ(harness.calls().count(u"auhal.pauseRecording"_s), 1);
    EXPECT_EQ(harness.calls().count(u"auhal.resumeRecording"_s), 1);
    harness.auhal->pauseHold.release();
    ASSERT_TRUE(spinUntil([&] { return resuming.done; }));
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
}

// With a second recording under way isRecording is true again, so that flag alone cannot tell the
// late pause that its own recording is gone. Without a further check the new recording would be
// marked as paused.
TEST_F(RecordingPauseTest, aRecordingThatEndsWhileTheRecorderPausesKeepsTheStateTheStopLeft) {
    makeState(u"30 min"_s);
    beginRecording();
    harness.auhal->pauseHold.arm();
    Started pausing(state->recording().pauseRecording());
    ASSERT_TRUE(harness.auhal->pauseHold.isWaiting());

    // Stops the first recording while its pause still hangs in the recorder; the stop does not
    // wait for the pause to finish.
    runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    ASSERT_FALSE(state->isRecording());
    // A new recording has begun by the time the recorder answers.
    beginRecording();
    // The whole list is compared afterwards, so a late "Recording paused" would show even if
    // another text followed it.
    const QStringList statusBefore = harness.statusBar.statusTexts;

    harness.auhal->pauseHold.release();
    ASSERT_TRUE(spinUntil([&] { return pausing.done; }));
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    EXPECT_EQ(harness.statusBar.statusTexts, statusBefore);
    // The new recording's limit runs untouched.
    EXPECT_TRUE(state->recording().maxDurationTimerStartDate.has_value());
    // The clock never moves in this test, so the new recording's running segment has length zero.
    EXPECT_DOUBLE_EQ(activeTime(), 0.0);
}

TEST_F(RecordingPauseTest, aRecordingThatEndsWhileTheRecorderResumesStaysStopped) {
    makeState(u"30 min"_s);
    beginRecording();
    pass(5 * kMinute);
    pause();
    harness.auhal->pauseHold.arm();
    Started resuming(state->recording().resumeRecording());
    ASSERT_TRUE(harness.auhal->pauseHold.isWaiting());

    runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    harness.auhal->pauseHold.release();
    ASSERT_TRUE(spinUntil([&] { return resuming.done; }));
    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    // Five minutes had been counted before the pause. An empty timeline shows that the stop
    // cleared them and that the late resume did not open a new segment.
    EXPECT_EQ(state->recording().recordingActiveTimeline, RecordingActiveTimeline {});
    // No limit timer came back with the late resume.
    EXPECT_EQ(state->recording().maxDurationTimer.get(), nullptr);
    // The stop's text is still the last one; a resume that carried on would have replaced it with
    // "Recording…".
    EXPECT_EQ(lastStatus(), u"Processing..."_s);
}

TEST_F(RecordingPauseTest, eachLimitStopsAnUnpausedRecordingWhenItIsReached) {
    struct Case {
        const char* stored;
        double seconds;
        const char* printed;
    };
    const Case cases[] = {
        {"30 min", 1800, "1800.0"}, {"1 hour", 3600, "3600.0"},   {"2 hours", 7200, "7200.0"},
        {"4 hours", 14400, "14400.0"}, {"6 hours", 21600, "21600.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StateHarness fresh;
        fresh.settings.seed(u"maxRecordingDuration"_s, QString::fromUtf8(c.stored));
        std::unique_ptr<VirevidState> s = fresh.makeState();
        s->recording().currentRecordingSourceType = MessageSourceType::recorded;
        s->setRecording(true);
        s->recording().activeRecorderIsAUHAL = true;
        s->recording().beginRecordingTimeline(fresh.clock.monotonicSeconds());
        s->recording().startMaxDurationTimer();
        // The log belongs to the fixture and outlives the loop's states, so lines from the
        // previous limit would spoil the count below.
        log.clear();

        // One second short of the limit, such as 1799 of 1800, must leave the recording running;
        // the next second reaches it exactly.
        fresh.clock.advance(c.seconds - 1);
        runPostedWork();
        EXPECT_TRUE(s->isRecording());
        fresh.clock.advance(1.0);
        runPostedWork();
        EXPECT_FALSE(s->isRecording());
        EXPECT_TRUE(fresh.calls().contains(u"auhal.stopRecording"_s));
        // The arg call fills %1 and leaves the s behind it, so "1800.0" gives "(1800.0s)". The
        // count that follows makes sure the stop is announced once.
        EXPECT_TRUE(log.contains(u"⏱️ Max recording duration reached (%1s), auto-stopping..."_s.arg(
            QString::fromUtf8(c.printed))));
        EXPECT_EQ(log.countStartingWith(u"⏱️ "_s), 1);
    }
}

// By the clock 5400 seconds pass, but 600 before the pause and 1200 after it make up the 1800 that
// count.
TEST_F(RecordingPauseTest, thePausedHourDoesNotCountAgainstTheLimit) {
    makeState(u"30 min"_s);
    beginRecording();
    pass(10 * kMinute);
    pause();
    pass(kHour);
    EXPECT_TRUE(state->isRecording());
    EXPECT_FALSE(stopped());

    resume();
    // Active time is now 600 + 1199 = 1799 seconds, one short of the limit.
    pass(20 * kMinute - 1);
    EXPECT_TRUE(state->isRecording());
    log.clear();
    pass(1);
    EXPECT_FALSE(state->isRecording());
    EXPECT_TRUE(stopped());
    // The message names the full limit of 1800 seconds, not the 1200 that were left at the resume.
    EXPECT_TRUE(log.contains(u"⏱️ Max recording duration reached after resume (1800.0s total), auto-stopping..."_s));
    EXPECT_EQ(log.countStartingWith(u"⏱️ "_s), 1);
}

TEST_F(RecordingPauseTest, aLimitReachedJustBeforeAPauseStopsOnlyAtTheResume) {
    makeState(u"30 min"_s);
    beginRecording();
    // The timer fires; its stop waits for the event loop.
    harness.clock.advance(30 * kMinute);
    // The clock was advanced directly rather than through pass, so the event loop has not turned
    // and the stop is still pending when the pause begins.
    Started pausing(state->recording().pauseRecording());
    // The pause must have finished without a turn of the event loop; otherwise the pending stop
    // could have run before the paused flag was set.
    ASSERT_TRUE(pausing.done);
    ASSERT_TRUE(state->isRecordingPaused());

    runPostedWork();
    EXPECT_TRUE(state->isRecording());
    EXPECT_FALSE(stopped());
    // The stop that ran while paused gave up before logging, so no line claims a stop that did not
    // happen.
    EXPECT_EQ(log.countStartingWith(u"⏱️ "_s), 0);

    pass(kHour);
    EXPECT_TRUE(state->isRecording());
    // Exactly 1800 of 1800 seconds are used. Nothing left counts as exceeded, so the resume posts
    // a stop instead of starting a timer of zero length.
    resume();
    runPostedWork();
    EXPECT_FALSE(state->isRecording());
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(log.contains(u"⏱️ Max recording duration already exceeded, auto-stopping..."_s));
    EXPECT_EQ(log.countStartingWith(u"⏱️ "_s), 1);
    // The resume's own status text came first; the stop has the last word.
    EXPECT_EQ(lastStatus(), u"Processing..."_s);
}

TEST_F(RecordingPauseTest, aLimitChangedDuringTheRecordingCountsFromTheNextResume) {
    {
        SCOPED_TRACE("the running timer keeps its interval");
        makeState(u"30 min"_s);
        beginRecording();
        pass(10 * kMinute);
        state->setMaxRecordingDuration(MaxRecordingDuration::oneHour);
        // Together with the first ten minutes this makes 1800 seconds, the limit the timer was
        // started with, although the setting now says an hour.
        pass(20 * kMinute);
        EXPECT_FALSE(state->isRecording());
        EXPECT_TRUE(log.contains(u"⏱️ Max recording duration reached (1800.0s), auto-stopping..."_s));
    }
    {
        SCOPED_TRACE("a longer limit at the resume");
        // A separate harness is needed because the fixture's recording has just ended.
        StateHarness fresh;
        fresh.settings.seed(u"maxRecordingDuration"_s, u"30 min"_s);
        std::unique_ptr<VirevidState> s = fresh.makeState();
        s->recording().currentRecordingSourceType = MessageSourceType::recorded;
        s->setRecording(true);
        s->recording().activeRecorderIsAUHAL = true;
        s->recording().beginRecordingTimeline(fresh.clock.monotonicSeconds());
        s->recording().startMaxDurationTimer();
        fresh.clock.advance(10 * kMinute);
        runTask(s->recording().pauseRecording());
        s->setMaxRecordingDuration(MaxRecordingDuration::oneHour);
        runTask(s->recording().resumeRecording());
        log.clear();
        // The resume reads the new limit: 3600 less the 600 seconds already used leaves 3000, or
        // 50 minutes. At 2999 the recording must still run.
        fresh.clock.advance(50 * kMinute - 1);
        runPostedWork();
        EXPECT_TRUE(s->isRecording());
        fresh.clock.advance(1.0);
        runPostedWork();
        EXPECT_FALSE(s->isRecording());
        EXPECT_TRUE(log.contains(u"⏱️ Max recording duration reached after resume (3600.0s total), auto-stopping..."_s));
        EXPECT_EQ(log.countStartingWith(u"⏱️ "_s), 1);
    }
}

TEST_F(RecordingPauseTest, aShorterLimitAlreadyUsedUpStopsAtTheResume) {
    makeState(u"1 hour"_s);
    beginRecording();
    pass(40 * kMinute);
    pause();
    // 2400 seconds are used, so the new limit of 1800 is already passed by 600 when the resume
    // works out what is left.
    state->setMaxRecordingDuration(MaxRecordingDuration::thirtyMinutes);
    resume();
    // Not inside the resume itself: the stop comes on the next turn.
    EXPECT_TRUE(state->isRecording());
    runPostedWork();
    EXPECT_FALSE(state->isRecording());
    EXPECT_TRUE(log.contains(u"⏱️ Max recording duration already exceeded, auto-stopping..."_s));
}

TEST_F(RecordingPauseTest, anUnlimitedOrUnreadableLimitNeverStopsTheRecording) {
    // "45 min" is no limit on offer, while "30 Min" and "unlimited" differ from known texts merely
    // in case. Matching is exact, and a text that does not match means no limit rather than an
    // error.
    const char* stored[] = {"Unlimited", "45 min", "30 Min", "unlimited", ""};
    for (const char* value : stored) {
        SCOPED_TRACE(value);
        StateHarness fresh;
        fresh.settings.seed(u"maxRecordingDuration"_s, QString::fromUtf8(value));
        std::unique_ptr<VirevidState> s = fresh.makeState();
        s->recording().currentRecordingSourceType = MessageSourceType::recorded;
        s->setRecording(true);
        s->recording().activeRecorderIsAUHAL = true;
        s->recording().beginRecordingTimeline(fresh.clock.monotonicSeconds());
        s->recording().startMaxDurationTimer();
        EXPECT_EQ(s->recording().maxDurationTimer.get(), nullptr);
        EXPECT_FALSE(s->recording().maxDurationTimerStartDate.has_value());

        // Seven hours is more than the longest limit of six, and it passes both before the pause
        // and after the resume, so a timer wrongly started at either point would come due.
        fresh.clock.advance(7 * kHour);
        runTask(s->recording().pauseRecording());
        runTask(s->recording().resumeRecording());
        fresh.clock.advance(7 * kHour);
        runPostedWork();
        EXPECT_TRUE(s->isRecording());
        EXPECT_FALSE(fresh.calls().contains(u"auhal.stopRecording"_s));
    }
    // The log is not cleared in the loop, so this one count covers all the stored texts.
    EXPECT_EQ(log.countStartingWith(u"⏱️ "_s), 0);
}

// A fnQuick recording cannot be paused, and the hour that passes is twice the stored limit, yet it
// keeps running with no active time counted.
TEST_F(RecordingPauseTest, voiceTypingHasNeitherTimelineNorLimit) {
    makeState(u"30 min"_s);
    beginRecording(MessageSourceType::fnQuick);
    EXPECT_FALSE(state->recording().recordingActiveTimeline.segmentStartedAt.has_value());
    EXPECT_EQ(state->recording().maxDurationTimer.get(), nullptr);
    pause();
    EXPECT_FALSE(state->isRecordingPaused());
    pass(kHour);
    EXPECT_TRUE(state->isRecording());
    EXPECT_DOUBLE_EQ(activeTime(), 0.0);
}

TEST_F(RecordingPauseTest, theActiveTimeStandsStillWhilePausedAndNeverGoesBelowZero) {
    makeState();
    beginRecording();
    pass(10 * kMinute);
    pause();
    EXPECT_DOUBLE_EQ(activeTime(), 600.0);
    pass(kHour);
    EXPECT_DOUBLE_EQ(activeTime(), 600.0);
    resume();
    pass(5 * kMinute);
    // The 600 seconds before the pause plus 300 after the resume; the paused hour adds nothing.
    EXPECT_DOUBLE_EQ(activeTime(), 900.0);

    // An uptime reading from before the segment's start.
    state->recording().beginRecordingTimeline(harness.clock.monotonicSeconds() + 30);
    // Beginning the timeline anew dropped the 900 seconds, and its segment starts 30 seconds ahead
    // of the clock. The plain difference would be -30, which is held at zero.
    EXPECT_DOUBLE_EQ(activeTime(), 0.0);
}

TEST_F(RecordingPauseTest, beginningARecordingEndsAnyTransitionAndWrapsTheGeneration) {
    makeState();
    // Both flags are set by hand as if left over from an earlier recording. Beginning the timeline
    // must clear them, or the new recording would start out paused or refuse its first pause.
    state->setRecordingPaused(true);
    state->setRecordingPauseTransitionInProgress(true);
    // The largest 64-bit value, so the next step wraps to 0, which is well defined for unsigned
    // numbers. The generation therefore serves as a marker of change, not as a count that grows
    // for good.
    state->recording().recordingPauseGeneration = std::numeric_limits<quint64>::max();
    state->recording().currentRecordingSourceType = MessageSourceType::recorded;
    state->recording().beginRecordingTimeline(harness.clock.monotonicSeconds());
    EXPECT_EQ(state->recording().recordingPauseGeneration, 0u);
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    EXPECT_EQ(state->recording().recordingActiveTimeline, (RecordingActiveTimeline {0, harness.clock.monotonicSeconds()}));
}

TEST_F(RecordingPauseTest, theRecorderThatStartedIsPausedWhateverTheSettingSaysNow) {
    struct Case {
        const char* name;
        // An empty value means that it was not noted which recorder started; the current setting
        // then decides.
        std::optional<bool> startedWithAUHAL;
        bool settingNow;
        const char* pauseCall;
        const char* resumeCall;
    };
    const Case cases[] = {
        {"started on the microphone recorder, setting flipped", true, false, "auhal.pauseRecording",
         "auhal.resumeRecording"},
        {"started on the capture recorder, setting flipped", false, true, "capture.pauseRecording",
         "capture.resumeRecording"},
        {"no record of the start: the setting", std::nullopt, false, "capture.pauseRecording",
         "capture.resumeRecording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness fresh;
        std::unique_ptr<VirevidState> s = fresh.makeState();
        s->recording().currentRecordingSourceType = MessageSourceType::recorded;
        s->setRecording(true);
        s->recording().activeRecorderIsAUHAL = c.startedWithAUHAL;
        s->recording().beginRecordingTimeline(fresh.clock.monotonicSeconds());
        // Changed after the start, so in the first two cases the setting and the recorder in use
        // disagree. Following the setting would pause a recorder that is not running.
        s->setUseAUHALRecorder(c.settingNow);
        runTask(s->recording().pauseRecording());
        runTask(s->recording().resumeRecording());
        const QStringList expected {QString::fromUtf8(c.pauseCall), QString::fromUtf8(c.resumeCall)};
        QStringList pauseCalls = fresh.calls();
        // Keeps pause and resume calls of either recorder with their prefix. Comparing the whole
        // list then catches a call to the wrong recorder, a repeated call and a wrong order.
        pauseCalls.removeIf([](const QString& call) {
            return !call.endsWith(u".pauseRecording"_s) && !call.endsWith(u".resumeRecording"_s);
        });
        EXPECT_EQ(pauseCalls, expected);
        EXPECT_FALSE(s->isRecordingPaused());
    }
}

TEST_F(RecordingPauseTest, aRecorderThatCannotPauseLeavesTheRecordingRunningAndCounted) {
    // The test keeps its own pointer so that it can switch the failures and read the stop count
    // while the state uses the recorder.
    const auto failing = std::make_shared<FailingPauseRecorder>();
    harness.settings.seed(u"maxRecordingDuration"_s, u"30 min"_s);
    VirevidStateServices services = harness.services();
    // Put in place before the state is built from these services. The recording below begins with
    // withAUHAL false, which sends its calls to this recorder.
    services.recorder = failing;
    state = std::make_unique<VirevidState>(services, true);
    state->setStatusBarController(harness.statusBar.create());
    beginRecording(MessageSourceType::recorded, false);
    pass(10 * kMinute);

    failing->failPause = true;
    pause();
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    EXPECT_TRUE(log.contains(u"VirevidState: Recording pause failed: stream gone"_s));
    pass(10 * kMinute);
    // The failed pause did not close the running segment: 600 seconds before it and 600 after it
    // count as one stretch.
    EXPECT_DOUBLE_EQ(activeTime(), 1200.0);

    // A resume that fails leaves it paused, and a later one may try again.
    failing->failPause = false;
    failing->failResume = true;
    pause();
    ASSERT_TRUE(state->isRecordingPaused());
    resume();
    EXPECT_TRUE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    EXPECT_TRUE(log.contains(u"VirevidState: Recording resume failed: stream gone"_s));
    failing->failResume = false;
    resume();
    EXPECT_FALSE(state->isRecordingPaused());

    // Twenty of the thirty minutes were used before the pause.
    pass(10 * kMinute - 1);
    EXPECT_TRUE(state->isRecording());
    pass(1);
    EXPECT_FALSE(state->isRecording());
    // The limit's stop reached this recorder once, so the timer started by the resume that worked
    // still led to a normal stop.
    EXPECT_EQ(failing->stops, 1);
}

TEST(MaxRecordingDuration, limitsInSecondsInTheSettingsOrder) {
    struct Case {
        MaxRecordingDuration duration;
        const char* raw;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {MaxRecordingDuration::unlimited, "Unlimited", std::nullopt},
        {MaxRecordingDuration::thirtyMinutes, "30 min", 1800.0},
        {MaxRecordingDuration::oneHour, "1 hour", 3600.0},
        {MaxRecordingDuration::twoHours, "2 hours", 7200.0},
        {MaxRecordingDuration::fourHours, "4 hours", 14400.0},
        {MaxRecordingDuration::sixHours, "6 hours", 21600.0},
    };
    const auto all = allMaxRecordingDurations();
    // An ASSERT, because the loop below indexes the list by the table's size and must not run past
    // its end.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[i], c.duration);
        // Unlimited has to give no value at all; an empty optional does not equal one holding 0,
        // which would mean a limit used up at once.
        EXPECT_EQ(RecordingState::maxRecordingDurationSeconds(c.duration), c.seconds);
        // Without a translation the label is the English key itself.
        EXPECT_EQ(maxRecordingDurationLabel(c.duration), QString::fromUtf8(c.raw));
    }
}

TEST(MaxRecordingDuration, labelsAreLookedUpByTheirRawTextWithTheirComment) {
    LabelTranslator translator;
    // Qt keeps just the pointer and does not take ownership, so the local translator has to be
    // removed before it goes out of scope. The checks between are EXPECTs, which do not return
    // early, so the removal is reached even when one fails.
    QCoreApplication::installTranslator(&translator);
    // The marks around the text appear if context, raw text and comment all reach the lookup; with
    // a different comment the label would be plain "30 min".
    EXPECT_EQ(maxRecordingDurationLabel(MaxRecordingDuration::thirtyMinutes), u"«30 min»"_s);
    EXPECT_EQ(maxRecordingDurationLabel(MaxRecordingDuration::unlimited), u"«Unlimited»"_s);
    EXPECT_EQ(maxRecordingDurationLabel(MaxRecordingDuration::sixHours), u"«6 hours»"_s);
    QCoreApplication::removeTranslator(&translator);
}
