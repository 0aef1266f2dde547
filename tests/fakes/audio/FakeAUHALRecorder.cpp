/*
 * Plays a microphone recorder without any audio: each operation is logged first, then may wait on
 * a hold, and the public `state` is what runningState() reports. A start fills that state and a
 * successful stop resets it. Scripted errors are thrown after the hold, so a test can set one
 * while the call is still waiting.
 */
#include "fakes/audio/FakeAUHALRecorder.h"

QCoro::Task<> FakeAUHALRecorder::prewarm() {
    m_log.note(QStringLiteral("auhal.prewarm"));
    co_return;
}

QCoro::Task<> FakeAUHALRecorder::startRecording(QString path, bool, std::optional<QUuid> sessionID, std::stop_token) {
    m_log.note(QStringLiteral("auhal.startRecording"));
    // Stored before the hold and the error check, so a start that fails also leaves its session ID
    // here.
    lastSessionID = sessionID;
    QCoro::Task<> holding = startHold.wait();
    co_await std::move(holding);
    // The exchange empties `startError` before throwing, so one error fails one start and the next
    // can succeed. Throwing here also means a failed start creates no file and leaves `state`
    // unchanged.
    if (startError)
        std::rethrow_exception(std::exchange(startError, nullptr));
    // Opening with WriteOnly creates the file, or empties one already at the path.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.close();
    state.activeRecordingURL = path;
    state.isAudioUnitRunning = true;
    state.currentDeviceID = 7;
    // Called once `state` is filled, so the callback sees a running recorder.
    if (afterStart)
        afterStart();
}

QCoro::Task<> FakeAUHALRecorder::stopRecording() {
    m_log.note(QStringLiteral("auhal.stopRecording"));
    // Runs before the hold, while `state` still shows the recording as active.
    if (onStop)
        onStop();
    QCoro::Task<> holding = stopHold.wait();
    co_await std::move(holding);
    // A stop that fails leaves `state` as it was, so the recorder still reports its recording; the
    // error is used up as in a start.
    if (stopError)
        std::rethrow_exception(std::exchange(stopError, nullptr));
    state = RunningState {};
}

QCoro::Task<> FakeAUHALRecorder::pauseRecording() {
    m_log.note(QStringLiteral("auhal.pauseRecording"));
    QCoro::Task<> holding = pauseHold.wait();
    co_await std::move(holding);
}

// Shares `pauseHold` with pauseRecording(). Neither of them changes `state`.
QCoro::Task<> FakeAUHALRecorder::resumeRecording() {
    m_log.note(QStringLiteral("auhal.resumeRecording"));
    QCoro::Task<> holding = pauseHold.wait();
    co_await std::move(holding);
}

QCoro::Task<VoiceTypingTailDecision> FakeAUHALRecorder::waitForTailGrace(VoiceTypingTailPolicy policy,
                                                                         int minimumMilliseconds,
                                                                         int maximumMilliseconds, std::stop_token) {
    m_log.note(QStringLiteral("auhal.waitForTailGrace(%1,%2,%3)")
                   .arg(policy == VoiceTypingTailPolicy::fixed ? QStringLiteral("fixed")
                                                               : QStringLiteral("adaptive"))
                   .arg(minimumMilliseconds)
                   .arg(maximumMilliseconds));
    // Nothing is waited for: the two bounds only reach the log, as in
    // "auhal.waitForTailGrace(fixed,100,300)". `tailDecision` matters only for a policy other than
    // fixed.
    co_return policy == VoiceTypingTailPolicy::fixed ? VoiceTypingTailDecision::fixed : tailDecision;
}

QCoro::Task<> FakeAUHALRecorder::setOnStreamingSamples(StreamingSamplesCallback callback) {
    m_log.note(callback ? QStringLiteral("auhal.setOnStreamingSamples") : QStringLiteral("auhal.removeStreamingSamples"));
    co_return;
}

// The empty callback makes this log "auhal.removeStreamingSamples".
QCoro::Task<> FakeAUHALRecorder::detachStreamingSamples() { co_await setOnStreamingSamples({}); }

QCoro::Task<FakeAUHALRecorder::RunningState> FakeAUHALRecorder::runningState() { co_return state; }
