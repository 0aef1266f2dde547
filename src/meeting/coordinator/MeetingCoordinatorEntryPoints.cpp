#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/Log.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoredDates.h"
#include "platform/testhost/TestHost.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {


// The stops a person asked for; only these keep the app's next meeting
// from recording on its own.
bool isUserTrigger(MeetingStopTrigger trigger) {
    switch (trigger) {
    case MeetingStopTrigger::userButton:
    case MeetingStopTrigger::menuBar:
    case MeetingStopTrigger::shortcut:
    case MeetingStopTrigger::localAPI:
    case MeetingStopTrigger::shortcuts:
        return true;
    case MeetingStopTrigger::meetingAppExit:
    case MeetingStopTrigger::pollingAutoStop:
    case MeetingStopTrigger::captureInterruption:
    case MeetingStopTrigger::maxDuration:
    case MeetingStopTrigger::appQuit:
    case MeetingStopTrigger::other:
        return false;
    }
    return false;
}

// A meeting started by hand for no detected application: an `other`
// meeting with no application behind it. Detection knows nothing of it, so
// nothing detection reports is about it.
bool startedForNoDetectedApp(MeetingApp app, const std::optional<MeetingAppDetectionState>& detection) {
    return app == MeetingApp::other && detection && !detection->lastGenericBundleIdentifier;
}

// The key a user's stop of the app's meeting suppresses automatic recording
// under: the application detection saw the call in.
QString suppressionKey(MeetingApp app, const MeetingAppDetectionState& detection) {
    return meetingAppCaptureBundleIdentifier(app, detection);
}

} // namespace

QString MeetingCoordinator::loggableName(MeetingApp app) const {
    return meetingAppLoggableName(app, m_detector.appDetectionState());
}

const MeetingAppDetectionState& MeetingCoordinator::sessionDetection() const {
    return m_sessionDetection ? *m_sessionDetection : m_detector.appDetectionState();
}

QString MeetingCoordinator::recordingAppDisplayName() const {
    return m_recordingApp ? meetingAppDisplayName(*m_recordingApp, sessionDetection()) : QString();
}

const MeetingAppDetectionState& MeetingCoordinator::detectionOfMeeting(MeetingApp app) const {
    if (m_recordingApp == app && m_sessionDetection)
        return *m_sessionDetection;
    if (m_startingMeetingApp == app && m_startingDetection)
        return *m_startingDetection;
    return m_detector.appDetectionState();
}

void MeetingCoordinator::installDetectorCallbacks() {
    QPointer<MeetingCoordinator> self(this);
    m_detector.onMeetingDetected = [self](MeetingApp app) {
        if (self)
            self->handleMeetingDetected(app);
    };
    m_detector.onMeetingEnded = [self](MeetingApp app, MeetingStopTrigger trigger) {
        if (self)
            self->handleMeetingEnded(app, trigger);
    };
}

void MeetingCoordinator::startMeeting(MeetingApp app, bool automatic) {
    SupportBreadcrumbs::recordLastRecordingTrigger(m_defaults, automatic ? u"meeting-automatic"_s : u"meeting-manual"_s,
                                                   m_clock.nowSeconds());
    m_currentSessionAutoStarted = automatic;
    // Taken now: the start may wait, and detection may meanwhile see
    // another application, which must not become this meeting's.
    startTask([app, detection = m_detector.appDetectionState()](MeetingCoordinator& coordinator) {
        return coordinator.runMeetingStart(app, detection);
    });
}

void MeetingCoordinator::stopMeeting(MeetingStopTrigger trigger) {
    if (!m_pendingStopTrigger)
        m_pendingStopTrigger = trigger;
    if (isUserTrigger(trigger)) {
        if (const std::optional<MeetingApp> app = m_recordingApp ? m_recordingApp : m_startingMeetingApp) {
            const MeetingAppDetectionState& detection = detectionOfMeeting(*app);
            m_autoRecordSuppressedApps.insert(suppressionKey(*app, detection));
            logLine(kCoordinatorTag, u"User stopped "_s + meetingAppLoggableName(*app, detection) +
                                         u" — auto-record suppressed for this meeting"_s);
        }
    }
    m_currentSessionAutoStarted = false;
    if (m_isStartingMeeting) {
        // A stop run now would end the session the start is still building,
        // and the capture it then starts would run with no one to stop it.
        // The start serves the stop as soon as it can.
        m_stopRequestedWhileStarting = true;
        logLine(kCoordinatorTag, u"Stop requested while capture was starting"_s);
        return;
    }
    startTask([](MeetingCoordinator& coordinator) { return coordinator.stopRecording(); });
}

void MeetingCoordinator::handleMeetingDetected(MeetingApp app) {
    logLine(kCoordinatorTag, u"Meeting detected: "_s + loggableName(app));
    if (isHostedByTestRunner()) {
        logSkippedUnderTestHost(u"meeting prompt / auto-record");
        return;
    }
    const bool anotherRecordingActive = m_isRecording || m_isStartingMeeting || (m_appState && m_appState->isRecording());
    const bool automatic = shouldAutoRecord(app);
    if (automatic && anotherRecordingActive) {
        logLine(kCoordinatorTag, u"Auto-record skipped — another recording is already active; prompting instead"_s);
    } else if (automatic) {
        logLine(kCoordinatorTag, u"Auto-record enabled — starting without prompt"_s);
        startMeeting(app, true);
        return;
    }
    QPointer<MeetingCoordinator> self(this);
    m_promptWindow.showPrompt(
        app,
        [self, app] {
            if (self)
                self->startMeeting(app, false);
        },
        [] {});
}

bool MeetingCoordinator::shouldAutoRecord(MeetingApp app) {
    if (m_settings.recordingMode() != MeetingRecordingMode::automatic)
        return false;
    // The call just detected, which may be another browser's than the
    // meeting that records or starts.
    if (m_autoRecordSuppressedApps.contains(suppressionKey(app, m_detector.appDetectionState()))) {
        logLine(kCoordinatorTag,
                u"Auto-record suppressed for "_s + loggableName(app) + u" — user stopped this meeting"_s);
        return false;
    }
    if (app != MeetingApp::other)
        return true;
    logLine(kCoordinatorTag,
            u"Auto-record on, but "_s + loggableName(app) + u" came from heuristic detection — prompting instead"_s);
    return false;
}

void MeetingCoordinator::handleMeetingEnded(MeetingApp app, MeetingStopTrigger trigger) {
    // Detection ends the meeting it monitors: its key is the session's,
    // taken before the detector forgets what it saw of the app.
    const QString key = suppressionKey(app, detectionOfMeeting(app));
    if (m_isRecording && m_recordingApp == app && startedForNoDetectedApp(app, m_sessionDetection)) {
        logLine(kCoordinatorTag, u"Meeting end ignored: the recording was started for no detected app"_s);
    } else if (m_isRecording && m_recordingApp == app) {
        logLine(kCoordinatorTag,
                u"Meeting ended, auto-stopping recording for "_s + meetingAppLoggableName(app, sessionDetection()));
        stopMeeting(trigger);
    } else if (m_isStartingMeeting && m_startingMeetingApp == app && startedForNoDetectedApp(app, m_startingDetection)) {
        logLine(kCoordinatorTag, u"Meeting end ignored: the starting meeting was asked for no detected app"_s);
    } else if (m_isStartingMeeting && m_startingMeetingApp == app) {
        m_stopRequestedWhileStarting = true;
        if (!m_pendingStopTrigger)
            m_pendingStopTrigger = trigger;
        logLine(kCoordinatorTag, u"Meeting ended while capture was starting"_s);
    }
    m_detector.clearPromptedSession(app);
    m_autoRecordSuppressedApps.remove(key);
}

bool MeetingCoordinator::addMarker() {
    if (!m_isRecording || !m_captureManager.isCapturing() || !m_activeTranscript || !m_activeMeetingFolderURL)
        return false;
    const double offset = m_captureManager.capturedDuration();
    const MeetingMarker marker = m_activeTranscript->addMarker(std::nullopt, offset, meetingDateAt(m_clock.nowSeconds()));
    try {
        m_store.saveManifest(*m_activeTranscript, *m_activeMeetingFolderURL);
    } catch (const std::exception& error) {
        m_activeTranscript->removeMarker(marker.id);
        publishTranscriptChange();
        logLine(kCoordinatorTag, u"Failed to persist marker: "_s + describeMeetingError(error));
        return false;
    }
    publishTranscriptChange();
    // The manifest holds the marker; the Markdown copy only follows it.
    if (m_saveTranscriptMarkdown &&
        !m_saveTranscriptMarkdown(*m_activeTranscript, *m_activeMeetingFolderURL, meetingDateAt(m_clock.nowSeconds())))
        logLine(kCoordinatorTag, u"Marker saved, but Markdown refresh failed"_s);
    logLine(kCoordinatorTag, u"Marker added at "_s + marker.formattedTimestamp());
    return true;
}
