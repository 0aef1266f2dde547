// The start of a meeting: the guards and waits, the session on disk, the
// live transcription, the capture, and either the recording state or the
// way back down with what the user is shown about it.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "audio/cues/SoundManager.h"
#include "core/Error.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "diagnostics/BuildProvenance.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingSegmentShifts.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/settings/SettingsStore.h"
#include "platform/volume/VolumeCapacity.h"
#include "recognition/catalog/ASRBackend.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/MeetingLivePreviewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr double kChunkIntervalSeconds = 30.0;
// A waiting start looks at the switch count about twenty times a second, so it goes on at most
// roughly this long after the last switch has ended.
constexpr auto kModelSwitchPoll = 50ms;

// The files a capture may have written, in the order a failed start looks
// for them: the first one found keeps the folder for recovery.
constexpr const char16_t* kCaptureTrackFiles[] = {u"system.m4a", u"system.wav", u"system-recovery.wav", u"mic.m4a",
                                                  u"mic.wav"};

// Chosen when the capture reports permissionDenied for system audio. The next warning covers the
// other failure kinds, and also a failure with no kind reported.
constexpr LocalizedText kSystemAudioPermissionWarning{
    "MeetingCoordinator", "meeting_system_audio_permission_title",
    "Warning when system audio failed and only the microphone is recorded",
    "System audio needs permission: recording the microphone only"};
constexpr LocalizedText kMicrophoneOnlyWarning{"MeetingCoordinator", "meeting_mic_only_warning",
                                               "Warning when system audio failed and only the microphone is recorded",
                                               "System audio unavailable: recording the microphone only"};
constexpr LocalizedText kMicrophoneSilentWarning{"MeetingCoordinator", "Meeting microphone looks silent",
                                                 "Meeting capture has no microphone audio"};
// Handed to the alert as the detail of a file creation error when startFailedForSpace answers
// true, in place of the failure's own text.
constexpr LocalizedText kStartDiskFullDetail{
    "MeetingCoordinator", "meeting_start_disk_full",
    "Why a meeting recording could not start: no room for its files",
    "The disk is full. Free some space and start the meeting recording again."};
// Less than this on the session folder's volume cannot hold a meeting's
// first seconds of audio: a start that failed there failed for want of room.
constexpr qint64 kSmallestMeetingStartBytes = 1024 * 1024;
constexpr LocalizedText kCaptureInterruptedWarning{"MeetingCoordinator",
                                                   "Meeting capture was interrupted — saving what was recorded",
                                                   "Meeting capture stream died warning"};

using Journal = MeetingSessionJournal;

// The record of a file that is still to be written. The microphone passes nullopt for both
// optional values: it has no recovery file and no source name. beginCapture later replaces the
// planned state with writing or unavailable.
Journal::TrackRecord plannedTrack(Journal::TrackRole role, const QString& file,
                                  const std::optional<QString>& recoveryFile,
                                  const std::optional<QString>& sourceDisplayName) {
    Journal::TrackRecord track;
    track.role = role;
    track.relativePath = file;
    track.recoveryRelativePath = recoveryFile;
    track.state = Journal::TrackState::planned;
    track.captureReceipt = MeetingTrackCaptureReceipt::planned(sourceDisplayName);
    return track;
}

// Used twice for one session: prepareSession names the folder with it, and beginCapture names the
// transcript again from the moment the capture came up. The two names can therefore differ by the
// seconds the start took.
QString meetingNameAt(const QString& displayName, const QDateTime& date) {
    return displayName + u" - "_s + date.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// The live preview runs over Parakeet only; a stored value that names no
// backend is taken for Parakeet, as the backend choice itself reads it.
bool backendAllowsLivePreview(const QString& rawBackend) {
    const std::optional<ASRBackend> backend = asrBackendFromRaw(rawBackend);
    return !backend || *backend == ASRBackend::parakeet;
}

// Tick, timeout and segment limits are in seconds, but the backlog cap counts samples, so its
// length depends on the sample rate: 960,000 samples are 60 seconds at 16 kHz and 20 seconds at 48
// kHz. The call timeout of 10 seconds spans five ticks of 2 seconds.
MeetingLivePreviewController::Configuration livePreviewConfiguration() {
    MeetingLivePreviewController::Configuration configuration;
    configuration.tickSeconds = 2.0;
    configuration.backlogCapSamples = 960'000;
    configuration.maxConsecutiveFailures = 3;
    configuration.callTimeoutSeconds = 10.0;
    configuration.microphoneSpeechEvidence = true;
    configuration.skipsSilentRounds = false;
    configuration.keepsTextAtStop = true;
    configuration.maxSegmentSeconds = 14.0;
    return configuration;
}

// A meeting in a browser tab is captured from the browser's audio.
MeetingAudioHostKind audioHostKind(MeetingApp app, const MeetingAppDetectionState& detection) {
    // Zoom, Teams and Google Meet are decided by the app alone. Only "other" goes on to ask the
    // detection.
    switch (app) {
    case MeetingApp::zoom:
    case MeetingApp::teams:
        return MeetingAudioHostKind::app;
    case MeetingApp::googleMeet:
        return MeetingAudioHostKind::browser;
    case MeetingApp::other:
        break;
    }
    if (detection.genericIsVideoSite)
        return MeetingAudioHostKind::browser;
    // Google Meet's bundle identifiers serve here as the list of browsers. A generic app found in
    // that list is captured as a browser even when it is not on a video site; a missing identifier
    // gives the app kind.
    const std::optional<QString>& generic = detection.lastGenericBundleIdentifier;
    return generic && meetingAppBundleIdentifiers(MeetingApp::googleMeet).contains(*generic)
               ? MeetingAudioHostKind::browser
               : MeetingAudioHostKind::app;
}

// The session folder that the store could not make.
class SessionFolderError final : public Error {
public:
    // Travels inside the CaptureError that prepareSession throws, where captureErrorCause finds it
    // and brings it out for the alert.
    SessionFolderError()
        : Error(u"meeting_session_folder_failed"_s, u"Unable to create the meeting session folder"_s,
                u"meeting_session_folder_failed"_s) {}
    QString errorDomain() const override { return u"MeetingCoordinator"_s; }
    qint64 domainCode() const override { return -20; }
};

// What the alert names after "Failed to create audio file: ": a file error
// of the start by the error it wraps, so that the prefix is not said twice,
// any other failure by itself.
std::exception_ptr captureErrorCause(const std::exception_ptr& failure) {
    // Unwraps one level at most and otherwise returns the very pointer it was given.
    // handleCaptureStartFailure depends on that when it compares the result with the failure.
    std::exception_ptr cause = failure;
    visitError(failure, [&cause](const std::exception& error) {
        const auto* capture = dynamic_cast<const CaptureError*>(&error);
        if (capture && capture->kind() == CaptureError::Kind::audioFileCreationFailed && capture->underlyingError())
            cause = capture->underlyingError();
    });
    return cause;
}

} // namespace

// --- A: guards and waits ---------------------------------------------------------------

QCoro::Task<> MeetingCoordinator::runMeetingStart(MeetingApp app, MeetingAppDetectionState detection) {
    // A refused call returns before it touches the fields of the start under way. An accepted one
    // passes two waits, first for model switches and then for an earlier stop, and only then
    // creates a session.
    if (m_isStartingMeeting) {
        logLine(kCoordinatorTag, u"Start already in progress, ignoring"_s);
        co_return;
    }
    m_isStartingMeeting = true;
    publishMeetingLifecycle();
    m_startStopActivity->beginStart();
    m_startingMeetingApp = app;
    m_startingDetection = std::move(detection);
    m_stopRequestedWhileStarting = false;
    m_pendingStopTrigger.reset();
    QPointer<MeetingCoordinator> self(this);

    // An answer of true means the start is over, by a stop or by a cancellation. The capture part
    // is then skipped, but the resets at the end still run as long as the coordinator exists.
    QCoro::Task<bool> switchWait = waitForModelSwitch();
    const bool endedWhileSwitching = co_await std::move(switchWait);
    if (!self)
        co_return;

    if (!endedWhileSwitching) {
        if (m_stopTransaction && m_stopTransaction->isRunning()) {
            // The earlier meeting's stop still owns the coordinator's session
            // fields; a new session prepared now would be cleared by its end.
            logLine(kCoordinatorTag, u"Waiting for previous meeting teardown before starting"_s);
            // A share of its own lets the transaction outlast any change to m_stopTransaction
            // during the wait.
            const std::shared_ptr<MeetingStopTransaction> earlier = m_stopTransaction;
            QCoro::Task<> teardown = MeetingStopTransaction::run(earlier, {}, m_clock, m_sleepHold);
            co_await std::move(teardown);
            if (!self)
                co_return;
        }
        // Needed although waitForModelSwitch reads the same flag: a stop that arrives during its
        // last sleep, just as the switch ends, leaves that loop with false, and one that arrives
        // during the teardown is not seen there at all.
        if (m_stopRequestedWhileStarting) {
            logLine(kCoordinatorTag, u"Meeting ended before capture setup began"_s);
        } else if (m_isRecording) {
            logLine(kCoordinatorTag, u"Already recording"_s);
        } else {
            // The session takes over the detection only now, when a recording is really being
            // started, and before sessionDetection() is asked for the log, the detector and the
            // capture. A start that ended at an earlier check leaves the session's detection as it
            // was.
            m_sessionDetection = m_startingDetection;
            logLine(kCoordinatorTag, u"Starting recording for "_s + meetingAppLoggableName(app, sessionDetection()));
            setRecordingApp(app);
            m_detector.recordingDidStart(app, sessionDetection());
            QCoro::Task<> capture = beginCapture(app);
            co_await std::move(capture);
            if (!self)
                co_return;
        }
    }
    // The lifecycle is published last, after the fields are reset, so whoever reads the
    // coordinator in response finds no start under way.
    m_isStartingMeeting = false;
    m_startingMeetingApp.reset();
    m_startingDetection.reset();
    m_stopRequestedWhileStarting = false;
    m_startStopActivity->endStart();
    publishMeetingLifecycle();
}

// Answers whether the start should be given up: false when no switch is pending or the last one
// has ended, true when a stop or a cancellation came first. Without a pending switch it returns
// before any sleep.
QCoro::Task<bool> MeetingCoordinator::waitForModelSwitch() {
    // The app-wide state answers 0 once it has gone, which ends the wait.
    const auto switchesUnderWay = [this] { return m_appState && m_appState->pendingModelSwitchCount() > 0; };
    if (!switchesUnderWay())
        co_return false;
    logLine(kCoordinatorTag, u"Waiting for in-flight ASR model switch before starting"_s);
    QPointer<MeetingCoordinator> self(this);
    // A std::stop_token shares ownership of its stop state, so this local copy can still be asked
    // after the coordinator and its stop source have gone.
    const std::stop_token cancelled = m_startCancellation.get_token();
    // The condition reads through this. The check after the sleep leaves the function before the
    // loop could come back here without a coordinator.
    while (switchesUnderWay()) {
        // Looked at before each sleep, so a stop ends the wait after about one poll and not when
        // the switch finishes.
        if (m_stopRequestedWhileStarting) {
            logLine(kCoordinatorTag, u"Meeting ended while waiting for ASR model switch"_s);
            co_return true;
        }
        QCoro::Task<> poll = sleepOnTimer(m_timers, kModelSwitchPoll, cancelled);
        co_await std::move(poll);
        // Read before anything of the coordinator: a cancelled wait may
        // resume after it has gone.
        if (cancelled.stop_requested() || !self) {
            logLine(kCoordinatorTag, u"Start cancelled while waiting for ASR model switch"_s);
            co_return true;
        }
    }
    co_return false;
}

// --- B: session, capture and outcome ---------------------------------------------------

QCoro::Task<> MeetingCoordinator::beginCapture(MeetingApp app) {
    // A copy, because the same detection is still needed after the waits below, when the
    // coordinator's own may have changed.
    const MeetingAppDetectionState detection = sessionDetection();
    logLine(kCoordinatorTag, u"Starting ScreenCaptureKit capture for "_s + meetingAppLoggableName(app, detection));
    // What an earlier session left behind, namely the dismissal, the failure kind and the regrant
    // panel, is cleared before this one can set it anew.
    m_systemAudioWarningDismissedThisSession = false;
    m_sessionSystemAudioFailure.reset();
    closeScreenCaptureRegrantPanel();
    // Separate from the host kind: Google Meet gives a browser with the microphone, "other" on a
    // video site a browser without it, and "other" in a known browser but on no video site a
    // browser with it.
    const bool includeMicrophone = !(app == MeetingApp::other && detection.genericIsVideoSite);
    const MeetingAudioHostKind hostKind = audioHostKind(app, detection);
    // Each wait below may outlive the coordinator; nothing of it is touched
    // after one unless it still exists.
    QPointer<MeetingCoordinator> self(this);
    // Carries the failure out of the handler, since a catch block may not contain co_await.
    std::exception_ptr failure;
    // Declared outside the try block because the track URLs are set from it once the capture is
    // running.
    MeetingTrackDestinations destinations;
    try {
        destinations = prepareSession(app, includeMicrophone);
        QCoro::Task<> live = prepareLiveTranscription(includeMicrophone);
        co_await std::move(live);
        if (!self)
            co_return;
        // In place before the capture starts, so that a warning or a checkpoint raised while it
        // comes up has a receiver. The health and interruption handlers drop what reaches them
        // until m_isRecording is set.
        installCaptureHooks();
        QCoro::Task<> start = m_captureManager.startCapture(meetingAppCaptureBundleIdentifier(app, detection),
                                                            includeMicrophone, hostKind, destinations);
        co_await std::move(start);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing of the coordinator is used after this wait, so its existence is not checked
        // again.
        QCoro::Task<> handled = handleCaptureStartFailure(app, failure);
        co_await std::move(handled);
        co_return;
    }
    // The last look at the flag: a stop seen here leaves no recording behind. No co_await follows
    // in this method, so it does not suspend between this check and the recording state.
    if (m_stopRequestedWhileStarting) {
        logLine(kCoordinatorTag, u"Capture started after meeting ended — stopping it; nothing was recorded"_s);
        QCoro::Task<> callOff = callOffStartedCapture();
        co_await std::move(callOff);
        co_return;
    }

    if (m_pipeline)
        m_pipeline->start();
    if (m_livePreview)
        m_livePreview->start(true);
    // The lead is counted in samples and goes together with the pipeline's rate, which turns it
    // into time: 8,000 samples at a rate of 16,000 would be half a second.
    if (m_pipeline)
        journalTimelineLead(makeTimelineLead(m_pipeline->archiveLeadSamples(), m_pipeline->sampleRate()));

    // Each track is asked about once, and the transcript, the journal, the warning and the
    // indicator all go by that one answer.
    const bool systemUnavailable = m_captureManager.systemAudioUnavailable();
    const bool microphoneUnavailable = m_captureManager.microphoneUnavailable();
    if (m_activeTranscript && m_activeMeetingFolderURL) {
        // The session's clock starts with the capture, not with the folder.
        const QDateTime now = meetingDateAt(m_clock.nowSeconds());
        m_activeTranscript->startDate = now;
        m_activeTranscript->meetingName = meetingNameAt(meetingAppDisplayName(app, detection), now);
        // With system audio missing, the microphone file moves to the first place and the second
        // stays empty. Otherwise the system file comes first, and the second is empty if the
        // microphone failed or was never asked for.
        if (systemUnavailable)
            // The microphone file stands in as the only track.
            m_activeTranscript->setTrackURLs(destinations.microphoneAudioURL, std::nullopt, true);
        else
            m_activeTranscript->setTrackURLs(destinations.systemAudioURL,
                                             microphoneUnavailable ? std::nullopt : destinations.microphoneAudioURL,
                                             true);
        // The capture is already running at this point, so a manifest that cannot be written is
        // logged and the start goes on.
        try {
            m_store.saveManifest(*m_activeTranscript, *m_activeMeetingFolderURL);
        } catch (const std::exception& error) {
            logLine(kCoordinatorTag, u"Failed to persist capture start metadata: "_s + describeMeetingError(error));
        }
        m_activeTranscript->isRecording = true;
        publishTranscriptChange();
    }
    // Set only once the capture is up, so a failed or called-off start leaves the previous note ID
    // in place.
    if (m_activeSessionJournal)
        m_lastRecordedNoteID = m_activeSessionJournal->messageID;
    // From here on the health and interruption handlers act on what the capture reports.
    setRecording(true);
    if (soundEffectsEnabled())
        playMeetingStartCue();
    // Moves the tracks out of the planned state. microphoneTrack is empty when the meeting was
    // started without a microphone, so it is tested first.
    persistSessionJournal([systemUnavailable, microphoneUnavailable](Journal& journal) {
        journal.lifecycle = Journal::Lifecycle::recording;
        journal.transcriptionState = Journal::TranscriptionState::live;
        journal.systemTrack.state = systemUnavailable ? Journal::TrackState::unavailable : Journal::TrackState::writing;
        if (journal.microphoneTrack)
            journal.microphoneTrack->state =
                microphoneUnavailable ? Journal::TrackState::unavailable : Journal::TrackState::writing;
    });

    if (systemUnavailable) {
        // An empty kind compares unequal to permissionDenied and is kept as captureFailed, so a
        // session without system audio has a failure kind in every case.
        const std::optional<MeetingSystemAudioFailureKind> kind = m_captureManager.systemAudioFailureKind();
        const bool denied = kind == MeetingSystemAudioFailureKind::permissionDenied;
        m_captureWarningMessage = denied ? kSystemAudioPermissionWarning.text() : kMicrophoneOnlyWarning.text();
        m_sessionSystemAudioFailure =
            denied ? MeetingSystemAudioFailureKind::permissionDenied : MeetingSystemAudioFailureKind::captureFailed;
    } else if (microphoneUnavailable) {
        // Shown only while system audio works; if both tracks are unavailable, the system audio
        // warning takes precedence.
        m_captureWarningMessage = kMicrophoneSilentWarning.text();
    }
    logLine(kCoordinatorTag, u"✅ ScreenCaptureKit capture started successfully"_s);

    if (m_settings.showLiveTranscriptPanel() && m_activeTranscript)
        showTranscriptWindow(m_activeTranscript);
    else
        m_transcriptPanel.clearPanelClosedHandler();
    // The indicator stands in for a panel that is not visible. Its argument is true only when
    // system audio is missing and the warning has not been dismissed in this session.
    if (!m_transcriptPanel.isPanelVisible())
        showRecordingIndicator(!m_systemAudioWarningDismissedThisSession && systemUnavailable);
    observeCaptureDuration();
}

// --- C: a start that failed ------------------------------------------------------------

QCoro::Task<> MeetingCoordinator::handleCaptureStartFailure(MeetingApp app, std::exception_ptr failure) {
    // Sorts a failure into four outcomes: app not found, permission denied, disk full, and
    // everything else. Each one abandons the session first and turns to the user afterwards, once
    // the coordinator is known to have survived the teardown.
    QPointer<MeetingCoordinator> self(this);
    std::optional<CaptureError::Kind> kind;
    QString detail;
    QString logText = u"unknown error"_s;
    // Kind, detail and log text are copied out of the exception here because they are needed after
    // the waits. For an error that is no CaptureError the kind stays empty, equals none of the
    // kinds tested below, and so ends up in the general part.
    visitError(failure, [&](const std::exception& error) {
        logText = describeMeetingError(error);
        if (const auto* capture = dynamic_cast<const CaptureError*>(&error)) {
            kind = capture->kind();
            detail = capture->detail();
        }
    });

    if (kind == CaptureError::Kind::appNotFound) {
        QCoro::Task<> abandon = abandonFailedStart(u"Target app was unavailable: "_s + detail);
        co_await std::move(abandon);
        if (!self)
            co_return;
        logLine(kCoordinatorTag, u"App not found for ScreenCaptureKit: "_s + detail);
        // The capture's own error is translated to the AudioCaptureError kind that
        // handleCaptureError takes, with the detail carried over.
        handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::processNotFound, detail));
        co_return;
    }
    if (kind == CaptureError::Kind::permissionDenied) {
        QCoro::Task<> abandon = abandonFailedStart(u"Screen Recording permission denied"_s);
        co_await std::move(abandon);
        if (!self)
            co_return;
        logLine(kCoordinatorTag, u"ScreenCaptureKit permission denied"_s);
        // Comes after the abandon because it waits in its turn and may open the permission panel;
        // the failed session is gone by then.
        QCoro::Task<> denied = handleScreenRecordingDenied(app);
        co_await std::move(denied);
        co_return;
    }

    // Read before the abandon takes the session folder away. A full disk
    // fails both tracks, which would otherwise read as no capture source.
    const bool outOfSpace = startFailedForSpace(failure);
    // Two texts are in use: this description goes into the journal with the abandon, while logText
    // is for the log.
    const QString description = errorUserDescription(failure, u"Capture failed to start"_s);
    QCoro::Task<> abandon = abandonFailedStart(description);
    co_await std::move(abandon);
    if (!self)
        co_return;
    logLine(kCoordinatorTag, u"ScreenCaptureKit capture failed: "_s + logText);
    // A full disk decides the message whatever the error's kind was, so it is tested before the
    // cause is looked for.
    if (outOfSpace) {
        logLine(kCoordinatorTag, u"The meeting could not start: the disk is full"_s);
        handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::audioFileCreationFailed,
                                             kStartDiskFullDetail.text()));
        co_return;
    }
    // For a folder that could not be made, the cause is the wrapped SessionFolderError and differs
    // from the failure, so the last branch reports it. Equal pointers mean that nothing was
    // unwrapped.
    const std::exception_ptr cause = captureErrorCause(failure);
    if (cause == failure && kind == CaptureError::Kind::audioFileCreationFailed)
        // A file error that wraps none: its own detail is the cause's text.
        handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::audioFileCreationFailed, detail));
    else
        handleCaptureError(AudioCaptureError::audioFileCreationFailed(cause));
}

// Works in two steps: the chain of wrapped errors is searched first, and only if none of them
// tells of a full disk is the folder's volume asked. It must run while the session folder is still
// the active one.
bool MeetingCoordinator::startFailedForSpace(const std::exception_ptr& failure) const {
    bool outOfSpace = false;
    std::exception_ptr next = failure;
    // The store's and the writers' errors, however deeply wrapped.
    for (int depth = 0; next && depth < 8 && !outOfSpace; ++depth) {
        // Empty at the start of each round, so an error that wraps nothing, or is no Error at all,
        // ends the walk. With depth running from 0 to 7 at most eight errors are examined, which
        // also bounds a chain that leads back to itself.
        std::exception_ptr inner;
        visitError(next, [&](const std::exception& error) {
            outOfSpace = isOutOfSpace(error);
            if (const auto* component = dynamic_cast<const Error*>(&error))
                inner = component->underlyingError();
        });
        next = inner;
    }
    // Without a session folder there is no volume to ask, and the answer rests on the errors
    // alone.
    if (outOfSpace || !m_activeMeetingFolderURL)
        return outOfSpace;
    try {
        // An unknown amount counts as enough room. The limit itself does too: 1,048,575 free bytes
        // give true, 1,048,576 give false.
        const std::optional<qint64> available = m_volumeCapacity.availableBytes(*m_activeMeetingFolderURL);
        return available && *available < kSmallestMeetingStartBytes;
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Free space of the meeting folder unknown: "_s + describeMeetingError(error));
        return false;
    }
}

QCoro::Task<> MeetingCoordinator::handleScreenRecordingDenied(MeetingApp app) {
    // Recorded before the wait below, so the cached answer already says denied while the access
    // state is being resolved.
    ScreenRecordingPermissionCache::shared().store(false, m_clock.nowSeconds());
    QPointer<MeetingCoordinator> self(this);
    // Stands when there is no resolver. A granted state matches neither branch below, so the flow
    // goes straight to the settings and the permission panel, with no reset and no new request.
    ScreenRecordingAccess access{ScreenRecordingAccessState::granted, false, false};
    if (m_screenRecordingAccess) {
        QCoro::Task<ScreenRecordingAccess> resolving =
            m_screenRecordingAccess->resolveScreenRecordingAccessState(u"meeting_start_denied"_s);
        access = co_await std::move(resolving);
        if (!self)
            co_return;
    }
    if (access.state == ScreenRecordingAccessState::needsRestart) {
        logLine(kCoordinatorTag, u"Meeting start: Screen Recording granted but needs a restart — offering restart"_s);
        logLine(kCoordinatorTag, u"Cancelling Screen Recording permission request"_s);
        // Only a restart helps in this state, so the permission panel and the remembered app are
        // dropped, and the recording app and the detector are released before the alert is shown.
        dismissPermissionPanelWindow();
        m_pendingScreenCaptureApp.reset();
        setRecordingApp(std::nullopt);
        m_detector.recordingDidStop();
        showPermissionRequiredAlert(true, true);
        co_return;
    }
    const bool preflight = screenCapturePreflight();
    // All three conditions must hold. A preflight that succeeds or a persisted restart speaks
    // against a plain missing permission, and then nothing is reset or requested.
    if (access.state == ScreenRecordingAccessState::notGranted && !preflight && !access.restartPersisted) {
        // Linux keeps no privacy database and shows no system prompt: the
        // reset and the request log that they do not apply.
        resetPrivacyPermission(u"ScreenCapture"_s, ApplicationBundleInfo{});
        if (m_screenCaptureAccess)
            m_screenCaptureAccess->request();
    }
    openScreenRecordingSettings();
    // Remembered before the panel and the polling begin, so the app is already known when either
    // of them is running.
    m_pendingScreenCaptureApp = app;
    showScreenRecordingPermissionPanel();
    startPermissionPolling();
}

// --- Session preparation ---------------------------------------------------------------

MeetingTrackDestinations MeetingCoordinator::prepareSession(MeetingApp app, bool includeMicrophone) {
    // One reading of the clock dates the folder, the transcript and the journal alike. Everything
    // stays in locals until the first files are written, so a throw before that leaves the
    // coordinator's session fields untouched.
    const QDateTime now = meetingDateAt(m_clock.nowSeconds());
    const QUuid sessionID = QUuid::createUuid();
    const MeetingAppDetectionState& detection = sessionDetection();
    const QString name = meetingAppDisplayName(app, detection);
    const QString meetingName = meetingNameAt(name, now);
    const std::optional<QString> folder = m_store.createSessionFolder(meetingName, now, sessionID);
    // Carries the reason twice: as the detail text, and as a wrapped error that captureErrorCause
    // can take out for the alert.
    if (!folder)
        throw CaptureError(CaptureError::Kind::audioFileCreationFailed,
                           u"Unable to create the meeting session folder"_s,
                           std::make_exception_ptr(SessionFolderError()));

    auto transcript = std::make_shared<MeetingTranscript>();
    transcript->sessionID = sessionID;
    transcript->meetingName = meetingName;
    transcript->appName = name;
    // Detection's video flag says where the meeting is, whatever the app.
    if (detection.genericIsVideoSite)
        transcript->sourceURL = detection.otherAppName;
    transcript->startDate = now;

    Journal journal;
    journal.sessionID = sessionID;
    journal.messageID = QUuid::createUuid();
    journal.createdAt = now;
    journal.updatedAt = now;
    journal.appVersion = m_appVersion;
    journal.appBuild = m_appBuild;
    // Without a provenance source, or without a receipt in the bundle, the three source fields
    // keep their defaults.
    if (const std::optional<BuildProvenanceReceipt> receipt =
            m_buildProvenance ? m_buildProvenance->loadBundleReceipt() : std::nullopt) {
        journal.sourceCommit = receipt->sourceCommit;
        journal.sourceTree = receipt->sourceTree;
        journal.trackedSourceDirty = receipt->trackedSourceDirty;
    }
    journal.operatingSystemVersion = QSysInfo::prettyProductName();
    journal.appName = name;
    // A meeting heard through no particular application has no identifier
    // to store, rather than an empty one.
    if (QString identifier = meetingAppCaptureBundleIdentifier(app, detection); !identifier.isEmpty())
        journal.bundleIdentifier = std::move(identifier);
    // The file names also stand in the destinations below and in kCaptureTrackFiles. A name
    // changed here and in the destinations but not in that list would let abandonFailedStart
    // overlook the recorded file and remove the folder with it.
    journal.systemTrack = plannedTrack(Journal::TrackRole::system, u"system.m4a"_s, u"system-recovery.wav"_s, name);
    if (includeMicrophone)
        journal.microphoneTrack =
            plannedTrack(Journal::TrackRole::microphone, u"mic.wav"_s, std::nullopt, std::nullopt);

    try {
        const std::int64_t generation = m_store.nextPathGeneration(*folder);
        m_store.performIfCurrentPathGeneration(journal, *folder, generation);
        m_store.saveManifest(*transcript, *folder);
    } catch (...) {
        // A session whose first files could not be written is not adopted,
        // and leaves nothing on disk for the recovery to puzzle over.
        QDir(*folder).removeRecursively();
        // Passes the original error on to beginCapture's handler. As the folder was not adopted,
        // abandonFailedStart does not look for files in it.
        throw;
    }

    // The session is adopted as a whole: from here a failed or called-off start can find its
    // folder, and a new stop transaction with this session's ID takes the place of the earlier
    // one.
    m_activeMeetingFolderURL = *folder;
    m_activeTranscript = std::move(transcript);
    m_activeSessionJournal = std::move(journal);
    m_stopTransaction = std::make_shared<MeetingStopTransaction>(sessionID);
    m_store.insertActiveCaptureSession(sessionID);

    const QDir dir(*folder);
    MeetingTrackDestinations destinations;
    destinations.systemAudioURL = dir.filePath(u"system.m4a"_s);
    if (includeMicrophone)
        destinations.microphoneAudioURL = dir.filePath(u"mic.wav"_s);
    return destinations;
}

// Ties a new pipeline, and a preview where one is allowed, to the session that prepareSession has
// just adopted. It must run after that method, as the transcript and the folder are copied into
// the callbacks, and before the capture starts, as it installs the sample hooks.
QCoro::Task<> MeetingCoordinator::prepareLiveTranscription(bool includeMicrophone) {
    m_liveTranscriptSaveTask.reset();
    m_liveTranscriptSaveIsDirty = false;
    m_liveTranscriptSaveFailed = false;
    const std::shared_ptr<MeetingTranscriptionPipeline> pipeline = m_pipelines.make(kChunkIntervalSeconds);
    QPointer<MeetingCoordinator> self(this);

    // A preview left from an earlier session is stopped before it is let go, even if no new one is
    // made below.
    if (m_livePreview) {
        m_livePreview->stop(u"replaced"_s);
        m_livePreview.reset();
    }
    // A preview needs an available app state, a backend that allows it and no setting that
    // disables it. If one is lacking, m_livePreview stays empty, and the code that uses it tests
    // for that.
    if (m_appState && m_appState->isAvailable() && backendAllowsLivePreview(m_appState->activeBackend()) &&
        !m_defaults.boolValue(u"meetingLivePreviewDisabled"_s, false)) {
        m_livePreview = m_livePreviews.make(
            includeMicrophone, livePreviewConfiguration(), [self] { return self && self->isRecording(); },
            [self] { return self && self->isLiveTranscriptPanelVisible(); });
    }

    // Held weakly, so the callbacks do not keep a finished session's transcript alive. It also
    // lets isCurrentSession check which session a late result belongs to.
    const std::weak_ptr<MeetingTranscript> transcript = m_activeTranscript;
    const QString folder = m_activeMeetingFolderURL.value_or(QString());
    m_previewSegmentIDs.clear();
    if (m_livePreview) {
        m_livePreview->onCommittedText = [self, transcript](const MeetingLivePreviewController::CommittedText& text) {
            if (self && self->isCurrentSession(transcript))
                self->keepPreviewText(text.stream, text.text, text.start, text.end);
        };
    }
    // Unlike the callbacks for windows and preview text, this one does not ask isCurrentSession.
    // It hands over its own transcript and folder and returns the handler's answer, or false once
    // the coordinator is gone.
    pipeline->onSegmentTranscribed = [self, transcript, folder](const ChunkedTranscriptResult& result) {
        return self && self->handleTranscribedSegment(transcript, folder, result);
    };
    pipeline->onWindowProcessed = [self, transcript](const ChunkedTranscriptionWindowResult& result) {
        if (self && self->isCurrentSession(transcript))
            self->recordProcessedWindow(result);
    };
    pipeline->onWindowsProcessed = [self, transcript](const QList<ChunkedTranscriptionWindowResult>& results) {
        if (self && self->isCurrentSession(transcript))
            self->recordProcessedWindows(results);
    };
    // The capture's delivery threads call these: they read nothing of the
    // coordinator, reach the pipeline only while it lives, and keep the
    // preview's tap, which is safe from any thread, for as long as they are
    // installed.
    const std::weak_ptr<MeetingTranscriptionPipeline> weakPipeline = pipeline;
    // Fetched here once, so the hooks need not reach for m_livePreview from a delivery thread. It
    // is null when there is no preview, and the hooks then feed the pipeline alone.
    const std::shared_ptr<MeetingLivePreviewTap> tap = m_livePreview ? m_livePreview->tap() : nullptr;
    m_captureManager.onSystemAudioSamples = [weakPipeline, tap](const std::vector<float>& samples) {
        if (const std::shared_ptr<MeetingTranscriptionPipeline> live = weakPipeline.lock())
            live->appendSamples(MeetingAudioStream::system, samples);
        if (tap)
            tap->append(samples, MeetingAudioStream::system);
    };
    m_captureManager.onMicAudioSamples = [weakPipeline, tap](const std::vector<float>& samples) {
        if (const std::shared_ptr<MeetingTranscriptionPipeline> live = weakPipeline.lock())
            live->appendSamples(MeetingAudioStream::microphone, samples);
        if (tap)
            tap->append(samples, MeetingAudioStream::microphone);
    };
    // Stored before the wait, so that releaseStartedSession can stop the pipeline if preparing the
    // analyzers throws.
    m_pipeline = pipeline;
    QCoro::Task<> analyzers = pipeline->prepareAppleSpeechAnalyzers(includeMicrophone);
    co_await std::move(analyzers);
}

// --- Failed start teardown -------------------------------------------------------------

QCoro::Task<bool> MeetingCoordinator::releaseStartedSession() {
    // Shared by the failed and the called-off start. The hooks are emptied first so that no
    // further samples or warnings come in, then the preview and the pipeline are stopped. An
    // answer of false means the coordinator has gone, and the caller must not touch a member after
    // it.
    m_captureManager.onSystemAudioSamples = {};
    m_captureManager.onMicAudioSamples = {};
    m_captureManager.onCaptureWarning = {};
    m_captureManager.onCaptureHealthWarningChanged = {};
    m_captureManager.onCaptureInterrupted = {};
    m_captureManager.onCaptureReceiptCheckpoint = {};
    if (m_livePreview) {
        m_livePreview->stop(u"start failed"_s);
        m_livePreview.reset();
    }
    QPointer<MeetingCoordinator> self(this);
    // The local share keeps the pipeline alive while its stop is awaited, whatever happens to
    // m_pipeline in between.
    if (const std::shared_ptr<MeetingTranscriptionPipeline> pipeline = m_pipeline) {
        QCoro::Task<> stop = pipeline->stop(std::nullopt);
        co_await std::move(stop);
        if (!self)
            co_return false;
    }
    // Saved after the pipeline has stopped, so that segments it delivered while stopping are
    // included.
    persistLiveTranscript();
    m_pipeline.reset();
    co_return true;
}

QCoro::Task<> MeetingCoordinator::abandonFailedStart(const QString& reason) {
    QCoro::Task<bool> release = releaseStartedSession();
    if (!co_await std::move(release))
        co_return;
    // No folder means that prepareSession failed before it adopted the session, so there are no
    // files to decide about.
    if (!m_activeMeetingFolderURL) {
        clearActiveSession();
        co_return;
    }

    const QDir folder(*m_activeMeetingFolderURL);
    // One existing file is enough, and its size is not looked at: a folder with only mic.wav is
    // kept, one holding just the journal and the manifest is removed.
    const bool captureWroteATrack =
        std::any_of(std::begin(kCaptureTrackFiles), std::end(kCaptureTrackFiles), [&folder](const char16_t* file) {
            return QFileInfo::exists(folder.filePath(QString::fromUtf16(file)));
        });
    if (captureWroteATrack)
        // What the capture wrote is the user's audio: the recovery at the
        // next launch finds the session through this journal.
        journalStartFailed(reason);
    else
        QDir(folder).removeRecursively();
    // Comes last, because the folder and the journal used above belong to the active session.
    clearActiveSession();
}

// Takes down a capture that came up after the meeting had ended: the capture is stopped first,
// then the hooks, preview and pipeline are released, and the folder goes last. Unlike
// abandonFailedStart it does not look for recorded tracks.
QCoro::Task<> MeetingCoordinator::callOffStartedCapture() {
    QPointer<MeetingCoordinator> self(this);
    std::shared_ptr<MeetingMicrophoneWriterCompletion> openWriter;
    try {
        QCoro::Task<MeetingCaptureStopResult> stop = m_captureManager.stopCapture();
        // Only the microphone writer that may still be closing is of interest in the result. If
        // the stop throws, openWriter stays null and the teardown goes on.
        openWriter = (co_await std::move(stop)).pendingMicrophoneWriterClose;
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Failed to stop ScreenCaptureKit: "_s + describeMeetingError(error));
    }
    if (!self)
        co_return;
    QCoro::Task<bool> release = releaseStartedSession();
    if (!co_await std::move(release))
        co_return;
    // The session held nothing but the start's own moments: a folder left
    // for the recovery would come back as a note of a meeting that never
    // recorded.
    if (m_activeMeetingFolderURL)
        removeCalledOffSessionFolder(*m_activeMeetingFolderURL,
                                     m_activeSessionJournal ? m_activeSessionJournal->sessionID : QUuid(), openWriter);
    // The folder and the session ID were read from the active session just above, so it can only
    // be cleared now.
    clearActiveSession();
    setRecordingApp(std::nullopt);
    m_detector.recordingDidStop();
}

void MeetingCoordinator::removeCalledOffSessionFolder(const QString& folder, const QUuid& sessionID,
                                                      const std::shared_ptr<MeetingMicrophoneWriterCompletion>& writer) {
    // With no writer, or one already closed, nothing else is waited for and the folder goes at
    // once.
    if (!writer || writer->isClosed()) {
        QDir(folder).removeRecursively();
        return;
    }
    // A microphone writer still open writes into the folder until it
    // closes; the folder goes then, and no recovery takes it meanwhile.
    m_store.insertWriterPendingSession(sessionID);
    QPointer<MeetingCoordinator> self(this);
    // Captures by value, since it may run long after this method has returned.
    const auto remove = [self, folder, sessionID] {
        // The writer closes on its own thread; the removal runs on the GUI
        // thread, on a later turn.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, sessionID] {
                // The folder is removed even if the coordinator has gone meanwhile; only taking
                // back the pending mark needs it.
                QDir(folder).removeRecursively();
                if (self)
                    self->m_store.removeWriterPendingSession(sessionID);
            },
            Qt::QueuedConnection);
    };
    // If the writer does not take the waiter, nobody would call it later, so the removal is
    // started from here. It still goes through the event queue.
    if (!writer->addWaiter(remove))
        remove();
}

// --- D: capture hooks ------------------------------------------------------------------

void MeetingCoordinator::installCaptureHooks() {
    // Each hook holds a QPointer and does nothing once the coordinator is gone.
    // releaseStartedSession empties these same four, so a hook added here needs its counterpart
    // there.
    QPointer<MeetingCoordinator> self(this);
    m_captureManager.onCaptureWarning = [self](const QString& message) {
        if (self)
            self->handleCaptureWarning(message);
    };
    m_captureManager.onCaptureHealthWarningChanged = [self](std::optional<MeetingCaptureHealthWarning> warning) {
        if (self)
            self->handleCaptureHealthWarningChanged(warning);
    };
    m_captureManager.onCaptureInterrupted = [self](std::exception_ptr interruption) {
        if (self)
            self->handleCaptureInterrupted(std::move(interruption));
    };
    m_captureManager.onCaptureReceiptCheckpoint = [self](const MeetingCaptureTrackReceipts& checkpoint) {
        if (self)
            self->updateSessionJournal(checkpoint);
    };
}

void MeetingCoordinator::handleCaptureWarning(const QString& message) {
    // Kept even before recording has begun. The newest message replaces the one before, and
    // beginCapture may still overwrite it when a track is unavailable.
    m_captureWarningMessage = message;
    logLine(kCoordinatorTag, u"Capture warning: "_s + message);
}

void MeetingCoordinator::handleCaptureHealthWarningChanged(std::optional<MeetingCaptureHealthWarning> warning) {
    if (!m_isRecording)
        return;
    // A warning brings up the indicator only if neither the panel nor an indicator is showing.
    // When it clears, the indicator is hidden only if a health warning had forced it up and system
    // audio is available; otherwise it stays.
    if (warning) {
        if (!m_transcriptPanel.isPanelVisible() && !m_panels.hasRecordingIndicator())
            showRecordingIndicator(true);
    } else if (m_captureHealthForcedIndicator && !m_captureManager.systemAudioUnavailable()) {
        hideRecordingIndicator();
    }
}

void MeetingCoordinator::handleCaptureInterrupted(std::exception_ptr interruption) {
    // An interruption outside a recording is dropped: during the start the result of startCapture
    // decides, and after the stop there is nothing left to end.
    if (!m_isRecording)
        return;
    const QString description = errorUserDescription(interruption, u"unknown error"_s);
    logLine(kCoordinatorTag,
            u"⚠️ Capture interrupted ("_s + description + u") — stopping and saving partial recording"_s);
    // Set before the stop is requested, so the reason is already in place when the stop begins.
    m_captureWarningMessage = kCaptureInterruptedWarning.text();
    stopMeeting(MeetingStopTrigger::captureInterruption);
}

// --- Windows and cue -------------------------------------------------------------------

void MeetingCoordinator::playMeetingStartCue() {
    if (!m_sounds)
        return;
    // The sound manager plays on the GUI thread; a later turn keeps the cue
    // from holding up the rest of the start.
    QPointer<SoundManager> sounds(m_sounds);
    // m_sounds is also the context object, so Qt drops the queued call if it is destroyed first.
    QMetaObject::invokeMethod(
        m_sounds,
        [sounds] {
            // Tested when the queued call runs, not when it is posted.
            if (sounds)
                sounds->playStartSound();
        },
        Qt::QueuedConnection);
}
