#include "meeting/coordinator/MeetingCoordinator.h"

#include "audio/IdleSystemSleepHold.h"
#include "audio/decode/AudioFileDecoder.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/capture/ScreenRecordingRelaunch.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/coordinator/ScreenRecordingPermissionPanels.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/settings/SettingsStore.h"
#include "platform/volume/StatvfsVolumeCapacity.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The drain and tail budget of a stop, from the start of its transaction.
constexpr double kStopDrainSeconds = 300.0;

QCoro::Task<> runGuarded(QPointer<MeetingCoordinator> self,
                         std::function<QCoro::Task<>(MeetingCoordinator&)> work) {
    if (!self)
        co_return;
    try {
        QCoro::Task<> running = work(*self);
        co_await std::move(running);
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Meeting task failed: "_s + describeMeetingError(error));
    } catch (...) {
        logLine(kCoordinatorTag, u"Meeting task failed with an unknown error"_s);
    }
}

// Stateless stand-ins for a caller that names no panels or relaunch.
ScreenRecordingPermissionPanels& permissionPanelsOrNone(ScreenRecordingPermissionPanels* panels) {
    static NullScreenRecordingPermissionPanels none;
    return panels ? *panels : none;
}

ScreenRecordingRelaunch& relaunchOrNone(ScreenRecordingRelaunch* relaunch) {
    static NullScreenRecordingRelaunch none;
    return relaunch ? *relaunch : none;
}

} // namespace

MeetingCoordinator::MeetingCoordinator(const MeetingCoordinatorServices& services, QObject* parent)
    : QObject(parent), m_detector(services.detector), m_captureManager(services.captureManager),
      m_settings(services.settings), m_promptWindow(services.promptWindow),
      m_transcriptPanel(services.transcriptPanel), m_panels(services.panels), m_store(services.store),
      m_pipelines(services.pipelines), m_livePreviews(services.livePreviews), m_sleepHold(services.sleepHold),
      m_defaults(services.defaults), m_appStateSource(services.appState), m_clock(services.clock),
      m_timers(services.timers), m_saveTranscriptMarkdown(services.saveTranscriptMarkdown),
      m_startStopActivity(std::make_unique<MeetingStartStopActivity>()),
      m_screenRecordingAccess(services.screenRecordingAccess), m_screenCaptureAccess(services.screenCaptureAccess),
      m_sounds(services.sounds), m_appVersion(services.appVersion), m_appBuild(services.appBuild),
      m_buildProvenance(services.buildProvenance),
      m_permissionPanels(permissionPanelsOrNone(services.permissionPanels)),
      m_relaunch(relaunchOrNone(services.relaunch)),
      m_volumeCapacity(services.volumeCapacity ? *services.volumeCapacity : StatvfsVolumeCapacity::shared()) {
    m_mixer = services.mixer;
    m_trackMedia = services.trackMedia ? services.trackMedia : &FfmpegMediaDecoder::shared();
    m_trackDecoder = std::make_unique<AudioFileDecoder>(*m_trackMedia, LinuxFileOps::shared());
    if (services.echoSuppression) {
        m_completionEchoSuppression = services.echoSuppression;
    } else {
        m_nullEchoSuppression = std::make_unique<NullMeetingEchoSuppression>(m_defaults, m_clock);
        m_completionEchoSuppression = m_nullEchoSuppression.get();
    }
    installDetectorCallbacks();
    // The indicator must not outlive the application's last moments on screen.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &MeetingCoordinator::hideRecordingIndicator);
    // --- Re-transcription of a stored meeting ----------------------------------------
    initReTranscription(services);
}

MeetingCoordinator::~MeetingCoordinator() {
    // A start waiting for a model switch resumes later and finds us gone.
    m_startCancellation.request_stop();
    // The detector outlives us; its hooks must not reach a dead coordinator.
    m_detector.onMeetingDetected = {};
    m_detector.onMeetingEnded = {};
    m_detector.isMeetingLifecycleActive = {};
    stopObservingCaptureDuration();
}

QString MeetingCoordinator::recordingAppRawText() const {
    return m_recordingApp ? rawText(*m_recordingApp) : QString();
}

void MeetingCoordinator::setRecording(bool recording) {
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
    publishMeetingLifecycle();
}

void MeetingCoordinator::publishMeetingLifecycle() {
    const bool active = isMeetingLifecycleActive();
    if (active == m_publishedLifecycleActive)
        return;
    m_publishedLifecycleActive = active;
    Q_EMIT meetingLifecycleActiveChanged();
}

void MeetingCoordinator::setRecordingApp(std::optional<MeetingApp> app) {
    if (m_recordingApp == app)
        return;
    m_recordingApp = app;
    Q_EMIT recordingAppChanged();
}

void MeetingCoordinator::setRecordingDuration(double seconds) {
    if (m_recordingDuration == seconds)
        return;
    m_recordingDuration = seconds;
    Q_EMIT recordingDurationChanged();
}

const MeetingStopTransaction* MeetingCoordinator::runningStopTransaction() const {
    return m_stopTransaction && m_stopTransaction->isRunning() ? m_stopTransaction.get() : nullptr;
}

bool MeetingCoordinator::isSessionBusy() const {
    return m_isStartingMeeting || m_isRecording || runningStopTransaction() != nullptr;
}

bool MeetingCoordinator::hasUnstoppedMeeting() const {
    const MeetingStopTransaction* running = runningStopTransaction();
    return (m_isStartingMeeting || m_isRecording) && !(running && running->startedAt());
}

std::optional<double> MeetingCoordinator::stopTransactionDeadline() const {
    const MeetingStopTransaction* running = runningStopTransaction();
    if (!running || !running->startedUptime())
        return std::nullopt;
    const double deadline = *running->startedUptime() + kStopDrainSeconds;
    // A termination leaves no time for a long drain.
    return m_terminationDeadline ? std::min(deadline, *m_terminationDeadline) : deadline;
}

std::optional<double> MeetingCoordinator::stopTransactionElapsed(double nowSeconds) const {
    const MeetingStopTransaction* running = runningStopTransaction();
    if (!running || !running->startedAt())
        return std::nullopt;
    const double elapsed = nowSeconds - *running->startedAt();
    // A clock set back below the start reads as no time at all.
    return std::isnan(elapsed) || elapsed < 0 ? 0.0 : elapsed;
}

bool MeetingCoordinator::isMeetingLifecycleActive() const {
    return isSessionBusy() || !m_reTranscribingMessageIDs.isEmpty();
}

bool MeetingCoordinator::soundEffectsEnabled() const {
    if (m_appState && m_appState->isAvailable())
        return m_appState->isSoundEffectsEnabled();
    return m_defaults.boolValue(u"soundEffectsEnabled"_s).value_or(true);
}

void MeetingCoordinator::configure() {
    m_appState = &m_appStateSource;
    MeetingAppState* state = m_appState;
    m_detector.isAppRecording = [state] { return state->isRecording(); };
    QPointer<MeetingCoordinator> self(this);
    // Detection waits only for a live session: a re-transcription does not
    // hold it back.
    m_detector.isMeetingLifecycleActive = [self] { return self && self->isSessionBusy(); };
    logLine(kCoordinatorTag, u"Configured with VirevidState"_s);
}

void MeetingCoordinator::startDetection() {
    if (!m_settings.isEnabled()) {
        logLine(kCoordinatorTag, u"Meeting detection is disabled"_s);
        return;
    }
    m_detector.startMonitoring();
    logLine(kCoordinatorTag, u"Started meeting detection"_s);
}

bool MeetingCoordinator::isCapturing() const {
    return m_captureManager.isCapturing();
}

void MeetingCoordinator::cleanup() {
    logLine(kCoordinatorTag, u"Cleanup called"_s);
    hideRecordingIndicator();
    m_detector.stopMonitoring(false);
    if (isSessionBusy() || m_captureManager.isCapturing()) {
        m_stopRequestedWhileStarting = true;
        if (!m_pendingStopTrigger)
            m_pendingStopTrigger = MeetingStopTrigger::appQuit;
        journalTerminationRequested();
        if (m_isStartingMeeting) {
            // The start serves the stop once its capture runs; a stop run
            // now would end the session under the start's feet and leave
            // the capture it then starts running with no one to stop it.
            logLine(kCoordinatorTag, u"Cleanup left to the starting meeting"_s);
            return;
        }
        startTask([](MeetingCoordinator& coordinator) { return coordinator.runStopTransaction(); });
        logLine(kCoordinatorTag, u"Cleanup routed through stop transaction"_s);
        return;
    }
    stopObservingCaptureDuration();
    setRecordingApp(std::nullopt);
    m_activeMeetingFolderURL.reset();
    m_detector.recordingDidStop();
    logLine(kCoordinatorTag, u"Cleanup completed (no active capture)"_s);
}

void MeetingCoordinator::closeRecordingIndicatorWindow() {
    m_recordingUpdateTimer.reset();
    m_panels.closeRecordingIndicator();
}

void MeetingCoordinator::closePermissionPanel() {
    m_permissionPollingTimer.reset();
    m_permissionPollTicks.reset();
    m_permissionPanels.closePermissionPanel();
    m_pendingScreenCaptureApp.reset();
}

void MeetingCoordinator::closePrompt() {
    m_promptWindow.closePrompt();
}

void MeetingCoordinator::hidePrompt() {
    m_promptWindow.hidePrompt();
}


void MeetingCoordinator::startTask(std::function<QCoro::Task<>(MeetingCoordinator&)> work) {
    QPointer<MeetingCoordinator> self(this);
    // Queued, as an unstructured task begins only once its creator has
    // returned: an entry point never runs part of a start or a stop inside
    // its caller.
    QMetaObject::invokeMethod(
        this,
        [self, work = std::move(work)]() mutable {
            [[maybe_unused]] QCoro::Task<> task = runGuarded(self, std::move(work));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> MeetingCoordinator::stopRecording() {
    logLine(kCoordinatorTag, u"Stopping recording (isRecording: "_s + boolText(m_isRecording) + u")"_s);
    QCoro::Task<> running = runStopTransaction();
    co_await std::move(running);
}

QCoro::Task<> MeetingCoordinator::runStopTransaction() {
    std::optional<QUuid> session;
    if (m_activeSessionJournal)
        session = m_activeSessionJournal->sessionID;
    else if (m_activeTranscript)
        session = m_activeTranscript->sessionID;
    if (!session) {
        if (m_stopTransaction && m_stopTransaction->isRunning()) {
            const std::shared_ptr<MeetingStopTransaction> earlier = m_stopTransaction;
            QCoro::Task<> joined = MeetingStopTransaction::run(earlier, {}, m_clock, m_sleepHold);
            co_await std::move(joined);
        }
        co_return;
    }
    if (!m_stopTransaction || m_stopTransaction->sessionID() != *session)
        m_stopTransaction = std::make_shared<MeetingStopTransaction>(*session);
    const std::shared_ptr<MeetingStopTransaction> transaction = m_stopTransaction;
    m_startStopActivity->beginStop();
    QPointer<MeetingCoordinator> self(this);
    MeetingStopTransaction::Operation body = [self] { return performStopIfAlive(self); };
    QCoro::Task<> running = MeetingStopTransaction::run(transaction, std::move(body), m_clock, m_sleepHold);
    publishMeetingLifecycle();
    co_await std::move(running);
    if (self) {
        m_startStopActivity->endStop();
        publishMeetingLifecycle();
    }
}

QCoro::Task<> MeetingCoordinator::performStopIfAlive(QPointer<MeetingCoordinator> self) {
    if (!self)
        co_return;
    QCoro::Task<> body = self->performStopTransaction();
    co_await std::move(body);
}

std::vector<std::pair<double, double>> segmentTimeRanges(const QList<TranscriptSegment>& segments) {
    std::vector<std::pair<double, double>> ranges;
    ranges.reserve(static_cast<std::size_t>(segments.size()));
    for (const TranscriptSegment& segment : segments)
        ranges.emplace_back(segment.startTime, segment.endTime);
    return ranges;
}
