// What the user sees around a running capture: the alert of a capture that
// could not start, the floating recording indicator and its refresh, and the
// hand-offs between the indicator and the live transcript panel.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/Log.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingWindows.h"

#include <QPointer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kIndicatorRefreshInterval(1000);

} // namespace

void MeetingCoordinator::logSystemRequirementNote() {
    // The other side of a call is the sound the desktop plays: it is read
    // from the monitor source of the default output, which the sound server
    // has to offer.
    logLine(kCoordinatorTag, u"Meeting recording requires a PulseAudio server (PipeWire's pulse service works) "
                             u"with a monitor source on the default output"_s);
}

void MeetingCoordinator::handleCaptureError(const AudioCaptureError& error) {
    logLine(kCoordinatorTag, u"Capture error: "_s + describeMeetingError(error));
    setRecording(false);
    setRecordingDuration(0);
    m_captureManager.onCaptureWarning = {};
    m_captureManager.onCaptureHealthWarningChanged = {};
    m_captureManager.onCaptureInterrupted = {};
    m_captureWarningMessage.reset();
    setRecordingApp(std::nullopt);
    m_detector.recordingDidStop();
    m_panels.showCaptureErrorAlert(error.userText(), error.kind() == AudioCaptureError::Kind::permissionDenied);
}

MeetingRecordingIndicatorContent MeetingCoordinator::recordingIndicatorContent() {
    QPointer<MeetingCoordinator> self(this);
    MeetingRecordingIndicatorContent content;
    content.app = m_recordingApp.value_or(MeetingApp::zoom);
    content.detection = sessionDetection();
    content.duration = m_recordingDuration;
    // Files that cannot be written outweigh any capture warning: the
    // meeting itself is at stake.
    content.warning = m_storageProblem ? m_storageProblem : m_captureWarningMessage;
    content.onAddMarker = [self] {
        if (self)
            self->addMarker();
    };
    content.onStop = [self] {
        if (self)
            self->stopMeeting(MeetingStopTrigger::userButton);
    };
    if (m_captureManager.systemAudioUnavailable()) {
        content.onDismiss = [self] {
            if (self)
                self->dismissMicrophoneOnlyWarning();
        };
    }
    content.captureManager = &m_captureManager;
    return content;
}

void MeetingCoordinator::showRecordingIndicator(bool forcedByWarning) {
    const bool userHidesIndicator = m_settings.hideRecordingIndicator();
    if (forcedByWarning) {
        if (userHidesIndicator)
            m_captureHealthForcedIndicator = true;
    } else if (userHidesIndicator) {
        // An automatic recording without the live panel would otherwise run
        // with nothing on screen that says so.
        if (!m_currentSessionAutoStarted || m_settings.showLiveTranscriptPanel())
            return;
    }
    m_panels.showRecordingIndicator(recordingIndicatorContent());
    m_recordingUpdateTimer.reset();
    QPointer<MeetingCoordinator> self(this);
    m_recordingUpdateTimer = m_timers.repeating(kIndicatorRefreshInterval, this, [self] {
        if (self)
            self->refreshRecordingIndicator();
    });
}

void MeetingCoordinator::refreshRecordingIndicator() {
    if (!m_isRecording || !m_panels.hasRecordingIndicator()) {
        // The timer source lets a handle go inside its own action.
        m_recordingUpdateTimer.reset();
        return;
    }
    m_panels.updateRecordingIndicator(recordingIndicatorContent());
}

void MeetingCoordinator::hideRecordingIndicator() {
    m_captureHealthForcedIndicator = false;
    const bool hasWindow = m_panels.hasRecordingIndicator();
    if (!hasWindow && !m_recordingUpdateTimer)
        return;
    logLine(kCoordinatorTag, u"Hiding recording indicator"_s);
    m_recordingUpdateTimer.reset();
    m_captureWarningMessage.reset();
    if (hasWindow)
        m_panels.closeRecordingIndicator();
}

void MeetingCoordinator::dismissMicrophoneOnlyWarning() {
    logLine(kCoordinatorTag, u"Mic-only warning indicator dismissed by user"_s);
    m_systemAudioWarningDismissedThisSession = true;
    hideRecordingIndicator();
}

void MeetingCoordinator::showTranscriptWindow(std::shared_ptr<MeetingTranscript> transcript) {
    QPointer<MeetingCoordinator> self(this);
    MeetingTranscriptPanelActions actions;
    actions.addMarker = [self] { return self && self->addMarker(); };
    actions.stop = [self] {
        if (self)
            self->stopMeeting(MeetingStopTrigger::userButton);
    };
    m_transcriptPanel.showTranscriptWindow(std::move(transcript), m_livePreview, std::move(actions));
    m_transcriptPanel.setPanelClosedHandler([self] {
        if (self)
            self->handleTranscriptPanelClosed();
    });
}

void MeetingCoordinator::publishTranscriptChange() {
    m_transcriptPanel.transcriptDidChange();
}

void MeetingCoordinator::handleTranscriptPanelClosed() {
    if (!m_isRecording)
        return;
    const bool forced = m_captureManager.healthWarning().has_value() ||
                        (m_captureManager.systemAudioUnavailable() && !m_systemAudioWarningDismissedThisSession);
    showRecordingIndicator(forced);
}

bool MeetingCoordinator::canReopenLiveTranscriptPanel() const {
    return m_isRecording && runningStopTransaction() == nullptr && m_activeTranscript &&
           !m_transcriptPanel.isPanelVisible();
}

void MeetingCoordinator::reopenLiveTranscriptPanel() {
    if (!canReopenLiveTranscriptPanel() || !m_activeTranscript)
        return;
    logLine(kCoordinatorTag,
            u"Reopening the live transcript panel (preview="_s + boolText(m_livePreview != nullptr) + u")"_s);
    showTranscriptWindow(m_activeTranscript);
    // Hiding clears the warning; the indicator that comes back when the
    // panel closes again must still show it.
    const std::optional<QString> warning = m_captureWarningMessage;
    hideRecordingIndicator();
    m_captureWarningMessage = warning;
}
