// The trigger key's release: the wait for a recording that has not started,
// the discard of one too short, the stop through recording control and the
// delivery of the dictation's text. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "audio/capture/RecorderControl.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "library/record/Message.h"
#include "state/VirevidStateServices.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/recording/RecordingState.h"
#include "voicetyping/VoiceTypingControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ends a dictation when the trigger key goes up: it waits for a slow start, discards a hold that
// was too short, or stops the recording and delivers its text. The release first passes a series
// of guards that decide whether it belongs to a session at all. From then on the session ID is
// held in a local copy and compared with the current one after waits, since a new press may have
// replaced it. Every path that finishes the session goes through closeFnSessionIfCurrent or
// cancelPendingFnSession.
constexpr std::chrono::milliseconds kRecordingStartPoll{20};
// 100 polls of 20 ms give a slow start up to about 2 seconds.
constexpr int kRecordingStartPolls = 100;
constexpr std::chrono::milliseconds kInsertedDwell{300};
constexpr std::chrono::milliseconds kOtherOutcomeDwell{1200};

// A linear estimate kept between 0.9 and 7.5 seconds for the panel: a 1 s hold gives 0.83 and is
// raised to 0.9, 10 s gives 3.35, and 30 s gives 8.95 and is cut to 7.5.
double estimatedTranscriptionSeconds(double heldSeconds) {
    return std::clamp(0.55 + 0.28 * heldSeconds, 0.9, 7.5);
}

} // namespace

QCoro::Task<void> VoiceTypingState::handleFnKeyUp(double releaseUptime) {
    RecordingState& recording = m_state.recording();
    if (recording.recordingStopInProgress) {
        logLine(u"FnKeyMonitor: onFnKeyUp ignored — stop already in progress"_s);
        co_return;
    }
    // Cancelled ahead of the remaining guards, so a mute that is still pending cannot take effect
    // after the key is up, even if the release is otherwise ignored.
    if (fnMuteDelayTask)
        fnMuteDelayTask->cancel();
    fnMuteDelayTask.reset();
    if (shortcutRecordingInProgress) {
        logLine(u"FnKeyMonitor: onFnKeyUp ignored — global shortcut recording in progress"_s);
        co_return;
    }
    FloatingRecorderControl& panel = m_services.floatingRecorder;
    // A failed start leaves its message up for a set time; without this check the branches below
    // would hide the panel as soon as the key is released.
    if (startFailureHUDVisibleUntil && *startFailureHUDVisibleUntil > m_services.clock.nowSeconds() &&
        !fnKeyRecordingStarted) {
        logLine(u"FnKeyMonitor: onFnKeyUp - keeping start-failure HUD until its dwell ends"_s);
        co_return;
    }
    if (!m_state.isModelLoaded()) {
        panel.hide();
        logLine(u"FnKeyMonitor: onFnKeyUp - model not loaded, hiding loading message"_s);
        co_return;
    }
    if (!fnKeyRecordingStarted) {
        logLine(u"FnKeyMonitor: onFnKeyUp - no recording was started, hiding any lingering floating window"_s);
        panel.hide();
        co_return;
    }
    // The flag belongs to an earlier session that is still finishing, so this release must not
    // stop it or hide its panel.
    if (!fnPressOpenedSession) {
        logLine(u"FnKeyMonitor: onFnKeyUp ignored — this press did not open a session; session "_s +
                (fnSessionID ? fnSessionID->toString(QUuid::WithoutBraces).toUpper() : u"nil"_s) +
                u" is still finishing"_s);
        co_return;
    }
    // The recording flag without an ID leaves nothing to stop or deliver; the flag, press time,
    // output and panel are simply put back to idle.
    if (!fnSessionID) {
        fnKeyRecordingStarted = false;
        fnKeyPressTime.reset();
        m_services.recording.restoreOutputAfterRecording();
        panel.hide();
        co_return;
    }

    const QUuid session = *fnSessionID;
    // Set before any wait: a start still under way looks at this ID when it returns and then
    // leaves the output unmuted.
    fnReleasedSessionID = session;
    m_services.recording.restoreOutputAfterRecording();
    // Measured before the polling below, so the time spent waiting for a slow start does not
    // lengthen the hold.
    const double held = fnKeyPressTime ? m_services.clock.nowSeconds() - *fnKeyPressTime : 0;
    logLine(u"FnKeyMonitor: Fn key held for "_s + QString::asprintf("%.2f", held) + u"s"_s);
    VoiceTypingDiagnostics& diagnostics = m_services.voiceTypingDiagnostics;
    diagnostics.recordStage(session, VoiceTypingStage::released, u"started"_s, std::nullopt, releaseUptime);
    diagnostics.recordStage(session, VoiceTypingStage::releaseHandled, u"started"_s, std::nullopt,
                            m_services.clock.monotonicSeconds());
    stopVoiceTypingLivePreview(session, u"key_up"_s);
    // Both live inserters are bound before the first wait, at the moment of release, because the
    // user may switch to another window while the recording is being stopped.
    if (const std::shared_ptr<VoiceTypingStreamingTextInserter> inserter = appleSpeechLiveInserterBySession.value(session))
        inserter->bindTargetAtKeyRelease();
    if (const std::shared_ptr<VoiceTypingStreamingTextInserter> inserter =
            qwen3ASR17BLiveInserterBySession.value(session))
        inserter->bindTargetAtKeyRelease();

    QPointer<VirevidState> self(&m_state);
    int polls = 0;
    // Skipped entirely in the usual case where the recording is already running.
    while (!m_state.isRecording() && polls < kRecordingStartPolls) {
        QCoro::Task<> sleeping = sleepOnTimer(m_services.timers, kRecordingStartPoll);
        co_await std::move(sleeping);
        if (!self)
            co_return;
        ++polls;
        // A start that failed meanwhile closed the session, and a new press
        // may record by now: that recording is not this release's to stop.
        if (fnSessionID != session)
            co_return;
    }
    // The loop ran out with the session unchanged, so the session is cancelled instead of waiting
    // without limit.
    if (!m_state.isRecording()) {
        logLine(u"FnKeyMonitor: ⚠️ Recording never started after "_s +
                QString::number(polls * kRecordingStartPoll.count()) + u"ms wait - cleaning up"_s);
        cancelPendingFnSession(u"recording never started within timeout"_s);
        co_return;
    }

    // A short hold is dropped without transcription. The discard comes first and is awaited, then
    // the diagnostics are finished, the per-session entries cleared and the panel closed.
    if (held < RecordingState::minimumRecordingDuration) {
        logLine(u"FnKeyMonitor: Recording too short ("_s + QString::asprintf("%.2f", held) + u"s < "_s +
                QString::number(RecordingState::minimumRecordingDuration, 'f', 1) + u"s), discarding"_s);
        QCoro::Task<void> discarding = discardVoiceTypingRecording(session);
        co_await std::move(discarding);
        if (!self)
            co_return;
        diagnostics.recordStage(session, VoiceTypingStage::captureStopped, u"started"_s, std::nullopt, std::nullopt);
        diagnostics.finishSession(session, VoiceTypingStage::cancelled, u"too_short"_s, u"minimum_duration"_s);
        clearVoiceTypingSessionState(session);
        closeFnSessionIfCurrent(session);
        co_return;
    }

    panel.showTranscribing(estimatedTranscriptionSeconds(held));
    diagnostics.recordStage(session, VoiceTypingStage::transcribe, u"started"_s, std::nullopt, std::nullopt);
    // Stopping is awaited to its end because deliverFnResult looks up the session's message and
    // live insertion outcome straight afterwards.
    QCoro::Task<void> stopping = recording.toggleRecord(false, session, std::nullopt, false, true);
    co_await std::move(stopping);
    if (!self)
        co_return;
    QCoro::Task<void> delivering = deliverFnResult(session);
    co_await std::move(delivering);
}

// Stops the recorder, cancels the session's capture and only then resets the recording state and
// deletes the file. The recorder must have let go of the file before it is removed.
QCoro::Task<void> VoiceTypingState::discardVoiceTypingRecording(QUuid sessionID) {
    RecordingState& recording = m_state.recording();
    QPointer<VirevidState> self(&m_state);
    // The recorder that started keeps the microphone and the file open until
    // it is stopped, whatever the setting says by now.
    const bool withAUHAL = recording.activeRecorderIsAUHAL.value_or(m_state.useAUHALRecorder());
    // Only the recorder matching the active kind is stopped; if it does not exist, the clean-up
    // goes on without it.
    if (withAUHAL && recording.auhalRecorder) {
        QCoro::Task<> stopping = recording.auhalRecorder->stopRecording();
        co_await std::move(stopping);
    } else if (!withAUHAL && recording.recorder) {
        QCoro::Task<> stopping = recording.recorder->stopRecording();
        co_await std::move(stopping);
    }
    if (!self)
        co_return;
    QCoro::Task<void> cancelling = cancelVoiceTypingCapture(sessionID);
    co_await std::move(cancelling);
    if (!self)
        co_return;
    recording.stopMaxDurationTimer();
    recording.endRecordingPauseState();
    m_state.setRecording(false);
    m_state.setHasRecordedAudio(false);
    recording.activeRecorderIsAUHAL.reset();
    // Compared first, since the waits above may have let another session become the recording one.
    if (recording.currentRecordingVoiceTypingSessionID == sessionID)
        recording.currentRecordingVoiceTypingSessionID.reset();
    // The path is needed for the removal, so the URL is reset afterwards; with no recorded file
    // there is nothing to delete.
    if (recording.recordedFile)
        QFile::remove(recording.recordedFile->toLocalFile());
    recording.recordedFile.reset();
    recording.recordingStartTime.reset();
}

// Does nothing if another session is current, or none, so a late caller cannot hide a newer
// session's panel or clear its flags.
void VoiceTypingState::closeFnSessionIfCurrent(const QUuid& sessionID) {
    if (fnSessionID != sessionID)
        return;
    m_services.floatingRecorder.hide();
    fnSessionID.reset();
    fnKeyRecordingStarted = false;
    fnKeyPressTime.reset();
}

// Collects everything the session stored, clears it, inserts the text unless live typing already
// handled it, and closes the session after a dwell. A superseded session ends right after the
// clean-up, with nothing pasted and the panel untouched.
QCoro::Task<void> VoiceTypingState::deliverFnResult(QUuid sessionID) {
    // Clearing the flag lets a new press through while this text is still being delivered. That
    // press replaces fnSessionID, which is why the ID is compared again further down.
    fnKeyRecordingStarted = false;
    fnKeyPressTime.reset();
    const std::shared_ptr<Message> note = voiceTypingMessage(sessionID);
    std::optional<VoiceTypingLiveInsertionDisposition> disposition;
    // Read before the clean-up removes the entries; the qwen outcome takes precedence and the
    // other fills in only when it is missing.
    if (const auto qwen = qwen3ASR17BLiveInsertionDispositionBySession.constFind(sessionID);
        qwen != qwen3ASR17BLiveInsertionDispositionBySession.cend())
        disposition = *qwen;
    if (const auto apple = appleSpeechLiveInsertionDispositionBySession.constFind(sessionID);
        apple != appleSpeechLiveInsertionDispositionBySession.cend() && !disposition)
        disposition = *apple;
    const std::optional<ApplicationTarget> target = voiceTypingTargetOf(sessionID);
    clearVoiceTypingSessionState(sessionID);
    if (fnSessionID != sessionID)
        co_return;

    QPointer<VirevidState> self(&m_state);
    // A failed session has no text to insert: its panel stays for 1200 ms and is then closed,
    // without a completed stage being recorded here.
    if (failedVoiceTypingSessionIDs.remove(sessionID)) {
        QCoro::Task<> dwelling = sleepOnTimer(m_services.timers, kOtherOutcomeDwell);
        co_await std::move(dwelling);
        if (!self)
            co_return;
        if (fnSessionID == sessionID) {
            clearVoiceTypingSessionState(sessionID);
            closeFnSessionIfCurrent(sessionID);
        }
        co_return;
    }

    VoiceTypingDiagnostics& diagnostics = m_services.voiceTypingDiagnostics;
    diagnostics.recordStage(sessionID, VoiceTypingStage::cleanup, u"started"_s, std::nullopt, std::nullopt);
    // The starting values cover a missing note, a text with no speech and a paste that did not
    // succeed; only a confirmed insertion shortens the dwell to 300 ms.
    QString outcome = u"copied_or_no_speech"_s;
    std::chrono::milliseconds dwell = kOtherOutcomeDwell;
    if (disposition == VoiceTypingLiveInsertionDisposition::completed) {
        outcome = u"inserted_live"_s;
        dwell = kInsertedDwell;
    } else if (disposition == VoiceTypingLiveInsertionDisposition::partialTextPreserved) {
        // Part of the text is already in the target, so inserting the whole would repeat it; the
        // longer dwell is kept.
        outcome = u"partial_text_preserved"_s;
    } else if (note) {
        if (const std::optional<QString> finished = finishedDictationText(note.get())) {
            diagnostics.recordStage(sessionID, VoiceTypingStage::paste, u"started"_s, std::nullopt, std::nullopt);
            QCoro::Task<bool> inserting = insertVoiceTypingResult(*finished, sessionID, target);
            const bool inserted = co_await std::move(inserting);
            // The insertion can outlive the application state, and neither diagnostics nor timers
            // may be used then.
            if (!self)
                co_return;
            if (inserted) {
                outcome = u"inserted"_s;
                dwell = kInsertedDwell;
            }
        }
    }
    QCoro::Task<> dwelling = sleepOnTimer(m_services.timers, dwell);
    co_await std::move(dwelling);
    if (!self)
        co_return;
    // The outcome is recorded for this session even if a newer one has started during the dwell;
    // only the closing below depends on still being current.
    m_services.voiceTypingDiagnostics.finishSession(sessionID, VoiceTypingStage::completed, outcome, std::nullopt);
    if (fnSessionID == sessionID) {
        clearVoiceTypingSessionState(sessionID);
        closeFnSessionIfCurrent(sessionID);
    }
}
