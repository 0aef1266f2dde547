/*
 * Drives the progress side of DispatchState on a harness clock that moves only when a test
 * advances it, so each tick and elapsed second is exact. In the timed path,
 * startTranscriptionProgress sets up a timer whose ticks write the fraction and the remaining time
 * to the ProgressTicker. In the measured path, applyMeasuredTranscriptionProgress turns a segment
 * end into pending values on the engine run state and leaves the ticker alone. Both paths take
 * elapsed time from transcriptionStartTime. resetTranscriptionProgress ends a run and clears what
 * either path relied on.
 */
#include "StateHarness.h"
#include "StateSignals.h"
#include "state/ProgressTicker.h"
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/engines/EngineRunsState.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both readers go through the ticker, because ticks put their values there and not on the state
// object.
double progressOf(const VirevidState& state) {
    return state.progressTicker->transcriptionProgress();
}

QString remainingOf(const VirevidState& state) {
    return state.progressTicker->estimatedRemainingTime();
}

} // namespace

// Seconds are cut to a whole number before the split into minutes, so 59.9 gives 59s and never
// rolls over to 1m 0s. Minutes are not carried into hours: 3600 gives 60m 0s. Negative input and
// NaN both come out as 0s, so a caller can pass an estimate without checking it first.
TEST(VirevidStateTranscriptionProgress, formatsRemainingTimeInWholeSecondsAndMinutes) {
    struct Case {
        double seconds;
        QString expected;
    };
    const Case cases[] = {
        {45, u"45s"_s},
        {59.9, u"59s"_s},
        {60, u"1m 0s"_s},
        {125, u"2m 5s"_s},
        {3600, u"60m 0s"_s},
        {0, u"0s"_s},
        {0.99, u"0s"_s},
        {-0.5, u"0s"_s},
        {-3, u"0s"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0s"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatShortDuration(c.seconds), c.expected);
    }
}

// Only an estimate above 30 s shows the percentage and runs the timer; the
// log line writes the estimate as a decimal.
TEST(VirevidStateTranscriptionProgress, startShowsPercentageAndRunsTimerOnlyAboveThirtySeconds) {
    struct Case {
        double estimate;
        bool timed;
        QString logged;
    };
    // The limit itself is excluded: 30 runs untimed and 30.1 runs timed. Zero and negative
    // estimates still start a run and are stored unchanged.
    const Case cases[] = {
        {30, false, u"estimatedTranscriptionDuration: 30.0"_s},
        {30.1, true, u"estimatedTranscriptionDuration: 30.1"_s},
        {600, true, u"estimatedTranscriptionDuration: 600.0"_s},
        {0, false, u"estimatedTranscriptionDuration: 0.0"_s},
        {-5, false, u"estimatedTranscriptionDuration: -5.0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.estimate);
        // A fresh harness for each case keeps a timer or log line of the previous case out of the
        // counts below.
        StateHarness harness;
        auto state = harness.makeState();
        LogCapture log;
        state->dispatch().startTranscriptionProgress(c.estimate);

        EXPECT_TRUE(state->isTranscribing());
        EXPECT_EQ(state->showPercentage(), c.timed);
        EXPECT_EQ(state->dispatch().progressTimer != nullptr, c.timed);
        EXPECT_EQ(state->dispatch().estimatedTranscriptionDuration, c.estimate);
        EXPECT_EQ(log.count(c.logged), 1);

        // After three seconds a timed run has moved, for example 3 / 600 = 0.005, while an untimed
        // run still has zero progress and an empty remaining time.
        harness.clock.advance(3.0);
        EXPECT_EQ(progressOf(*state) > 0, c.timed);
        EXPECT_EQ(remainingOf(*state).isEmpty(), !c.timed);
    }
}

// The estimate of 40.5 leaves 30.5 s after ten seconds, which is cut to 30s. The half second keeps
// the value away from a whole-second edge, where a tiny floating-point error could change the
// text.
TEST(VirevidStateTranscriptionProgress, timedProgressFillsOnceAndStopsAtTheEstimate) {
    StateHarness harness;
    auto state = harness.makeState();
    // The start leaves the previous text; the first tick replaces it.
    state->setEstimatedRemainingTime(u"9s"_s);
    state->dispatch().startTranscriptionProgress(40.5);
    EXPECT_EQ(remainingOf(*state), u"9s"_s);

    harness.clock.advance(10.0);
    EXPECT_NEAR(progressOf(*state), 10 / 40.5, 1e-9);
    EXPECT_EQ(remainingOf(*state), u"30s"_s);

    // The clock is now at 41 s, past the estimate of 40.5. The fraction is held at exactly 1
    // instead of 41 / 40.5, and the tick that reaches the end also drops the timer, so nothing
    // stays pending on the clock.
    harness.clock.advance(31.0);
    EXPECT_EQ(progressOf(*state), 1.0);
    EXPECT_EQ(remainingOf(*state), u"0s"_s);
    EXPECT_EQ(state->dispatch().progressTimer, nullptr);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
    // The run itself goes on until the reset.
    EXPECT_TRUE(state->isTranscribing());
    EXPECT_TRUE(state->showPercentage());
}

TEST(VirevidStateTranscriptionProgress, secondStartReplacesTheTimerAndRestartsAtZero) {
    StateHarness harness;
    auto state = harness.makeState();
    state->dispatch().startTranscriptionProgress(60);
    harness.clock.advance(30.0);
    EXPECT_NEAR(progressOf(*state), 0.5, 1e-9);

    // The second start has to cancel the running timer and set the fraction back at once, before
    // any tick. Otherwise the bar would show the old half until the new timer fires.
    state->dispatch().startTranscriptionProgress(100);
    EXPECT_EQ(progressOf(*state), 0.0);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 1);
    // The spy is attached after the restart, so the change back to zero is not counted among the
    // ticks.
    QSignalSpy ticks(state->progressTicker.get(), &ProgressTicker::transcriptionProgressChanged);
    harness.clock.advance(1.0);
    // Ten ticks of one timer, not twenty of two.
    EXPECT_EQ(ticks.count(), 10);
    // 1 / 100 shows that the start time was renewed too; measured from the first start, the result
    // would be 31 / 100.
    EXPECT_NEAR(progressOf(*state), 0.01, 1e-9);
}

// While streaming is on, a tick returns without touching the ticker but keeps its timer, so timed
// progress can resume by itself. The start time is not moved meanwhile: after 5 s of streaming and
// 1 s without, the elapsed time is 6 s, and 60.5 - 6 = 54.5 reads as 54s.
TEST(VirevidStateTranscriptionProgress, tickWhileStreamingLeavesTheTickerAndKeepsTheTimer) {
    StateHarness harness;
    auto state = harness.makeState();
    state->dispatch().startTranscriptionProgress(60.5);
    state->setStreamingTranscription(true);
    QSignalSpy progress(state->progressTicker.get(), &ProgressTicker::transcriptionProgressChanged);
    QSignalSpy remaining(state->progressTicker.get(), &ProgressTicker::estimatedRemainingTimeChanged);
    harness.clock.advance(5.0);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(remaining.count(), 0);
    EXPECT_NE(state->dispatch().progressTimer, nullptr);

    state->setStreamingTranscription(false);
    harness.clock.advance(1.0);
    EXPECT_NEAR(progressOf(*state), 6 / 60.5, 1e-9);
    EXPECT_EQ(remainingOf(*state), u"54s"_s);
}

// A missing start time counts as zero elapsed seconds and does not end the run. The fraction stays
// 0, the full 90 s remain, and the timer keeps going.
TEST(VirevidStateTranscriptionProgress, tickWithoutStartTimeCountsNoElapsedTime) {
    StateHarness harness;
    auto state = harness.makeState();
    state->dispatch().startTranscriptionProgress(90);
    state->transcriptionStartTime.reset();
    harness.clock.advance(2.0);
    EXPECT_EQ(progressOf(*state), 0.0);
    EXPECT_EQ(remainingOf(*state), u"1m 30s"_s);
    EXPECT_NE(state->dispatch().progressTimer, nullptr);
}

// The timer is not stopped by setTranscribing(false) itself in what this test relies on; the next
// tick notices the ended run, drops the timer and leaves the last fraction as it was.
TEST(VirevidStateTranscriptionProgress, firstTickAfterTheRunEndedStopsTheTimer) {
    StateHarness harness;
    auto state = harness.makeState();
    state->dispatch().startTranscriptionProgress(60);
    harness.clock.advance(0.5);
    const double before = progressOf(*state);
    state->setTranscribing(false);
    // A tenth of a second is exactly one tick.
    harness.clock.advance(0.1);
    EXPECT_EQ(state->dispatch().progressTimer, nullptr);
    EXPECT_EQ(progressOf(*state), before);
}

// The ten ticks a second reach the ticker only.
TEST(VirevidStateTranscriptionProgress, ticksPublishNothingOnTheStateObject) {
    StateHarness harness;
    auto state = harness.makeState();
    state->dispatch().startTranscriptionProgress(45);
    // The signal counter is created after the start, because the start itself changes the state,
    // for example its transcribing flag.
    StateSignals stateSignals(*state);
    QSignalSpy progress(state->progressTicker.get(), &ProgressTicker::transcriptionProgressChanged);
    harness.clock.advance(5.0);
    EXPECT_EQ(progress.count(), 50);
    EXPECT_EQ(stateSignals.total(), 0);
}

// Audio of 100 s with half of it processed: the raw estimate equals the
// elapsed seconds, which makes the smoothing easy to read.
TEST(VirevidStateTranscriptionProgress, measuredProgressNeverFallsAndSmoothsTheRemainingTime) {
    // Values with the suffix Before are seeded as the result of an earlier segment. An empty
    // elapsed means the run has no start time. segmentEnd is in hundredths of a second: 5000 is 50
    // s, half of 100 s of audio.
    struct Case {
        const char* name;
        double audioDuration;
        std::optional<double> elapsed;
        double pendingProgressBefore;
        std::optional<double> smoothedBefore;
        qint64 segmentEnd;
        double expectedProgress;
        std::optional<double> expectedSmoothed;
        QString expectedRemaining;
    };
    // A fall from 10 to a raw 2 gives 0.7 * 10 + 0.3 * 2 = 7.6. The same mix for a jump to 30
    // would give 16, which is above the limit of 10 * 1.2 = 12. When a segment ends earlier than
    // before, the progress stays at 0.6 but the estimate still uses the measured half: 2 s, not
    // the 1.33 s that 0.6 would give. A fraction as small as 0.005 is recorded without an
    // estimate.
    const Case cases[] = {
        {"first estimate", 100, 2, 0, std::nullopt, 5000, 0.5, 2, u"2s"_s},
        {"a jump is capped at a fifth more", 100, 30, 0, 10, 5000, 0.5, 12, u"12s"_s},
        {"a fall is smoothed", 100, 2, 0, 10, 5000, 0.5, 7.6, u"7s"_s},
        {"an earlier end keeps the progress", 100, 2, 0.6, std::nullopt, 5000, 0.6, 2, u"2s"_s},
        {"all audio processed keeps the estimate", 100, 2, 0.5, 10, 10000, 1, 10, u"10s"_s},
        {"beyond the audio keeps the estimate", 100, 2, 0.5, 10, 12000, 1, 10, u"10s"_s},
        {"no audio duration", 0, 2, 0, std::nullopt, 5000, 0, std::nullopt, QString()},
        {"no time elapsed", 100, 0, 0, std::nullopt, 5000, 0.5, std::nullopt, QString()},
        {"no start time", 100, std::nullopt, 0, std::nullopt, 5000, 0.5, std::nullopt, QString()},
        {"nothing processed", 100, 2, 0, std::nullopt, 0, 0, std::nullopt, QString()},
        {"too slow to tell", 100, 100, 0, std::nullopt, 50, 0.005, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        state->currentAudioDuration = c.audioDuration;
        if (c.elapsed)
            state->transcriptionStartTime = harness.clock.monotonicSeconds() - *c.elapsed;
        // Both earlier values must be in place before the call, since the progress is compared
        // with the first and the estimate is blended with the second.
        state->engineRuns().pendingProgress = c.pendingProgressBefore;
        state->engineRuns().pendingSmoothedETA = c.smoothedBefore;

        state->dispatch().applyMeasuredTranscriptionProgress(c.segmentEnd);

        EXPECT_DOUBLE_EQ(state->engineRuns().pendingProgress, c.expectedProgress);
        // This must stop the test on a mismatch, because the check below dereferences the
        // optional.
        ASSERT_EQ(state->engineRuns().pendingSmoothedETA.has_value(), c.expectedSmoothed.has_value());
        if (c.expectedSmoothed) {
            EXPECT_DOUBLE_EQ(*state->engineRuns().pendingSmoothedETA, *c.expectedSmoothed);
        }
        EXPECT_EQ(state->engineRuns().pendingRemainingTime, c.expectedRemaining);
        // Pending values wait for the preview's publication.
        EXPECT_EQ(progressOf(*state), 0.0);
        EXPECT_EQ(state->smoothedETA(), std::nullopt);
    }
}

// Runs once per recorder type, since the prewarm request has to carry the recorder setting that is
// active at the reset.
TEST(VirevidStateTranscriptionProgress, resetClearsTheRunAndPrewarmsTheActiveRecorder) {
    for (const bool auhal : {false, true}) {
        SCOPED_TRACE(auhal);
        StateHarness harness;
        auto state = harness.makeState();
        state->setUseAUHALRecorder(auhal);
        state->dispatch().startTranscriptionProgress(120);
        harness.clock.advance(6.0);
        // These values are set by hand so that the reset has something to clear; the timed start
        // alone does not provide them.
        state->setCanCancelTranscription(true);
        state->setSmoothedETA(42);
        state->currentAudioDuration = 300;
        // Guards the later check for an empty text: 120 - 6 leaves 1m 54s here, so an empty text
        // afterwards can only come from the reset.
        ASSERT_FALSE(remainingOf(*state).isEmpty());

        state->dispatch().resetTranscriptionProgress();
        EXPECT_FALSE(state->isTranscribing());
        EXPECT_EQ(progressOf(*state), 0.0);
        EXPECT_FALSE(state->showPercentage());
        EXPECT_EQ(state->smoothedETA(), std::nullopt);
        EXPECT_EQ(remainingOf(*state), QString());
        EXPECT_EQ(state->currentAudioDuration, 0.0);
        EXPECT_FALSE(state->canCancelTranscription());
        EXPECT_EQ(state->dispatch().progressTimer, nullptr);
        EXPECT_EQ(harness.clock.pendingTimerCount(), 0);

        // The prewarm is started, not awaited.
        EXPECT_TRUE(harness.calls().filter(u"prewarmRecorder"_s).isEmpty());
        // Runs the queued work, after which exactly one prewarm call must have been recorded.
        runPostedWork();
        const QString prewarm = auhal ? u"models.prewarmRecorder(true)"_s : u"models.prewarmRecorder(false)"_s;
        EXPECT_EQ(harness.calls().count(prewarm), 1);
    }
}

// A run that never started its progress (an early refusal) ends the same way.
TEST(VirevidStateTranscriptionProgress, resetWithoutAStartLeavesTheSameIdleState) {
    StateHarness harness;
    auto state = harness.makeState();
    state->setCanCancelTranscription(true);
    // With no start there is no timer to stop, yet leftover text and the cancel flag must still be
    // cleared.
    state->setEstimatedRemainingTime(u"3s"_s);
    state->dispatch().resetTranscriptionProgress();
    EXPECT_FALSE(state->canCancelTranscription());
    EXPECT_EQ(remainingOf(*state), QString());
    EXPECT_FALSE(state->isTranscribing());
}
