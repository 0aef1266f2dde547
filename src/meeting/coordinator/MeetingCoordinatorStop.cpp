// The stop transaction's body: the one way from a capturing session to a
// recording completion, or to a session left on disk for recovery.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "audio/cues/SoundManager.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "library/media/MediaFileProbe.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/coordinator/MeetingTrackFinalization.h"
#include "meeting/coordinator/MeetingTrackSelection.h"
#include "meeting/coordinator/MicrophoneWriterQuarantine.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "platform/settings/SettingsStore.h"
#include "voicetyping/MeetingLivePreviewController.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<> MeetingCoordinator::performStopTransaction() {
    logLine(kCoordinatorTag, u"Stopping ScreenCaptureKit (captureManager.isCapturing: "_s +
                                 boolText(m_captureManager.isCapturing()) + u")"_s);
    // Only a meeting that recorded something ends with the end cue.
    if (m_isRecording || m_captureManager.isCapturing()) {
        offerScreenCaptureRegrant();
        if (soundEffectsEnabled())
            playRecordingEndCue();
    }
    stopObservingCaptureDuration();
    // Stopped now, released only after the drain: the drain may still feed it.
    if (m_livePreview)
        m_livePreview->stop(u"meeting stop"_s);
    m_captureManager.onCaptureWarning = {};
    m_captureManager.onCaptureHealthWarningChanged = {};
    m_captureManager.onCaptureInterrupted = {};
    m_captureWarningMessage.reset();
    const MeetingStopTrigger trigger = m_pendingStopTrigger.value_or(MeetingStopTrigger::other);
    m_pendingStopTrigger.reset();
    journalStopping(trigger);

    QPointer<MeetingCoordinator> self(this);
    std::optional<MeetingCaptureStopResult> result;
    std::exception_ptr stopFailure;
    if (m_captureManager.isCapturing()) {
        try {
            QCoro::Task<MeetingCaptureStopResult> stop = m_captureManager.stopCapture();
            result = co_await std::move(stop);
        } catch (const std::exception& error) {
            logLine(kCoordinatorTag, u"Failed to stop ScreenCaptureKit: "_s + describeMeetingError(error));
            stopFailure = std::current_exception();
        }
        if (!self)
            co_return;
    } else {
        logLine(kCoordinatorTag, u"ScreenCaptureKit not capturing, cleaning up state"_s);
    }
    m_captureManager.onSystemAudioSamples = {};
    m_captureManager.onMicAudioSamples = {};
    m_captureManager.onCaptureReceiptCheckpoint = {};

    // Registered before anything below can suspend, so a re-attach pass that
    // runs meanwhile already skips the session whose writer is still open.
    std::optional<MeetingWriterQuarantine> quarantine;
    if (result && result->pendingMicrophoneWriterClose && m_activeSessionJournal && m_activeMeetingFolderURL) {
        m_store.insertWriterPendingSession(m_activeSessionJournal->sessionID);
        quarantine = MeetingWriterQuarantine{m_activeSessionJournal->sessionID, *m_activeMeetingFolderURL,
                                             result->pendingMicrophoneWriterClose};
    }

    std::optional<MeetingFinalizedTracks> finalized;
    if (result) {
        QCoro::Task<std::optional<MeetingFinalizedTracks>> selection = finalizeStoppedTracks(*result);
        finalized = co_await std::move(selection);
        if (!self)
            co_return;
    } else {
        persistSessionJournal([&stopFailure](MeetingSessionJournal& journal) {
            journalCaptureReturnedNothing(journal, stopFailure);
        });
    }

    // Read after the inspections: the pipeline present now is the one drained.
    if (const std::shared_ptr<MeetingTranscriptionPipeline> pipeline = m_pipeline) {
        QCoro::Task<> drain = pipeline->stop(stopTransactionDeadline());
        co_await std::move(drain);
        if (!self)
            co_return;
    }
    // The drain's windows hold what the preview showed; the note is made of
    // them (and the completion's tail), as before the preview's text was
    // kept. A session left for the recovery keeps it.
    if (finalized)
        dropAllPreviewText();
    persistLiveTranscript();
    m_pipeline.reset();
    m_livePreview.reset();

    if (finalized) {
        hideRecordingIndicator();
        setRecording(false);
        QCoro::Task<> completion = completeRecording(*finalized);
        co_await std::move(completion);
        if (!self)
            co_return;
    } else {
        clearActiveSession();
    }
    if (quarantine)
        quarantinePendingMicrophoneWriter(*quarantine, m_store, *this);
    publishStoppedState();
}

void MeetingCoordinator::playRecordingEndCue() {
    if (!m_sounds)
        return;
    // Queued so the stop goes on at once; the sound server plays the cue
    // while the stop waits for the capture.
    QPointer<SoundManager> sounds(m_sounds);
    QMetaObject::invokeMethod(
        m_sounds,
        [sounds] {
            if (sounds)
                sounds->playEndSound();
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<MeetingFinalizedTracks>>
MeetingCoordinator::finalizeStoppedTracks(MeetingCaptureStopResult result) {
    const bool microphoneOnly = m_captureManager.systemAudioUnavailable();
    const MeetingTrackInspector inspector = [](const QString& path) {
        return inspectMeetingTrackFileInBackground(path, LinuxFileOps::shared(), MediaFileProbe::shared());
    };
    QPointer<MeetingCoordinator> self(this);
    QCoro::Task<MeetingTrackSelectionOutcome> selecting =
        selectMeetingTracks(std::move(result), microphoneOnly, inspector, LinuxFileOps::shared());
    const MeetingTrackSelectionOutcome outcome = co_await std::move(selecting);
    if (!self)
        co_return std::nullopt;
    const bool journaled = persistSessionJournal([&outcome](MeetingSessionJournal& journal) { outcome.applyTo(journal); });
    // The crash-safe copy goes only once session.json says the finished
    // track is the one to keep: a journal still naming the copy as the
    // recovery source must find it on disk.
    if (outcome.discardRecoveryFile) {
        if (journaled)
            m_captureManager.systemCapture().discardRecoveryFile();
        else
            logLine(kCoordinatorTag, u"Keeping system-recovery.wav: the session journal was not updated"_s);
    }
    co_return outcome.finalizedTracks;
}

void MeetingCoordinator::clearActiveSession() {
    if (m_activeSessionJournal)
        m_store.removeActiveCaptureSession(m_activeSessionJournal->sessionID);
    m_sessionDetection.reset();
    m_activeTranscript.reset();
    m_activeMeetingFolderURL.reset();
    m_activeSessionJournal.reset();
}

void MeetingCoordinator::publishStoppedState() {
    hideRecordingIndicator();
    setRecording(false);
    setRecordingDuration(0);
    setRecordingApp(std::nullopt);
    m_detector.recordingDidStop();
}
