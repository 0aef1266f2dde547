// The start and the stop of a session as far as the coordinator's own state
// needs them. The start flow's waits, its Screen Recording handling and the
// start metadata, and the stop's track selection, finalisation and hand-over
// to the recording completion are added here by the start and stop work.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/Log.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingCoordinatorSupport.h"
#include "meeting/coordinator/MeetingDetector.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QDir>
#include <QPointer>
#include <QSysInfo>

#include <exception>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<> MeetingCoordinator::performStopTransaction() {
    logLine(kCoordinatorTag, u"Stopping ScreenCaptureKit (captureManager.isCapturing: "_s +
                      boolText(m_captureManager.isCapturing()) + u")"_s);
    stopObservingCaptureDuration();
    m_captureManager.onCaptureWarning = {};
    m_captureManager.onCaptureHealthWarningChanged = {};
    m_captureManager.onCaptureInterrupted = {};
    m_captureWarningMessage.reset();
    const MeetingStopTrigger trigger = m_pendingStopTrigger.value_or(MeetingStopTrigger::other);
    m_pendingStopTrigger.reset();
    journalStopping(trigger);
    QPointer<MeetingCoordinator> self(this);
    if (m_captureManager.isCapturing()) {
        try {
            QCoro::Task<MeetingCaptureStopResult> stop = m_captureManager.stopCapture();
            co_await std::move(stop);
        } catch (const std::exception& error) {
            logLine(kCoordinatorTag, u"Failed to stop ScreenCaptureKit: "_s + describeMeetingError(error));
        }
        if (!self)
            co_return;
    } else {
        logLine(kCoordinatorTag, u"ScreenCaptureKit not capturing, cleaning up state"_s);
    }
    m_captureManager.onSystemAudioSamples = {};
    m_captureManager.onMicAudioSamples = {};
    m_captureManager.onCaptureReceiptCheckpoint = {};
    if (const std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = m_pipeline) {
        QCoro::Task<> drain = pipeline->stop(stopTransactionDeadline());
        co_await std::move(drain);
        if (!self)
            co_return;
    }
    persistLiveTranscript();
    m_pipeline.reset();
    m_livePreview.reset();
    clearActiveSession();
    publishStoppedState();
}

void MeetingCoordinator::clearActiveSession() {
    if (m_activeSessionJournal)
        m_store.removeActiveCaptureSession(m_activeSessionJournal->sessionID);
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
