/*
 * Turns one toggle into the start or the stop of a recording, depending on whether one is running.
 * A start passes a chain of refusals before it is handed on; a stop runs through the recorder, the
 * voice typing session and the note. Two flags guard the suspensions in between:
 * recordingStopInProgress drops a further toggle, recordingStartInProgress defers or refuses a
 * second start. The app state may go away during an await, so the coroutines hold a QPointer to it
 * and check it before they touch members again. A stop for termination uses the same toggle and
 * waits for the signal that ends a stop, or for a time limit.
 */
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"
#include "state/models/ModelsState.h"

#include "audio/RecordingServices.h"
#include "audio/VoiceTypingTailPolicy.h"
#include "audio/capture/RecorderControl.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "platform/settings/SettingsStore.h"
#include "voicetyping/VoiceTypingControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kToggleTag = u"toggleRecord";
// Decides only whether a slow stop is logged; the await is not cut short at this limit.
constexpr double kSlowAUHALStopSeconds = 1.0;

QString tailPolicyName(VoiceTypingTailPolicy policy) {
    return policy == VoiceTypingTailPolicy::fixed ? u"fixed"_s : u"adaptive"_s;
}

} // namespace

// For callers that do not await the toggle: the arguments live by value in the coroutine, and an
// exception becomes a log line because nobody would be there to catch it. A caller that does await
// it learns that the toggle has ended, not whether it failed.
QCoro::Task<void> RecordingState::toggleRecordDetached(QPointer<VirevidState> state, bool voiceTyping,
                                                     std::optional<QUuid> fnSessionID,
                                                     std::optional<QUuid> shortcutSessionID,
                                                     bool startCueAlreadyPlayed, bool ownerStop) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> toggling =
            state->recording().toggleRecord(voiceTyping, fnSessionID, shortcutSessionID, startCueAlreadyPlayed, ownerStop);
        co_await std::move(toggling);
    } catch (...) {
        logLine(kToggleTag, u"Recording toggle failed unexpectedly"_s);
    }
}

// The Fn session wins if both IDs are set.
QString RecordingState::recordingTriggerLabel(const std::optional<QUuid>& fnSessionID,
                                            const std::optional<QUuid>& shortcutSessionID) {
    if (fnSessionID)
        return u"fn"_s;
    if (shortcutSessionID)
        return u"shortcut"_s;
    return u"normal-recording"_s;
}

QCoro::Task<void> RecordingState::toggleRecord(bool voiceTyping, std::optional<QUuid> fnSessionID,
                                             std::optional<QUuid> shortcutSessionID, bool startCueAlreadyPlayed,
                                             bool ownerStop) {
    // Must come before the isRecording() test. During a stop that value is still true while the
    // recorder winds down and false once the note is being made, so a toggle let through would run
    // a second stop in the first phase and begin a new recording in the second.
    if (recordingStopInProgress) {
        logLine(kToggleTag, u"Ignoring duplicate event while recording stop is in progress"_s);
        co_return;
    }

    if (!m_state.isRecording()) {
        // Written before the checks below, so a start that is then refused leaves its trigger
        // behind too. A stop does not write it.
        SupportBreadcrumbs::recordLastRecordingTrigger(m_services.settings, recordingTriggerLabel(fnSessionID, shortcutSessionID),
                                   m_services.clock.nowSeconds());
        // Between the permission request and the commit nothing records yet,
        // so a second toggle would start a second recording over the first.
        // Checked before the model: a refusal for the model would undo the
        // feedback of the start that is still under way.
        if (recordingStartInProgress) {
            // A newer dictation press whose older start is being undone
            // starts once that start has settled; anything else is refused.
            if (voiceTyping && (fnSessionID || shortcutSessionID) &&
                !m_state.voiceTyping().isVoiceTypingSessionCurrent(startingFnSessionID, startingShortcutSessionID)) {
                logLine(kToggleTag, u"Deferring start until the superseded recording start has settled"_s);
                QPointer<VirevidState> self(&m_state);
                // There is one slot: a later press that is deferred as well replaces the earlier
                // one. The session IDs are captured by value, and the state weakly, because this
                // runs after the present call has returned.
                deferredRecordingStart = [self, fnSessionID, shortcutSessionID, startCueAlreadyPlayed] {
                    if (self)
                        toggleRecordDetached(self, true, fnSessionID, shortcutSessionID, startCueAlreadyPlayed, false);
                };
                co_return;
            }
            logLine(kToggleTag, u"Ignoring start while another recording start is in progress"_s);
            co_return;
        }
        if (m_state.models().pendingModelSwitchCount != 0) {
            logLine(kToggleTag, u"Blocked: ASR model switch in progress"_s);
            // For a dictation, this outcome and model_unavailable below lead to the same model
            // loading display; the error code keeps the two cases apart in the diagnostics.
            m_state.voiceTyping().reportVoiceTypingStartFailure(fnSessionID, shortcutSessionID, u"model_switching"_s,
                                                                u"model_switching"_s);
            co_return;
        }
        if (!m_state.isModelLoaded()) {
            logLine(kToggleTag,
                    u"Blocked: model not loaded (error: %1)"_s.arg(m_state.modelLoadError().value_or(u"none"_s)));
            m_state.voiceTyping().reportVoiceTypingStartFailure(fnSessionID, shortcutSessionID, u"model_unavailable"_s,
                                                                u"model_not_loaded"_s);
            co_return;
        }
        // Nothing is awaited here, so a toggle that has ended does not by itself mean that
        // recording has begun.
        startRecordingAfterChecks(voiceTyping, fnSessionID, shortcutSessionID, startCueAlreadyPlayed);
        co_return;
    }

    // --- Stop ---------------------------------------------------------------------
    recordingStopInProgress = true;
    m_state.voiceTyping().stopVoiceTypingLivePreview(std::nullopt,
                                                     ownerStop ? u"owner_stop"_s : u"stopped_outside_owner"_s);
    endRecordingPauseState();
    // Copied before the first await, since the member may be changed while the stop is suspended.
    // The rest of the stop works with this copy.
    std::optional<QUuid> sessionAtStop = currentRecordingVoiceTypingSessionID;
    stopMaxDurationTimer();
    m_state.setRecordingDeviceToast(std::nullopt);
    pendingRecordingDeviceToastUID.reset();

    QPointer<VirevidState> self(&m_state);
    // A tail or recorder that fails still leaves the audio recorded so far:
    // the stop goes on and makes the note of it, and never stays under way.
    std::exception_ptr stopFailure;
    try {
        QCoro::Task<void> stopping = stopActiveRecorder(sessionAtStop);
        co_await std::move(stopping);
    } catch (...) {
        // Kept rather than logged on the spot: the check of `self` has to come first, and both
        // outcomes then share the steps below.
        stopFailure = std::current_exception();
    }
    if (!self)
        co_return;
    if (stopFailure)
        logLine(u"VirevidState: Recording stop failed: "_s + errorLogValue(stopFailure));
    m_state.voiceTyping().voiceTypingLivePreviewSinkInstalled = false;
    // Cleared only after stopActiveRecorder, which picks the recorder to stop, and the kind of
    // tail wait, by this value.
    activeRecorderIsAUHAL.reset();

    m_state.setRecording(false);
    m_state.setHasRecordedAudio(true);

    if (!ownerStop && sessionAtStop) {
        // From here on the recording is an unbound one: voice typing ends
        // the session itself.
        const QUuid session = *sessionAtStop;
        // Both the member and the local copy are cleared before the await. For a dictation S
        // stopped with ownerStop false, S is handed to the call below, no captureStopped stage is
        // recorded for it here, and the note is made with no session.
        currentRecordingVoiceTypingSessionID.reset();
        sessionAtStop.reset();
        try {
            QCoro::Task<void> ending = m_state.voiceTyping().endVoiceTypingSessionStoppedOutsideOwner(session);
            co_await std::move(ending);
        } catch (...) {
            if (self)
                logLine(u"VirevidState: Ending the voice-typing session failed: "_s +
                        errorLogValue(std::current_exception()));
        }
        // Needed after success and failure alike, as the state may have gone during the await in
        // either case.
        if (!self)
            co_return;
    }

    if (sessionAtStop)
        m_services.voiceTypingDiagnostics.recordStage(*sessionAtStop, VoiceTypingStage::captureStopped, u"started"_s,
                                                      std::nullopt, std::nullopt);
    // A delay that is still pending is called off before the output is restored, so that it does
    // not act on the output afterwards.
    if (m_state.voiceTyping().shortcutMuteDelayTask) {
        m_state.voiceTyping().shortcutMuteDelayTask->cancel();
        m_state.voiceTyping().shortcutMuteDelayTask.reset();
    }
    // Comes before the cue, so that the cue is played with the output already restored.
    m_services.recording.restoreOutputAfterRecording();
    if (m_state.isSoundEffectsEnabled())
        m_services.recording.playRecordingStopCue();
    m_state.updateStatusText(u"Processing..."_s);

    // Without a file there is nothing to make a note of, but the stop still has to be closed:
    // otherwise recordingStopInProgress would stay set and block the toggles that follow.
    if (!recordedFile) {
        finishRecordingStop(sessionAtStop);
        co_return;
    }
    QCoro::Task<void> noting = createNoteFromFinishedRecording(sessionAtStop);
    co_await std::move(noting);
}

// The tail of a dictation, then the stop of the recorder that started the
// recording.
QCoro::Task<void> RecordingState::stopActiveRecorder(std::optional<QUuid> sessionAtStop) {
    QPointer<VirevidState> self(&m_state);
    // The tail runs while the recorder is still capturing, so it has to end before the recorder is
    // told to stop. Recordings from other sources skip it.
    if (currentRecordingSourceType == MessageSourceType::fnQuick) {
        QCoro::Task<void> tail = runVoiceTypingTail(sessionAtStop);
        co_await std::move(tail);
        if (!self)
            co_return;
    }

    // The recorder that started this recording stops it, even when the
    // setting was flipped while it ran: the other one records nothing.
    const bool stopAUHAL = activeRecorderIsAUHAL.value_or(m_state.useAUHALRecorder());
    if (stopAUHAL && auhalRecorder) {
        // The local shared_ptr keeps the recorder alive across both awaits, even if the member is
        // replaced meanwhile.
        const std::shared_ptr<AUHALRecorderControl> unit = auhalRecorder;
        const double startedAt = m_services.clock.monotonicSeconds();
        QCoro::Task<> stopping = unit->stopRecording();
        co_await std::move(stopping);
        // The sample callback is taken off after the stop, so it is still in place while the
        // recorder finishes.
        QCoro::Task<> detaching = unit->setOnStreamingSamples({});
        co_await std::move(detaching);
        if (!self)
            co_return;
        // Covers the stop and the removal of the callback but not the tail, which ended before
        // startedAt was read. 1.25 s is logged, 0.4 s is not.
        const double elapsed = m_services.clock.monotonicSeconds() - startedAt;
        if (elapsed >= kSlowAUHALStopSeconds)
            logLine(u"AUHALStop"_s,
                    u"Slow stop await: %1s (actor queue + recorder teardown)"_s.arg(elapsed, 0, 'f', 2));
    } else if (!stopAUHAL && recorder) {
        const std::shared_ptr<RecorderControl> capture = recorder;
        QCoro::Task<> stopping = capture->stopRecording();
        co_await std::move(stopping);
        if (!self)
            co_return;
    }
}

// Closes a stop. The flag and the fields are reset before the signal goes out, so a slot that asks
// for the state or toggles again finds the stop over. The session member is reset only if it still
// equals the one of this stop; a different session that has taken its place is kept.
void RecordingState::finishRecordingStop(const std::optional<QUuid>& sessionAtStop) {
    recordingStopInProgress = false;
    recordedFile.reset();
    recordingStartTime.reset();
    if (currentRecordingVoiceTypingSessionID == sessionAtStop)
        currentRecordingVoiceTypingSessionID.reset();
    Q_EMIT m_state.recordingStopFinished();
}

// Calls `done` at once when nothing records and no stop is under way; otherwise exactly one of two
// events calls it, since the first to arrive takes the function out of the shared record.
void RecordingState::stopRecordingForTermination(std::function<void()> done) {
    if (!m_state.isRecording() && !recordingStopInProgress) {
        done();
        return;
    }
    // Whichever comes first, the stop's end or the bound, calls `done`.
    struct Pending {
        std::function<void()> done;
        QMetaObject::Connection finished;
        std::unique_ptr<TimerSource::Timer> bound;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    const auto finish = [](Pending& waiting, const QString& line) {
        if (!waiting.done)
            return;
        QObject::disconnect(waiting.finished);
        logLine(kToggleTag, line);
        // Moved out and nulled before the call, so that a second event, even one raised from
        // within `done`, returns at the check above.
        const std::function<void()> done = std::move(waiting.done);
        waiting.done = nullptr;
        done();
    };
    // Connected before the toggle below, which runs up to its first suspension within the call and
    // could otherwise finish unheard. This lambda holds the strong reference that keeps the
    // record, and with it the timer, alive.
    pending->finished = QObject::connect(&m_state, &VirevidState::recordingStopFinished, &m_state, [pending, finish] {
        finish(*pending, u"The recording stopped for the termination and its note is saved"_s);
    });
    // The timer's action holds the pending stop weakly: the stop owns the timer.
    const std::weak_ptr<Pending> weak = pending;
    pending->bound = m_services.timers.singleShot(
        std::chrono::milliseconds(static_cast<qint64>(kTerminationStopSeconds * 1000)), &m_state, [weak, finish] {
            // The lock also keeps the record alive while `finish` disconnects the signal and so
            // drops the other reference.
            if (const std::shared_ptr<Pending> waiting = weak.lock())
                finish(*waiting, u"The recording did not stop within %1 s of the termination; its audio is left "
                                 u"for the recovery at the next start"_s.arg(kTerminationStopSeconds));
        });
    // A stop already under way is just waited for. The toggle passes ownerStop false, so a
    // dictation is ended as one stopped outside its owner.
    if (!recordingStopInProgress)
        toggleRecordDetached(QPointer<VirevidState>(&m_state), false, std::nullopt, std::nullopt, false, false);
}

// Keeps a dictation recording for a short while after the stop was asked for. The defaults of the
// configuration apply when there is no session or none was stored for it.
QCoro::Task<void> RecordingState::runVoiceTypingTail(std::optional<QUuid> sessionAtStop) {
    VoiceTypingTailConfiguration configuration;
    if (sessionAtStop) {
        if (const std::shared_ptr<VoiceTypingTailConfiguration> stored =
                m_state.voiceTyping().voiceTypingTailConfigurationBySession.value(*sessionAtStop))
            configuration = *stored;
    }
    const bool fixed = configuration.policy == VoiceTypingTailPolicy::fixed;
    // The result for the branch without AUHAL, which gets no answer from its recorder. With an
    // adaptive policy and a maximum of 800 ms, that branch sleeps the full 800 ms and reports
    // adaptiveMaxRecorderUnavailable.
    VoiceTypingTailDecision decision =
        fixed ? VoiceTypingTailDecision::fixed : VoiceTypingTailDecision::adaptiveMaxRecorderUnavailable;
    QPointer<VirevidState> self(&m_state);
    if (activeRecorderIsAUHAL.value_or(m_state.useAUHALRecorder()) && auhalRecorder) {
        const std::shared_ptr<AUHALRecorderControl> unit = auhalRecorder;
        QCoro::Task<VoiceTypingTailDecision> waiting = unit->waitForTailGrace(
            configuration.policy, configuration.minimumMilliseconds, configuration.maximumMilliseconds);
        decision = co_await std::move(waiting);
    } else {
        // The capture recorder cannot tell quiet input: the whole maximum.
        QCoro::Task<> sleeping =
            sleepOnTimer(m_services.timers, std::chrono::milliseconds(configuration.maximumMilliseconds));
        co_await std::move(sleeping);
    }
    if (!self)
        co_return;
    if (sessionAtStop)
        m_services.voiceTypingDiagnostics.recordStage(*sessionAtStop, VoiceTypingStage::tailWaitCompleted,
                                                      rawText(decision), std::nullopt, std::nullopt);
    logLine(u"VoiceTypingTail"_s, u"policy=%1 max_ms=%2 decision=%3"_s.arg(tailPolicyName(configuration.policy))
                                      .arg(configuration.maximumMilliseconds)
                                      .arg(rawText(decision)));
}
