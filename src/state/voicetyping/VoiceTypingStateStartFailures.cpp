// What a dictation start that could not happen leaves behind and shows.
// GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/recording/RecordingState.h"

#include <QPointer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kStartFailureHUDSeconds = 1.5;
constexpr std::chrono::milliseconds kStartFailureHUDDuration{1500};

// Takes the failure state down unless a newer session or a recording owns
// the panel by then. Nobody awaits it.
QCoro::Task<> hideStartFailureHUDLater(QPointer<VirevidState> state, TimerSource* timers,
                                       FloatingRecorderControl* panel) {
    try {
        QCoro::Task<> sleeping = sleepOnTimer(*timers, kStartFailureHUDDuration);
        co_await std::move(sleeping);
        if (!state)
            co_return;
        if (!state->voiceTyping().fnSessionID && !state->voiceTyping().shortcutVoiceTypingSessionID &&
            !state->isRecording())
            panel->hide();
    } catch (...) {
        logLine(u"VirevidState: the start failure state could not be taken down"_s);
    }
}

void cancelMuteDelay(std::shared_ptr<TaskHandle>& task) {
    if (task)
        task->cancel();
    task.reset();
}

} // namespace

void VoiceTypingState::reportVoiceTypingStartFailure(const std::optional<QUuid>& fnSessionID,
                                                     const std::optional<QUuid>& shortcutSessionID,
                                                     const QString& outcome, const QString& errorCode) {
    // A late failure of an old press must not tear down a newer recording.
    if ((fnSessionID || shortcutSessionID) && !isVoiceTypingSessionCurrent(fnSessionID, shortcutSessionID)) {
        logLine(u"Voice Typing start failure belongs to an expired session; preserving the current session"_s);
        return;
    }

    // Copies: the arguments may be references to the very members cleared below.
    const std::optional<QUuid> fnSession = fnSessionID;
    const std::optional<QUuid> shortcutSession = shortcutSessionID;
    const std::optional<QUuid> session = fnSession ? fnSession : shortcutSession;
    if (session) {
        // Started on a later turn, after this report has settled the state.
        QPointer<VirevidState> self(&m_state);
        const QUuid id = *session;
        // The start failure does not wait for the capture to end.
        m_state.postToEventLoop([self, id] {
            cancelVoiceTypingCaptureDetached(self, id,
                                             u"VirevidState: the failed start's voice typing capture could not be cancelled"_s);
        });
        m_services.voiceTypingDiagnostics.finishSession(id, VoiceTypingStage::failed, outcome, errorCode);
        clearVoiceTypingSessionState(id);
        if (m_state.recording().currentRecordingVoiceTypingSessionID == session)
            m_state.recording().currentRecordingVoiceTypingSessionID.reset();
        // `this->fnSessionID` is the open trigger-key session, not the argument.
        if (fnSession && fnSession == this->fnSessionID) {
            cancelMuteDelay(fnMuteDelayTask);
            this->fnSessionID.reset();
            fnKeyRecordingStarted = false;
            fnKeyPressTime.reset();
        }
        if (shortcutSession && shortcutSession == shortcutVoiceTypingSessionID) {
            cancelMuteDelay(shortcutMuteDelayTask);
            shortcutVoiceTypingSessionID.reset();
            shortcutRecordingInProgress = false;
        }
    }

    m_state.recording().endRecordingPauseState();
    m_state.setRecording(false);
    m_services.recording.restoreOutputAfterRecording();

    if (!session) {
        // An ordinary recording shows no failure state; its caller sets the status text.
        m_services.floatingRecorder.hide();
        return;
    }

    const FloatingRecorderState hudState = startFailureHUDState(outcome);
    if (fnSession) {
        if (fnFeedbackPresentedSessionID == fnSession) {
            showStartFailureHUD(hudState);
        } else {
            // The trigger-key handling shows it once the press proves not to
            // be a key chord, or drops it.
            pendingFnStartFailureHUD.insert(*fnSession, std::make_shared<FloatingRecorderState>(hudState));
            logLine(u"Voice Typing start failure outcome="_s + outcome + u" — HUD deferred to Fn chord check"_s);
        }
        return;
    }
    showStartFailureHUD(hudState);
}

FloatingRecorderState VoiceTypingState::startFailureHUDState(const QString& outcome) const {
    if (outcome == u"model_switching" || outcome == u"model_unavailable")
        return {FloatingRecorderState::Kind::modelLoading, m_state.modelLoadDiagnosticPhase()};
    if (outcome == u"permission_denied")
        return FloatingRecorderState::Kind::microphoneRequired;
    return FloatingRecorderState::Kind::recordingStartFailed;
}

void VoiceTypingState::showStartFailureHUD(const FloatingRecorderState& state) {
    m_services.floatingRecorder.show(state);
    startFailureHUDVisibleUntil = m_services.clock.nowSeconds() + kStartFailureHUDSeconds;
    hideStartFailureHUDLater(&m_state, &m_services.timers, &m_services.floatingRecorder);
}
