// The start of a session as far as the coordinator's own state needs it. The
// start flow's waits, its Screen Recording handling and the start metadata are
// added here by the start work.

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

namespace {

// Measured in seconds and read when prepareLiveTranscription asks for a pipeline, so a changed
// value takes effect with the next session that is prepared.
constexpr double kChunkIntervalSeconds = 30.0;

using Journal = MeetingSessionJournal;

// Describes a track before its file exists: state and receipt both start as planned, and
// beginCapture moves the state to writing or unavailable once the capture is up. The paths are
// plain file names inside the session folder and have to match the ones prepareSession puts in the
// destinations.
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

} // namespace

// Lets one start run at a time. The flag goes up before the first wait, so a second call made
// while this one is suspended returns without touching its fields. The returns after a wait are
// taken when the coordinator is gone, and then no field is left to reset.
QCoro::Task<> MeetingCoordinator::runMeetingStart(MeetingApp app) {
    if (m_isStartingMeeting) {
        logLine(kCoordinatorTag, u"Start already in progress, ignoring"_s);
        co_return;
    }
    m_isStartingMeeting = true;
    m_startStopActivity->beginStart();
    m_startingMeetingApp = app;
    // Cleared before the first wait, so that a request found later in this run belongs to this
    // start and not to an earlier one.
    m_stopRequestedWhileStarting = false;
    m_pendingStopTrigger.reset();
    // A QPointer turns null when its object is destroyed, which is how the code after a co_await
    // can tell whether this still exists.
    QPointer<MeetingCoordinator> self(this);
    if (m_stopTransaction && m_stopTransaction->isRunning()) {
        // The earlier meeting's stop still owns the coordinator's session
        // fields; a new session prepared now would be cleared by its end.
        logLine(kCoordinatorTag, u"Waiting for previous meeting teardown before starting"_s);
        // The local share keeps the transaction alive through the wait, even if m_stopTransaction
        // is replaced or reset meanwhile.
        const std::shared_ptr<MeetingStopTransaction> earlier = m_stopTransaction;
        QCoro::Task<> teardown = MeetingStopTransaction::run(earlier, {}, m_clock, m_sleepHold);
        co_await std::move(teardown);
        if (!self)
            co_return;
    }
    // Both fields may have changed during the teardown, so they are read after it. A stop request
    // is looked at first and ends the start before anything is created on disk.
    if (m_stopRequestedWhileStarting) {
        logLine(kCoordinatorTag, u"Meeting ended before capture setup began"_s);
    } else if (m_isRecording) {
        logLine(kCoordinatorTag, u"Already recording"_s);
    } else {
        logLine(kCoordinatorTag, u"Starting recording for "_s + displayName(app));
        // The app and the detector are told before the capture exists; beginCapture takes both
        // back if the capture fails.
        setRecordingApp(app);
        m_detector.recordingDidStart(app);
        QCoro::Task<> capture = beginCapture(app);
        co_await std::move(capture);
        if (!self)
            co_return;
    }
    // A called-off, a skipped, a failed and a successful start all come through here, because
    // beginCapture turns a failure of the session or the capture into an ordinary return.
    m_isStartingMeeting = false;
    m_startingMeetingApp.reset();
    m_stopRequestedWhileStarting = false;
    m_startStopActivity->endStart();
}

QCoro::Task<> MeetingCoordinator::beginCapture(MeetingApp app) {
    logLine(kCoordinatorTag, u"Starting ScreenCaptureKit capture for "_s + displayName(app));
    const MeetingAppDetectionState detection = m_detector.appDetectionState();
    // Both conditions are needed to leave the microphone out: the app "other" on a video site
    // records system audio alone, while Google Meet keeps its microphone even with the same flag
    // set.
    const bool includeMicrophone = !(app == MeetingApp::other && detection.genericIsVideoSite);
    const MeetingAudioHostKind hostKind =
        app == MeetingApp::googleMeet || (app == MeetingApp::other && detection.genericIsVideoSite)
            ? MeetingAudioHostKind::browser
            : MeetingAudioHostKind::app;
    // Each wait below may outlive the coordinator; nothing of it is touched
    // after one unless it still exists.
    QPointer<MeetingCoordinator> self(this);
    // C++ does not allow co_await inside a catch handler, so the exception is carried out of it
    // and the teardown is awaited below.
    std::exception_ptr failure;
    try {
        // The order matters: prepareSession sets the transcript and folder that
        // prepareLiveTranscription reads, and that in turn installs the sample hooks before
        // startCapture can deliver anything.
        const MeetingTrackDestinations destinations = prepareSession(app, includeMicrophone);
        QCoro::Task<> live = prepareLiveTranscription(includeMicrophone);
        co_await std::move(live);
        if (!self)
            co_return;
        m_captureManager.onCaptureReceiptCheckpoint = [self](const MeetingCaptureTrackReceipts& checkpoint) {
            if (self)
                self->updateSessionJournal(checkpoint);
        };
        QCoro::Task<> start = m_captureManager.startCapture(meetingAppCaptureBundleIdentifier(app, detection),
                                                            includeMicrophone, hostKind, destinations);
        co_await std::move(start);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QString reason = u"Capture failed to start"_s;
        visitError(failure, [&reason](const std::exception& error) { reason = describeMeetingError(error); });
        QCoro::Task<> abandon = abandonFailedStart(reason);
        co_await std::move(abandon);
        if (!self)
            co_return;
        logLine(kCoordinatorTag, u"ScreenCaptureKit capture failed: "_s + reason);
        setRecordingApp(std::nullopt);
        m_detector.recordingDidStop();
        co_return;
    }
    // The pipeline is started only after the capture has come up; a failed start has left through
    // the branch above.
    if (m_pipeline)
        m_pipeline->start();
    if (m_activeTranscript)
        m_activeTranscript->isRecording = true;
    setRecording(true);
    // Both tracks leave the planned state here. A session without a microphone has no
    // microphoneTrack, hence the test before its state is set.
    persistSessionJournal([this](Journal& journal) {
        journal.lifecycle = Journal::Lifecycle::recording;
        journal.transcriptionState = Journal::TranscriptionState::live;
        journal.systemTrack.state = m_captureManager.systemAudioUnavailable() ? Journal::TrackState::unavailable
                                                                               : Journal::TrackState::writing;
        if (journal.microphoneTrack)
            journal.microphoneTrack->state = m_captureManager.microphoneUnavailable()
                                                 ? Journal::TrackState::unavailable
                                                 : Journal::TrackState::writing;
    });
    logLine(kCoordinatorTag, u"✅ ScreenCaptureKit capture started successfully"_s);
    observeCaptureDuration();
    // A stop requested during the waits is honoured here, after the recording state and the
    // journal are set, so the short session goes through the ordinary stop and is saved.
    if (m_stopRequestedWhileStarting) {
        logLine(kCoordinatorTag, u"Capture started after meeting ended — stopping and saving"_s);
        QCoro::Task<> stop = runStopTransaction();
        co_await std::move(stop);
    }
}

// Builds everything in locals and moves it into the members after both first writes have returned,
// so a throw on the way leaves the session fields as they were. One time and one session ID serve
// the folder, the transcript and the journal, which keeps the three in agreement.
MeetingTrackDestinations MeetingCoordinator::prepareSession(MeetingApp app, bool includeMicrophone) {
    const QDateTime now = meetingDateAt(m_clock.nowSeconds());
    const QUuid sessionID = QUuid::createUuid();
    const QString name = displayName(app);
    const QString meetingName = name + u" - "_s + now.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    const std::optional<QString> folder = m_store.createSessionFolder(meetingName, now, sessionID);
    // Thrown inside beginCapture's try block, so a folder that cannot be made takes the same way
    // down as a capture that fails.
    if (!folder)
        throw CaptureError(CaptureError::Kind::audioFileCreationFailed, u"Unable to create the meeting session folder"_s);

    auto transcript = std::make_shared<MeetingTranscript>();
    transcript->sessionID = sessionID;
    transcript->meetingName = meetingName;
    transcript->appName = name;
    transcript->startDate = now;

    Journal journal;
    journal.sessionID = sessionID;
    journal.messageID = QUuid::createUuid();
    journal.createdAt = now;
    journal.updatedAt = now;
    journal.operatingSystemVersion = QSysInfo::prettyProductName();
    journal.appName = name;
    journal.bundleIdentifier = meetingAppCaptureBundleIdentifier(app, m_detector.appDetectionState());
    journal.systemTrack = plannedTrack(Journal::TrackRole::system, u"system.m4a"_s, u"system-recovery.wav"_s, name);
    if (includeMicrophone)
        journal.microphoneTrack = plannedTrack(Journal::TrackRole::microphone, u"mic.wav"_s, std::nullopt, std::nullopt);

    // A session whose first files could not be written is not adopted; its
    // folder is left to the failed-start teardown.
    const std::int64_t generation = m_store.nextPathGeneration(*folder);
    m_store.performIfCurrentPathGeneration(journal, *folder, generation);
    m_store.saveManifest(*transcript, *folder);

    m_activeMeetingFolderURL = *folder;
    // The transcript and journal locals must not be read after these moves; sessionID is a
    // separate value and can still be used for the stop transaction and the store.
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

// Joins a new pipeline to the session on both sides: samples go in through the capture's hooks,
// results come back through callbacks bound to this transcript and folder. It has to follow
// prepareSession, whose members it copies.
QCoro::Task<> MeetingCoordinator::prepareLiveTranscription(bool includeMicrophone) {
    m_liveTranscriptSaveTask.reset();
    m_liveTranscriptSaveIsDirty = false;
    m_liveTranscriptSaveFailed = false;
    const std::shared_ptr<ChunkedTranscriptionPipeline> pipeline = m_pipelines.make(kChunkIntervalSeconds);
    QPointer<MeetingCoordinator> self(this);
    const std::weak_ptr<MeetingTranscript> transcript = m_activeTranscript;
    const QString folder = m_activeMeetingFolderURL.value_or(QString());
    // The folder was copied above, so a late segment stays paired with its own session's folder
    // even after the member has changed. The answer is false once the coordinator is gone.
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
    // coordinator and reach the pipeline only while it lives.
    const std::weak_ptr<ChunkedTranscriptionPipeline> weakPipeline = pipeline;
    m_captureManager.onSystemAudioSamples = [weakPipeline](const std::vector<float>& samples) {
        if (const std::shared_ptr<ChunkedTranscriptionPipeline> live = weakPipeline.lock())
            live->appendSamples(MeetingAudioStream::system, samples);
    };
    m_captureManager.onMicAudioSamples = [weakPipeline](const std::vector<float>& samples) {
        if (const std::shared_ptr<ChunkedTranscriptionPipeline> live = weakPipeline.lock())
            live->appendSamples(MeetingAudioStream::microphone, samples);
    };
    // Stored before the wait, so that abandonFailedStart finds the pipeline if preparing the
    // analyzers throws.
    m_pipeline = pipeline;
    QCoro::Task<> analyzers = pipeline->prepareContinuousAnalyzers(includeMicrophone);
    co_await std::move(analyzers);
}

// Undoes a start however far it got, which is why the journal is tested first. The transcript is
// saved and the failure journaled while the session is still active, since clearActiveSession ends
// that. Nothing here waits; the co_return alone makes it a coroutine.
QCoro::Task<> MeetingCoordinator::abandonFailedStart(const QString& reason) {
    persistLiveTranscript();
    m_captureManager.onSystemAudioSamples = {};
    m_captureManager.onMicAudioSamples = {};
    m_captureManager.onCaptureReceiptCheckpoint = {};
    if (m_activeSessionJournal)
        journalStartFailed(reason);
    m_pipeline.reset();
    m_livePreview.reset();
    clearActiveSession();
    co_return;
}
