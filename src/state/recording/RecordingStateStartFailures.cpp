// What a recording start that could not happen leaves behind and shows, and
// the notice that explains a silent microphone. GUI thread.
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "audio/recorder/SilenceAlertMessage.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kStartFailureHUDSeconds = 1.5;
constexpr std::chrono::milliseconds kStartFailureHUDDuration{1500};
// One quiet-input toast per microphone in this time.
constexpr double kQuietInputNoticeIntervalSeconds = 4 * 60 * 60;

// Nobody awaits it: the start failure does not wait for the capture to end.
QCoro::Task<> cancelCaptureDetached(QPointer<VirevidState> state, QUuid sessionID) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> cancelling = state->recording().cancelVoiceTypingCapture(sessionID);
        co_await std::move(cancelling);
    } catch (...) {
        logLine(u"VirevidState: the failed start's voice typing capture could not be cancelled"_s);
    }
}

// Takes the failure state down unless a newer session or a recording owns
// the panel by then. Nobody awaits it.
QCoro::Task<> hideStartFailureHUDLater(QPointer<VirevidState> state, TimerSource* timers,
                                       FloatingRecorderControl* panel) {
    try {
        QCoro::Task<> sleeping = sleepOnTimer(*timers, kStartFailureHUDDuration);
        co_await std::move(sleeping);
        if (!state)
            co_return;
        if (!state->fnSessionID && !state->shortcutVoiceTypingSessionID && !state->isRecording())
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

void RecordingState::reportVoiceTypingStartFailure(const std::optional<QUuid>& fnSessionID,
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
        m_state.postToEventLoop([self, id] { cancelCaptureDetached(self, id); });
        m_services.voiceTypingDiagnostics.finishSession(id, VoiceTypingStage::failed, outcome, errorCode);
        clearVoiceTypingSessionState(id);
        if (currentRecordingVoiceTypingSessionID == session)
            currentRecordingVoiceTypingSessionID.reset();
        if (fnSession && fnSession == m_state.fnSessionID) {
            cancelMuteDelay(m_state.fnMuteDelayTask);
            m_state.fnSessionID.reset();
            m_state.fnKeyRecordingStarted = false;
            m_state.fnKeyPressTime.reset();
        }
        if (shortcutSession && shortcutSession == m_state.shortcutVoiceTypingSessionID) {
            cancelMuteDelay(m_state.shortcutMuteDelayTask);
            m_state.shortcutVoiceTypingSessionID.reset();
            m_state.shortcutRecordingInProgress = false;
        }
    }

    endRecordingPauseState();
    m_state.setRecording(false);
    m_services.recording.restoreOutputAfterRecording();

    if (!session) {
        // An ordinary recording shows no failure state; its caller sets the status text.
        m_services.floatingRecorder.hide();
        return;
    }

    const FloatingRecorderState hudState = startFailureHUDState(outcome);
    if (fnSession) {
        if (m_state.fnFeedbackPresentedSessionID == fnSession) {
            showStartFailureHUD(hudState);
        } else {
            // The trigger-key handling shows it once the press proves not to
            // be a key chord, or drops it.
            m_state.pendingFnStartFailureHUD.insert(*fnSession, std::make_shared<FloatingRecorderState>(hudState));
            logLine(u"Voice Typing start failure outcome="_s + outcome + u" — HUD deferred to Fn chord check"_s);
        }
        return;
    }
    showStartFailureHUD(hudState);
}

FloatingRecorderState RecordingState::startFailureHUDState(const QString& outcome) const {
    if (outcome == u"model_switching" || outcome == u"model_unavailable")
        return {FloatingRecorderState::Kind::modelLoading, m_state.modelLoadDiagnosticPhase()};
    if (outcome == u"permission_denied")
        return FloatingRecorderState::Kind::microphoneRequired;
    return FloatingRecorderState::Kind::recordingStartFailed;
}

void RecordingState::showStartFailureHUD(const FloatingRecorderState& state) {
    m_services.floatingRecorder.show(state);
    m_state.startFailureHUDVisibleUntil = m_services.clock.nowSeconds() + kStartFailureHUDSeconds;
    hideStartFailureHUDLater(&m_state, &m_services.timers, &m_services.floatingRecorder);
}

void RecordingState::handleSilenceDetected(AUHALSilenceCause cause, quint32 deviceID, bool voiceDetected,
                                         std::optional<QUuid> sessionID) {
    // The device registry answers from its snapshot at once, so the name and
    // UID are read here rather than on a thread of their own.
    std::optional<QString> name;
    std::optional<QString> uid;
    if (deviceID != 0) {
        name = m_services.recording.audioDeviceName(deviceID);
        uid = m_services.recording.audioDeviceUID(deviceID);
    }
    const QString selected = m_services.recording.selectedMicrophoneID();
    const bool selectedInApp =
        deviceID != 0 && uid && !uid->isEmpty() && selected != u"automatic" && selected == *uid;
    const QString message = silenceAlertMessage(cause, name, selectedInApp);

    if (!m_state.isRecording())
        return;
    const QString deviceKey = audioDeviceKey(uid, deviceID);
    const double now = m_services.clock.nowSeconds();
    FloatingRecorderControl& panel = m_services.floatingRecorder;

    // An ordinary recording, or a session that has ended: the toast alone.
    if (!sessionID || (sessionID != m_state.fnSessionID && sessionID != m_state.shortcutVoiceTypingSessionID)) {
        panel.showDeviceToast(message, true);
        return;
    }

    if (cause == AUHALSilenceCause::lowLevel) {
        // Kept even when the toast is held back: a dictation that ends
        // without text explains itself with it.
        m_state.quietInputExplanationBySession.insert(*sessionID, QuietInputExplanation{deviceKey, message});
        if (voiceDetected) {
            logLine(u"VoiceTypingSilence"_s, u"cause=low_level toast=suppressed voice_detected=true"_s);
            return;
        }
        const auto lastShown = m_state.quietInputNoticeLastShown.constFind(deviceKey);
        if (lastShown != m_state.quietInputNoticeLastShown.cend() && now - *lastShown < kQuietInputNoticeIntervalSeconds) {
            logLine(u"VoiceTypingSilence"_s, u"cause=low_level toast=suppressed voice_detected=false"_s);
            return;
        }
    } else {
        m_state.quietInputExplanationBySession.remove(*sessionID);
    }

    const bool shown = panel.showDeviceToast(message, true);
    if (shown && cause == AUHALSilenceCause::lowLevel)
        m_state.quietInputNoticeLastShown.insert(deviceKey, now);
}

QString RecordingState::audioDeviceKey(const std::optional<QString>& uid, quint32 deviceID) {
    if (uid && !uid->isEmpty())
        return u"uid:"_s + *uid;
    return u"id:"_s + QString::number(deviceID);
}
