// The other ends of a dictation: a key chord, a start that never came, a
// recording another control stopped, and the small clean-ups around them.
// GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "state/VirevidStateServices.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/recording/RecordingState.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QCoro/QCoroTask>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the slot by reference so that the task is cancelled and the slot emptied together; an
// empty slot is fine.
void cancelFnMuteTask(std::shared_ptr<TaskHandle>& task) {
    if (task)
        task->cancel();
    task.reset();
}

QString sessionText(const QUuid& sessionID) { return sessionID.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

// Static and given a weak pointer, because nobody awaits it and the state may be gone before it
// runs, in which case it ends silently. The arguments are taken by value so that they live as long
// as the coroutine.
QCoro::Task<> VoiceTypingState::cancelVoiceTypingCaptureDetached(QPointer<VirevidState> state, QUuid sessionID,
                                                                 QString failureLine) {
    if (!state)
        co_return;
    try {
        QCoro::Task<void> cancelling = state->voiceTyping().cancelVoiceTypingCapture(sessionID);
        co_await std::move(cancelling);
    } catch (...) {
        logLine(failureLine);
    }
}

// Cancels the key's dictation when another key joins the press. A session not yet recording goes
// through cancelPendingFnSession; one that records has its recording discarded first and its
// records cleared afterwards.
QCoro::Task<void> VoiceTypingState::handleFnChord(QString key, bool afterFeedback) {
    const QString phase = afterFeedback ? u"after_feedback"_s : u"before_feedback"_s;
    if (!fnKeyRecordingStarted || !fnSessionID) {
        logLine(u"FnKeyMonitor: chord key="_s + key + u" phase="_s + phase + u" — no Fn session to cancel"_s);
        co_return;
    }
    const QUuid session = *fnSessionID;
    // A press that found a session already open must not cancel it, so a chord only ends the
    // session its own press opened.
    if (!fnPressOpenedSession) {
        logLine(u"FnKeyMonitor: chord key="_s + key + u" ignored — session "_s + sessionText(session) +
                u" belongs to an earlier press"_s);
        co_return;
    }
    logLine(u"FnKeyMonitor: cancelling session "_s + sessionText(session) + u" for Fn chord key="_s + key +
            u" phase="_s + phase);
    // Done before the paths part, so that a delayed mute cannot follow either kind of
    // cancellation.
    cancelFnMuteTask(fnMuteDelayTask);
    // The key is appended as it came: "C" gives "fn_chord_C", which becomes the error code in the
    // diagnostics on both paths.
    const QString errorCode = u"fn_chord_"_s + key;
    // The slot must still be filled here, since cancelPendingFnSession reads the session from it.
    if (!m_state.isRecording()) {
        cancelPendingFnSession(errorCode);
        co_return;
    }
    // Cleared before the first wait, so that a release or a delivery that
    // resumes meanwhile no longer finds its session.
    fnSessionID.reset();
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<void> discarding = discardVoiceTypingRecording(session);
    co_await std::move(discarding);
    // This object belongs to the state, so no member may be touched after the wait until the state
    // is known to exist.
    if (!self)
        co_return;
    clearVoiceTypingSessionState(session);
    failedVoiceTypingSessionIDs.remove(session);
    m_services.voiceTypingDiagnostics.finishSession(session, VoiceTypingStage::cancelled, u"cancelled"_s, errorCode);
    fnKeyRecordingStarted = false;
    fnKeyPressTime.reset();
    clearRecordingDeviceToast();
    m_services.recording.restoreOutputAfterRecording();
    m_services.floatingRecorder.hide();
}

// Drops a key session whose recording has not begun. It changes nothing while a recording or a
// shortcut dictation is under way, or once the session has a note, because the recorder panel and
// output mute reset below are shared with those.
void VoiceTypingState::cancelPendingFnSession(const QString& reason) {
    if (m_state.isRecording() || shortcutRecordingInProgress) {
        logLine(u"FnKeyMonitor: pending-session cleanup skipped — recorder is owned ("_s + reason + u")"_s);
        return;
    }
    if (fnSessionID && voiceTypingMessage(*fnSessionID)) {
        logLine(u"FnKeyMonitor: pending-session cleanup skipped — session "_s + sessionText(*fnSessionID) +
                u" already has a message ("_s + reason + u")"_s);
        return;
    }
    logLine(u"FnKeyMonitor: cancelling pending Fn start — "_s + reason);
    // Empties the slot and keeps the id in one step; the clean-up below works on the id alone.
    const std::optional<QUuid> session = std::exchange(fnSessionID, std::nullopt);
    if (session) {
        QPointer<VirevidState> self(&m_state);
        const QUuid id = *session;
        // The slots are cleared before the capture has ended.
        m_state.postToEventLoop([self, id] {
            cancelVoiceTypingCaptureDetached(self, id, u"FnKeyMonitor: the pending session's capture could not be cancelled"_s);
        });
        clearVoiceTypingSessionState(id);
        failedVoiceTypingSessionIDs.remove(id);
        m_services.voiceTypingDiagnostics.finishSession(id, VoiceTypingStage::cancelled, u"cancelled"_s, reason);
    }
    // Reached without a session as well, so a press that never got one still has its key state,
    // panel and output put back.
    fnKeyRecordingStarted = false;
    fnKeyPressTime.reset();
    m_services.floatingRecorder.hide();
    m_services.recording.restoreOutputAfterRecording();
}

// Closes a dictation whose recording was stopped by something other than its key or shortcut. The
// slot holding the id decides which mute task and flags are reset. If neither holds it, both slots
// stay as they are, the outcome remains "stopped_outside_fn", and the session's own records are
// still cleared.
QCoro::Task<void> VoiceTypingState::endVoiceTypingSessionStoppedOutsideOwner(QUuid sessionID) {
    QString outcome = u"stopped_outside_fn"_s;
    if (shortcutVoiceTypingSessionID == sessionID) {
        m_services.floatingRecorder.hide();
        cancelFnMuteTask(shortcutMuteDelayTask);
        shortcutVoiceTypingSessionID.reset();
        shortcutRecordingInProgress = false;
        outcome = u"stopped_outside_shortcut"_s;
    } else if (fnSessionID == sessionID) {
        m_services.floatingRecorder.hide();
        cancelFnMuteTask(fnMuteDelayTask);
        fnSessionID.reset();
        fnKeyRecordingStarted = false;
        fnKeyPressTime.reset();
    }
    m_services.recording.restoreOutputAfterRecording();
    clearVoiceTypingSessionState(sessionID);
    failedVoiceTypingSessionIDs.remove(sessionID);
    m_services.voiceTypingDiagnostics.finishSession(sessionID, VoiceTypingStage::cancelled, outcome, std::nullopt);
    // Left to the end so that whatever runs during the wait finds the slots and records already
    // cleared. No member is used afterwards, so the state needs no check here, and a failure
    // reaches the caller with the bookkeeping done.
    QCoro::Task<void> cancelling = cancelVoiceTypingCapture(sessionID);
    co_await std::move(cancelling);
}

void VoiceTypingState::clearRecordingDeviceToast() {
    m_state.recording().pendingRecordingDeviceToastUID.reset();
    // The status text is reset only if a toast was showing, so a call without one leaves the text
    // alone; the pending device id is dropped either way.
    if (m_state.recordingDeviceToast()) {
        m_state.setRecordingDeviceToast(std::nullopt);
        if (StatusBarControl* statusBar = m_state.statusBarController())
            statusBar->updateStatusText(u"Not Recording"_s);
    }
}
