/*
 * Ends a running recording on an interruption such as system sleep or a lost capture session, and
 * turns the captured audio into a saved and transcribed note. The small entry points only pick the
 * flags or the lifetime guard; handleRecordingInterruption does the work in a fixed order: claim
 * the stop, close the recorder, clear the recording state, save the note, transcribe it. The state
 * may be destroyed during a suspension, so a QPointer is checked before members are used again. A
 * dictation's session is also finished when no note comes out.
 */
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "audio/capture/RecorderControl.h"
#include "core/Error.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "state/hud/FloatingRecorderControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The panel's transcribing estimate for a dictation of this many seconds.
double interruptedTranscribingEstimate(double recordedSeconds) {
    // Short recordings stay at the floor and long ones meet the ceiling: 1 s gives 0.83, raised to
    // 0.9; 10 s gives 3.35; 30 s gives 8.95, cut to 7.5. A negative length counts as 0.
    return std::clamp(0.55 + 0.28 * std::max(recordedSeconds, 0.0), 0.9, 7.5);
}

} // namespace

QCoro::Task<void> RecordingState::handleCaptureSessionInterruption() {
    QCoro::Task<void> handling = handleRecordingInterruption(false, false);
    co_await std::move(handling);
}

QCoro::Task<void> RecordingState::handleSystemSleepInterruption() {
    QCoro::Task<void> handling = handleRecordingInterruption(true, true);
    co_await std::move(handling);
}

QCoro::Task<void> RecordingState::interruptRecordingDetached(QPointer<VirevidState> state, bool sleep,
                                                       bool keepMicrophoneChoice) {
    if (!state)
        co_return;
    // With no awaiting caller, an exception leaving this task would reach nobody, so it ends in
    // the log here.
    try {
        QCoro::Task<void> handling = state->recording().handleRecordingInterruption(sleep, keepMicrophoneChoice);
        co_await std::move(handling);
    } catch (...) {
        logLine(u"VirevidState: interrupted recording could not be handled"_s);
    }
}

QCoro::Task<void> RecordingState::handleRecordingInterruption(bool sleep, bool keepMicrophoneChoice) {
    // A stop that is under way, or already done, owns the file.
    if (!m_state.isRecording() || recordingStopInProgress)
        co_return;
    // Set before the first suspension: a second interruption arriving while this one waits returns
    // at the check above, and pausing becomes unavailable.
    recordingStopInProgress = true;
    // The new pause generation also turns a limit stop already queued on the event loop into a
    // no-op.
    endRecordingPauseState();
    const std::optional<QUuid> session = currentRecordingVoiceTypingSessionID;
    const MessageSourceType sourceType = currentRecordingSourceType;
    stopMaxDurationTimer();

    // An empty optional does not equal false, so an unknown recorder is not stopped here. Must be
    // read before the reset further down.
    const bool recordedWithCapture = activeRecorderIsAUHAL == false;

    QPointer<VirevidState> self(&m_state);
    QCoro::Task<void> detaching = m_state.voiceTyping().removeVoiceTypingLiveAudioSink();
    co_await std::move(detaching);
    if (!self)
        co_return;
    // The microphone recorder has closed its file when it reports; the
    // capture recorder may still hold its session (a write failure leaves it
    // open), so it is stopped before its file becomes a note.
    if (recordedWithCapture && recorder) {
        // The local shared pointer keeps the recorder alive through the wait even if the state
        // goes.
        const std::shared_ptr<RecorderControl> capture = recorder;
        // A failed stop is only logged; what was recorded still becomes a note.
        try {
            QCoro::Task<> stopping = capture->stopRecording();
            co_await std::move(stopping);
        } catch (...) {
            if (self)
                logLine(u"VirevidState: Recording stop failed: "_s + errorLogValue(std::current_exception()));
        }
        if (!self)
            co_return;
    }

    logLine(sleep ? u"VirevidState: System sleep interrupted recording, saving audio and transcribing"_s
                  : u"VirevidState: Capture session interrupted during recording, saving audio and transcribing"_s);
    activeRecorderIsAUHAL.reset();
    m_state.setRecording(false);
    m_state.setHasRecordedAudio(true);
    if (session)
        m_services.voiceTypingDiagnostics.recordStage(*session, VoiceTypingStage::captureStopped, u"started"_s,
                                                      std::nullopt, std::nullopt);
    m_services.recording.restoreOutputAfterRecording();
    if (m_state.isSoundEffectsEnabled())
        m_services.recording.playRecordingStopCue();
    // The device that went away must not be asked for again next time.
    if (!keepMicrophoneChoice)
        m_services.recording.resetMicrophoneToAutomatic();
    m_services.floatingRecorder.hide();
    if (m_state.voiceTyping().fnKeyRecordingStarted) {
        m_state.voiceTyping().fnKeyRecordingStarted = false;
        m_state.voiceTyping().fnKeyPressTime.reset();
    }
    m_state.voiceTyping().shortcutRecordingInProgress = false;
    m_state.updateStatusText(u"Processing..."_s);
    // Moving both values out leaves the members empty for a next recording, while the steps below
    // work on these locals.
    const std::optional<QUrl> file = std::exchange(recordedFile, std::nullopt);
    const std::optional<double> startTime = std::exchange(recordingStartTime, std::nullopt);
    // The session may have changed during the waits above; only the interrupted recording's own is
    // cleared.
    if (currentRecordingVoiceTypingSessionID == session)
        currentRecordingVoiceTypingSessionID.reset();
    // Nothing suspends between clearing the recording flag and this line, so no other event loop
    // turn sees a half-cleared recording.
    recordingStopInProgress = false;

    if (!file) {
        if (session) {
            QCoro::Task<void> finishing = m_state.voiceTyping().finishVoiceTypingAfterInterruption(*session, nullptr);
            co_await std::move(finishing);
        }
        co_return;
    }

    QCoro::Task<std::shared_ptr<Message>> creating =
        createInterruptedRecordingMessage(*file, startTime, sourceType, session);
    std::shared_ptr<Message> note = co_await std::move(creating);
    if (!self)
        co_return;
    // The save failed, so there is nothing to transcribe; a dictation still ends, without a note.
    if (!note) {
        if (session) {
            QCoro::Task<void> finishing = m_state.voiceTyping().finishVoiceTypingAfterInterruption(*session, nullptr);
            co_await std::move(finishing);
        }
        co_return;
    }

    if (session) {
        m_services.voiceTypingDiagnostics.recordStage(*session, VoiceTypingStage::transcribe, u"started"_s,
                                                      std::nullopt, std::nullopt);
        m_services.voiceTypingDiagnostics.recordStage(*session, VoiceTypingStage::queued, u"started"_s, std::nullopt,
                                                      std::nullopt);
        // Wall-clock time since the start: begun at 100 and now 112 gives 12 s, an estimate of
        // 3.91. Without a start time the length is 0 and the estimate 0.9.
        const double now = m_services.clock.nowSeconds();
        m_services.floatingRecorder.showTranscribing(interruptedTranscribingEstimate(now - startTime.value_or(now)));
    }

    // The note is already saved, so a transcription error must not escape: it would skip finishing
    // the dictation's session below.
    try {
        QCoro::Task<void> transcription = transcribeRecordedMessage(note, session, *file);
        co_await std::move(transcription);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            logLine((sleep ? u"VirevidState: Transcription after sleep interruption failed: "_s
                           : u"VirevidState: Transcription after device interruption failed: "_s) +
                    errorUserDescription(failure, u"Unknown error"_s));
            markRecordedTranscriptionFailed(note, failure);
        }
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; the note is handed over in both cases.
    if (session) {
        QCoro::Task<void> finishing = m_state.voiceTyping().finishVoiceTypingAfterInterruption(*session, note);
        co_await std::move(finishing);
    }
}

QCoro::Task<std::shared_ptr<Message>> RecordingState::createInterruptedRecordingMessage(QUrl file,
                                                                                     std::optional<double> startTime,
                                                                                     MessageSourceType sourceType,
                                                                                     std::optional<QUuid> sessionID) {
    std::shared_ptr<Message> note =
        makeRecordingNote(file, startTime, sourceType, StatusTexts::kTranscribing.text());
    // Attached before the save, so the note is already tied to its session when the list is
    // written.
    m_state.voiceTyping().attachVoiceTypingSession(*note, sessionID);
    QCoro::Task<bool> saving = saveRecordingNote(
        note, sessionID,
        u"VirevidState: messages.json could not be saved after an interrupted recording — keeping %1 for "
        u"launch-time recovery"_s.arg(QFileInfo(file.toLocalFile()).fileName()));
    const bool saved = co_await std::move(saving);
    co_return saved ? note : nullptr;
}
