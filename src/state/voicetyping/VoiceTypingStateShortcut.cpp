// Dictation driven by the toggle-recording shortcut: the first press opens a
// session and starts its recording, the second stops it and delivers the
// text. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "library/record/Message.h"
#include "meeting/MeetingControl.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/recording/RecordingState.h"
#include "voicetyping/VoiceTypingControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// A shortcut press is routed to either a start or a stop coroutine, and the two share the
// in-progress flag and the session id. Starting opens the session, then the recording, then arms a
// delayed output mute. Stopping cancels that mute, restores the output, ends the recording,
// inserts the text and clears the id and flag after a dwell. Coroutines that go on after a
// suspension recheck a QPointer to the app state before touching members.
constexpr std::chrono::milliseconds kShortcutMuteDelay{500};
constexpr std::chrono::milliseconds kShortcutModelLoadingHide{1500};
constexpr std::chrono::milliseconds kShortcutBusyHide{1000};
constexpr std::chrono::milliseconds kShortcutInsertedDwell{300};
constexpr std::chrono::milliseconds kShortcutOtherDwell{1200};

// Linear in the recorded length, then clamped: 10 s gives 0.55 + 2.8 = 3.35, 1 s gives 0.83 and is
// raised to 0.9, 30 s gives 8.95 and is cut to 7.5.
double shortcutTranscriptionEstimate(double recordedSeconds) {
    return std::clamp(0.55 + 0.28 * recordedSeconds, 0.9, 7.5);
}

} // namespace

QCoro::Task<void> VoiceTypingState::toggleRecordWithTyping() {
    RecordingState& recording = m_state.recording();
    if (recording.recordingStopInProgress) {
        logLine(u"toggleRecordWithTyping: Ignoring duplicate event while stop is in progress"_s);
        co_return;
    }
    // The flag is set before recording begins and stays set through transcription, insertion and
    // the dwell. A press in those phases is dropped here instead of opening a second session over
    // the first.
    if (shortcutRecordingInProgress && !m_state.isRecording())
        co_return;
    if (m_state.isRecording()) {
        // The shortcut ends only a recording it started itself; one begun another way keeps
        // running.
        if (shortcutRecordingInProgress) {
            QCoro::Task<void> stopping = stopShortcutDictation();
            co_await std::move(stopping);
        } else {
            logLine(u"toggleRecordWithTyping: Ignoring stop \u2014 recording not owned by shortcut"_s);
        }
        co_return;
    }
    if (fnKeyRecordingStarted) {
        logLine(u"toggleRecordWithTyping: Ignoring shortcut \u2014 Fn recording in progress"_s);
        co_return;
    }
    QCoro::Task<void> starting = startShortcutDictation();
    co_await std::move(starting);
}

QCoro::Task<void> VoiceTypingState::startShortcutDictation() {
    QPointer<VirevidState> self(&m_state);
    // Set before the first suspension, so a second press during the start meets the flag. Both
    // refusals below must clear it again, or later presses would be dropped.
    shortcutRecordingInProgress = true;
    if (!m_state.isModelLoaded()) {
        shortcutRecordingInProgress = false;
        recordBlockedVoiceTypingStart(u"global_shortcut"_s, u"model_not_ready_at_key_down"_s);
        m_services.floatingRecorder.show(
            FloatingRecorderState{FloatingRecorderState::Kind::modelLoading, m_state.modelLoadDiagnosticPhase()});
        hideShortcutPanelAfter(kShortcutModelLoadingHide);
        co_return;
    }
    if (m_state.isTranscribing()) {
        shortcutRecordingInProgress = false;
        recordBlockedVoiceTypingStart(u"global_shortcut"_s, u"transcription_busy_at_key_down"_s);
        m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::busy});
        hideShortcutPanelAfter(kShortcutBusyHide);
        co_return;
    }

    const QUuid session = QUuid::createUuid();
    // Stored before the recording is awaited, so that a start failure reported meanwhile matches
    // this session and can reset it.
    shortcutVoiceTypingSessionID = session;
    beginVoiceTypingSession(session, u"global_shortcut"_s);
    m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::recording});

    QCoro::Task<void> toggling = m_state.recording().toggleRecord(true, std::nullopt, session, false, false);
    co_await std::move(toggling);
    if (!self)
        co_return;

    // The start may already have failed and reset the session by now. The delay is armed
    // regardless, because the session is checked again when it wakes.
    if (shortcutMuteDelayTask)
        shortcutMuteDelayTask->cancel();
    shortcutMuteDelayTask = std::make_shared<TaskHandle>();
    // Not awaited: a QCoro task starts running at the call, gets as far as its sleep and finishes
    // on its own.
    muteShortcutOutputLater(self, shortcutMuteDelayTask, session);
}

// The parameters are taken by value so that they live in the coroutine frame. The shared handle
// thus outlives the member, which a stop resets while this still sleeps.
QCoro::Task<void> VoiceTypingState::muteShortcutOutputLater(QPointer<VirevidState> state,
                                                            std::shared_ptr<TaskHandle> task, QUuid session) {
    TimerSource& timers = state->services().timers;
    QCoro::Task<> sleeping = sleepOnTimer(timers, kShortcutMuteDelay, task->stopToken());
    co_await std::move(sleeping);
    if (!state || task->isCancelled())
        co_return;
    VoiceTypingState& voice = state->voiceTyping();
    // A start that outlasted the session (it failed, or a stop came first)
    // must not mute an output that nothing will restore.
    if (!voice.shortcutRecordingInProgress || voice.shortcutVoiceTypingSessionID != session ||
        state->recording().recordingStopInProgress || !state->isRecording())
        co_return;
    // Muting the output would also silence the meeting's system-audio capture.
    if (state->services().meetings.isCapturing()) {
        logLine(u"toggleRecordWithTyping: skipping system mute \u2014 meeting recording active"_s);
        co_return;
    }
    state->services().recording.muteOutputForRecording();
}

void VoiceTypingState::hideShortcutPanelAfter(std::chrono::milliseconds delay) {
    QPointer<VirevidState> self(&m_state);
    // The state and delay are passed as parameters, not captured: the closure is a temporary that
    // is gone while the coroutine sleeps, and captures would go with it.
    [](QPointer<VirevidState> state, std::chrono::milliseconds wait) -> QCoro::Task<void> {
        TimerSource& timers = state->services().timers;
        QCoro::Task<> sleeping = sleepOnTimer(timers, wait);
        co_await std::move(sleeping);
        if (state)
            state->services().floatingRecorder.hide();
    }(self, delay);
}

QCoro::Task<void> VoiceTypingState::stopShortcutDictation() {
    QPointer<VirevidState> self(&m_state);
    if (!shortcutVoiceTypingSessionID) {
        shortcutRecordingInProgress = false;
        m_services.recording.restoreOutputAfterRecording();
        m_services.floatingRecorder.hide();
        co_return;
    }
    // A copy, because the member can be reset or replaced during the awaits below; it is compared
    // with the member later.
    const QUuid session = *shortcutVoiceTypingSessionID;
    // Cancelled before the output is restored. After a 200 ms dictation the mute would still be
    // due at 500 ms and could silence the output again.
    if (shortcutMuteDelayTask) {
        shortcutMuteDelayTask->cancel();
        shortcutMuteDelayTask.reset();
    }
    m_services.recording.restoreOutputAfterRecording();
    // One clock reading serves both release stages and the recorded length, so they agree on the
    // moment of release.
    const double now = m_services.clock.nowSeconds();
    m_services.voiceTypingDiagnostics.recordStage(session, VoiceTypingStage::released, u"started"_s, std::nullopt,
                                                  now);
    m_services.voiceTypingDiagnostics.recordStage(session, VoiceTypingStage::releaseHandled, u"started"_s,
                                                  std::nullopt, now);
    stopVoiceTypingLivePreview(session, u"key_up"_s);

    // Without a start time the panel's running time, from the last level
    // report, stands in.
    const std::optional<double> startTime = m_state.recording().recordingStartTime;
    const double recorded =
        std::max(0.0, startTime ? now - *startTime : m_services.floatingRecorder.recordingDuration());
    m_services.floatingRecorder.showTranscribing(shortcutTranscriptionEstimate(recorded));
    m_services.voiceTypingDiagnostics.recordStage(session, VoiceTypingStage::transcribe, u"started"_s, std::nullopt,
                                                  std::nullopt);

    QCoro::Task<void> toggling = m_state.recording().toggleRecord(false, std::nullopt, session, false, true);
    co_await std::move(toggling);
    if (!self)
        co_return;

    // Note and target are both looked up by session id, so they are taken before that session's
    // state is cleared.
    const std::shared_ptr<Message> note = voiceTypingMessage(session);
    const std::optional<ApplicationTarget> target = voiceTypingTargetOf(session);
    clearVoiceTypingSessionState(session);
    // A failure report may have reset the id during the await, or a newer session may have taken
    // it. The panel and the flag are then no longer this call's to change.
    if (shortcutVoiceTypingSessionID != session)
        co_return;

    TimerSource& timers = m_services.timers;
    // The removal both tests for the failure mark and consumes it. A failed session skips
    // insertion and just leaves the panel up for 1200 ms.
    if (failedVoiceTypingSessionIDs.remove(session)) {
        QCoro::Task<> dwelling = sleepOnTimer(timers, kShortcutOtherDwell);
        co_await std::move(dwelling);
        if (!self)
            co_return;
        m_services.floatingRecorder.hide();
        shortcutVoiceTypingSessionID.reset();
        shortcutRecordingInProgress = false;
        co_return;
    }

    m_services.voiceTypingDiagnostics.recordStage(session, VoiceTypingStage::cleanup, u"started"_s, std::nullopt,
                                                  std::nullopt);
    QString outcome = u"copied_or_no_speech"_s;
    // The note is null when none was bound to the session or it was deleted. Without finished
    // text, or when insertion returns false, the outcome keeps its initial value and gets the
    // longer dwell.
    if (const std::optional<QString> finished = finishedDictationText(note.get())) {
        m_services.voiceTypingDiagnostics.recordStage(session, VoiceTypingStage::paste, u"started"_s, std::nullopt,
                                                      std::nullopt);
        QCoro::Task<bool> inserting = insertVoiceTypingResult(*finished, session, target);
        const bool inserted = co_await std::move(inserting);
        if (!self)
            co_return;
        if (inserted)
            outcome = u"inserted"_s;
    }
    QCoro::Task<> dwelling =
        sleepOnTimer(timers, outcome == u"inserted"_s ? kShortcutInsertedDwell : kShortcutOtherDwell);
    co_await std::move(dwelling);
    if (!self)
        co_return;
    m_services.floatingRecorder.hide();
    m_services.voiceTypingDiagnostics.finishSession(session, VoiceTypingStage::completed, outcome, std::nullopt);
    // Cleared last, so presses during insertion and dwell are still dropped. Released earlier, a
    // new session could open its panel and have it hidden by this one.
    shortcutVoiceTypingSessionID.reset();
    shortcutRecordingInProgress = false;
}
