/*
 * Checks how the state object passes on progress and how it guards engine runs with a watchdog.
 * The engine is an EngineRun whose outcome the test decides, and the harness clock is moved by
 * hand, so a 300 s limit is reached without waiting. awaitTaskUnderWatchdog fills the shared
 * activeTranscriptionWatchdog slot as soon as it is called; the test then advances the clock,
 * delivers posted work with runPostedWork, and takes the result or the exception through runTask.
 * The other tests cover the effects around a run: the end of the live preview, the sleep hold, the
 * cancellation of each backend and the live audio sink.
 */
#include "state/VirevidStateWatchdog.h"

#include "StateHarness.h"
#include "StateSignals.h"
#include "LivePreviewProbe.h"
#include "state/LiveSessionRecords.h"
#include "state/ProgressTicker.h"
#include "core/OneShotResult.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/recording/RecordingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/import/MediaImportState.h"
#include "state/meeting/MeetingState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// An engine run that waits until it is told its outcome.
QCoro::Task<QString> engineRun(std::shared_ptr<OneShotResult<QString>> outcome, std::shared_ptr<QObject> anchor) {
    // Both shared pointers are taken by value, so the coroutine frame keeps the outcome and the
    // anchor alive while it is suspended, even if the EngineRun that started it is gone.
    co_return co_await outcome->wait(*anchor);
}

// Stands in for an engine task. Member order matters: onCancel is built from handle and outcome,
// so it must be declared after them, and it is destroyed first. The callback holds the outcome
// itself rather than the struct, and a cancelled handle therefore resolves the wait with "late
// text" instead of throwing.
struct EngineRun {
    std::shared_ptr<OneShotResult<QString>> outcome = std::make_shared<OneShotResult<QString>>();
    std::shared_ptr<QObject> anchor = std::make_shared<QObject>();
    std::shared_ptr<TaskHandle> handle = std::make_shared<TaskHandle>();
    // A cancelled engine still answers, late, with a normal result.
    std::stop_callback<std::function<void()>> onCancel{
        handle->stopToken(), std::function<void()>([result = outcome] { result->resolve(u"late text"_s); })};

    QCoro::Task<QString> start() { return engineRun(outcome, anchor); }
};

} // namespace

TEST(VirevidState, progressTicksReachTheTickerOnlyWhenTheyChange) {
    StateHarness harness;
    auto state = harness.makeState();
    StateSignals stateSignals(*state);
    QSignalSpy progress(state->progressTicker.get(), &ProgressTicker::transcriptionProgressChanged);
    QSignalSpy remaining(state->progressTicker.get(), &ProgressTicker::estimatedRemainingTimeChanged);

    state->setTranscriptionProgress(0.5);
    state->setTranscriptionProgress(0.5);
    EXPECT_EQ(progress.count(), 1);
    // The step is only 1e-8, yet it must count as a change. A setter that rounded to whole
    // percents, or compared with a coarse tolerance, would stay at one signal here.
    state->setTranscriptionProgress(0.50000001);
    EXPECT_EQ(progress.count(), 2);
    state->setEstimatedRemainingTime(u"About 1 min"_s);
    state->setEstimatedRemainingTime(u"About 1 min"_s);
    state->setEstimatedRemainingTime(u"About 2 min"_s);
    EXPECT_EQ(remaining.count(), 2);
    EXPECT_EQ(state->progressTicker->transcriptionProgress(), 0.50000001);
    // Progress is announced by the ticker alone. If these frequent ticks also fired the state's
    // own signals, everything listening to the state would be woken with them.
    EXPECT_EQ(stateSignals.total(), 0);

    QSignalSpy position(state->recording().playbackClock.get(), &PlaybackClock::currentTimeChanged);
    state->recording().playbackClock->setCurrentTime(1.25);
    state->recording().playbackClock->setCurrentTime(1.25);
    EXPECT_EQ(position.count(), 1);
    EXPECT_EQ(stateSignals.total(), 0);
}

TEST(VirevidState, onlyTheEndOfARecordingEndsTheLivePreview) {
    StateHarness harness;
    auto state = harness.makeState();
    LivePreviewProbe preview(harness, *state);
    const QUuid session = QUuid::createUuid();
    preview.startRun(session);
    // Nothing was being recorded yet, so this is not an end. Neither this call nor the two starts
    // below may close the preview; only the later step from true to false does.
    state->setRecording(false);
    state->setRecording(true);
    state->setRecording(true);
    EXPECT_TRUE(preview.summaries.empty());
    state->setRecording(false);
    EXPECT_EQ(preview.endReasons(session), QStringList{u"recording_ended"_s});
    EXPECT_FALSE(state->isRecording());
}

TEST(VirevidState, importsHoldKeepsTheMachineAwakeWhileAnyImportRuns) {
    StateHarness harness;
    auto state = harness.makeState();
    using Source = IdleSystemSleepHold::Source;
    const QUuid video = QUuid::createUuid();
    state->setActiveVideoImportIDs({video});
    EXPECT_TRUE(harness.idleSleepHold.isActive(Source::imports, state.get()));

    // The audio set is edited directly, and the setter below is what follows it. Emptying the
    // video set must then look at both sets: no video and one audio import still keep the hold.
    state->mediaImport().activeAudioImportIDs.insert(QUuid::createUuid());
    state->setActiveVideoImportIDs({});
    EXPECT_TRUE(harness.idleSleepHold.isActive(Source::imports, state.get()));

    state->mediaImport().activeAudioImportIDs.clear();
    // The video set is already empty at this point. Filling and emptying it again gives the setter
    // a real change, after which both sets are empty and the hold has to go.
    state->setActiveVideoImportIDs({video});
    state->setActiveVideoImportIDs({});
    EXPECT_FALSE(harness.idleSleepHold.isActive(Source::imports, state.get()));
}

// A run that reports nothing is cancelled after the default 300 s (the 10 s
// given do not count with the default asked for); its late normal answer
// does not rescue it.
TEST(VirevidState, silentBackendRunIsCancelledAndFailsAsNoProgress) {
    StateHarness harness;
    auto state = harness.makeState();
    EngineRun engine;
    state->parakeetTranscriptionTask = engine.handle;
    auto meetingTask = std::make_shared<TaskHandle>();
    state->meetings().meetingParakeetTranscriptionTask = meetingTask;
    LogCapture log;

    QCoro::Task<QString> call =
        state->awaitTaskUnderWatchdog(engine.start(), engine.handle, ASRBackend::parakeet, 10, true);
    // The watchdog is in place before anything awaits the call, so the clock can be advanced
    // straight away.
    ASSERT_NE(state->activeTranscriptionWatchdog, nullptr);
    // The limit is tested from both sides: at 299 s the run must still be alive, and one more
    // second makes 300 and cancels it. Posted work is delivered after each advance, so a
    // cancellation that was merely queued would show as well.
    harness.clock.advance(299);
    runPostedWork();
    EXPECT_FALSE(engine.handle->isCancelled());
    harness.clock.advance(1);
    runPostedWork();
    EXPECT_TRUE(engine.handle->isCancelled());
    // The call was never given this handle. It is reached because the time-out cancels by backend,
    // which covers the meeting task of the same engine too.
    EXPECT_TRUE(meetingTask->isCancelled());

    // The cancelled handle has already resolved the outcome with "late text", so the watchdog's
    // error must win over a result that is ready.
    EXPECT_THROW(runTask(std::move(call)), TranscriptionBackendWatchdogError);
    EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
    EXPECT_EQ(log.count(u"[TranscriptionWatchdog] no progress for 300s; requesting backend cancellation"_s), 1);
}

TEST(VirevidState, reportingBackendRunKeepsItsOwnResult) {
    StateHarness harness;
    auto state = harness.makeState();
    EngineRun engine;
    QCoro::Task<QString> call =
        state->awaitTaskUnderWatchdog(engine.start(), engine.handle, ASRBackend::senseVoice, 60, false);
    // Each start() begins the 60 s wait anew. Five steps of 59 s add up to 295 s, far past the
    // limit, but no single silence reaches 60 s, so the run is not cancelled.
    for (int chunk = 0; chunk < 5; ++chunk) {
        harness.clock.advance(59);
        state->activeTranscriptionWatchdog->start();
    }
    engine.outcome->resolve(u"final text"_s);
    EXPECT_EQ(runTask(std::move(call)), u"final text"_s);
    EXPECT_FALSE(engine.handle->isCancelled());
    EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
    runPostedWork();
    // A finished run must take its timer with it; one left behind could later fire for a run that
    // no longer exists.
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
}

TEST(VirevidState, backendErrorPassesThroughUnchanged) {
    StateHarness harness;
    auto state = harness.makeState();
    EngineRun engine;
    // The operation refers to engine by reference, so engine has to outlive the call. Unlike
    // awaitTaskUnderWatchdog, this entry takes a callable that starts the run and no handle.
    std::function<QCoro::Task<QString>()> operation = [&engine] { return engine.start(); };
    QCoro::Task<QString> call = state->runUnderWatchdog<QString>(ASRBackend::virevid, 30, false, operation);
    engine.outcome->fail(std::make_exception_ptr(std::runtime_error("decoder failed")));
    EXPECT_THROW(runTask(std::move(call)), std::runtime_error);
    EXPECT_EQ(harness.backendRuns.appleSpeechCancellations, 0);
}

TEST(VirevidState, endingRunLeavesANewerWatchdogInPlace) {
    StateHarness harness;
    auto state = harness.makeState();
    EngineRun first;
    EngineRun second;
    QCoro::Task<QString> firstCall =
        state->awaitTaskUnderWatchdog(first.start(), first.handle, ASRBackend::parakeet, 0, true);
    QCoro::Task<QString> secondCall =
        state->awaitTaskUnderWatchdog(second.start(), second.handle, ASRBackend::parakeet, 0, true);
    // The second call has replaced the first one's watchdog in the slot. When the first run ends
    // it may clear the slot only if its own watchdog is still there. Holding a shared pointer also
    // keeps the newer object alive, so the later comparison cannot match a reused address.
    const std::shared_ptr<TranscriptionBackendWatchdog> newer = state->activeTranscriptionWatchdog;
    first.outcome->resolve(u"one"_s);
    EXPECT_EQ(runTask(std::move(firstCall)), u"one"_s);
    EXPECT_EQ(state->activeTranscriptionWatchdog, newer);
    second.outcome->resolve(u"two"_s);
    EXPECT_EQ(runTask(std::move(secondCall)), u"two"_s);
    EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
}

TEST(VirevidState, awaitingSideThatStopsCancelsTheEngineTask) {
    StateHarness harness;
    auto state = harness.makeState();
    EngineRun engine;
    std::stop_source awaiting;
    QCoro::Task<QString> call = state->awaitTaskUnderWatchdog(engine.start(), engine.handle, ASRBackend::qwen3Asr17BMLX8Bit,
                                                              0, true, awaiting.get_token());
    // The stop must reach the engine's handle within this call, since no posted work is delivered
    // before the check. Unlike a time-out, it is not turned into an error: the engine's late
    // answer is returned as the result.
    awaiting.request_stop();
    EXPECT_TRUE(engine.handle->isCancelled());
    EXPECT_EQ(runTask(std::move(call)), u"late text"_s);
}

TEST(VirevidState, backendCancellationStopsOnlyThatBackendsRuns) {
    struct Case {
        ASRBackend backend;
        QStringList cancelled;
        int appleCancellations;
    };
    const Case cases[] = {
        {ASRBackend::parakeet, {u"parakeet"_s, u"meetingParakeet"_s}, 0},
        {ASRBackend::senseVoice, {u"senseVoice"_s, u"meetingSenseVoice"_s}, 0},
        {ASRBackend::qwen3Asr17BMLX8Bit, {u"qwen"_s, u"meetingQwen"_s}, 0},
        // Without a Virevid engine object there is no run to stop.
        {ASRBackend::virevid, {}, 0},
        {ASRBackend::appleSpeechTranscriber, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(asrBackendRawText(c.backend).toStdString());
        StateHarness harness;
        auto state = harness.makeState();
        // The list points at the slots, not at the handles, so one loop can fill them and another
        // can read them after the cancellation. It also means that cancelling must leave the
        // handles in their slots, because they are dereferenced below.
        const QList<std::pair<QString, std::shared_ptr<TaskHandle>*>> tasks{
            {u"parakeet"_s, &state->parakeetTranscriptionTask},
            {u"meetingParakeet"_s, &state->meetings().meetingParakeetTranscriptionTask},
            {u"senseVoice"_s, &state->senseVoiceTranscriptionTask},
            {u"meetingSenseVoice"_s, &state->meetings().meetingSenseVoiceTranscriptionTask},
            {u"qwen"_s, &state->qwen3ASR17BTranscriptionTask},
            {u"meetingQwen"_s, &state->meetings().meetingQwen3ASR17BTranscriptionTask},
        };
        for (const auto& [name, task] : tasks)
            *task = std::make_shared<TaskHandle>();
        state->systemSpeech().appleSpeechTranscriptionGeneration = QUuid::createUuid();

        runTask(state->cancelBackendTranscription(c.backend));

        // Names are collected in the order of tasks, so a row has to list the plain task before
        // the meeting one.
        QStringList cancelled;
        for (const auto& [name, task] : tasks) {
            if ((*task)->isCancelled())
                cancelled.append(name);
        }
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(harness.backendRuns.appleSpeechCancellations, c.appleCancellations);
        // The generation is dropped exactly when Apple speech is the backend being cancelled: one
        // expected cancellation means no value, zero means the value set above is still there.
        EXPECT_EQ(state->systemSpeech().appleSpeechTranscriptionGeneration.has_value(), c.appleCancellations == 0);
    }
}

TEST(VirevidState, liveSamplesStayAttachedWhileALiveSessionRuns) {
    StateHarness harness;
    auto state = harness.makeState();
    state->voiceTyping().voiceTypingLivePreviewSinkInstalled = true;
    state->voiceTyping().qwen3ASR17BLiveVoiceTypingState = std::make_shared<Qwen3ASR17BLiveVoiceTypingState>();
    // The installed flag is cleared at once, but the recorder keeps its samples attached because a
    // live session still needs them.
    runTask(state->voiceTyping().removeVoiceTypingLiveAudioSink());
    EXPECT_FALSE(state->voiceTyping().voiceTypingLivePreviewSinkInstalled);
    EXPECT_EQ(harness.streamingRecorder.detachments, 0);

    state->voiceTyping().qwen3ASR17BLiveVoiceTypingState.reset();
    state->voiceTyping().appleSpeechLiveVoiceTypingState = std::make_shared<AppleSpeechLiveVoiceTypingState>();
    runTask(state->voiceTyping().removeVoiceTypingLiveAudioSink());
    EXPECT_EQ(harness.streamingRecorder.detachments, 0);

    state->voiceTyping().appleSpeechLiveVoiceTypingState.reset();
    // With both live sessions gone the recorder is finally detached. The flag was already false by
    // then, so detaching depends on the sessions and not on the flag.
    runTask(state->voiceTyping().removeVoiceTypingLiveAudioSink());
    EXPECT_EQ(harness.streamingRecorder.detachments, 1);
}
