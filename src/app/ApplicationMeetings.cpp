#include "app/ApplicationMeetings.h"

#include "app/AppInfo.h"
#include "app/ApplicationMeetingLivePreviews.h"
#include "app/MeetingAppStateChunkTranscriber.h"
#include "audio/power/AwakeTime.h"
#include "core/Error.h"
#include "core/FileTree.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "export/MeetingTranscriptMarkdown.h"
#include "meeting/RestartToFinishMarker.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureService.h"
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "meeting/capture/MeetingTrackMixer.h"
#include "meeting/capture/MicrophoneCapture.h"
#include "meeting/capture/ScreenRecordingAccessResolution.h"
#include "meeting/capture/SystemAudioStreamCapture.h"
#include "meeting/capture/SystemStreamRestartController.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"
#include "meeting/pipeline/MeetingAudioChunkSpool.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/detection/MeetingDetectionService.h"
#include "meeting/detection/MeetingEvidenceCollector.h"
#include "meeting/detection/ProcApplicationWatcher.h"
#include "meeting/detection/SoundServerMicrophoneUse.h"
#include "meeting/detection/SystemMeetingEvidence.h"
#include "meeting/detection/XcbMeetingWindowSource.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "platform/accessibility/Announcer.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"
#include "platform/power/PowerProfilesLowPowerMode.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/PulseSystemAudioSource.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "platform/testhost/TestHost.h"
#include "platform/windows/ScreenWindowList.h"
#include "platform/windows/XcbScreenWindowList.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "library/LibraryLifecycle.h"
#include "library/storage/TranscriptStorage.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "state/meeting/MeetingState.h"
#include "state/meeting/VirevidMeetingAppState.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/meeting/QtMeetingRecordingPanels.h"
#include "ui/meetingwindows/ScreenRecordingPermissionHintController.h"
#include "ui/meetingwindows/ScreenRecordingPermissionHintWindow.h"
#include "ui/meetingpanel/MeetingLiveListServices.h"
#include "ui/meetingpanel/MeetingTranscriptWindowController.h"
#include "ui/qml/design/WindowAppearance.h"
#include "ui/meetingwindows/MeetingPromptWindowController.h"
#include "ui/qml/meeting/QuickScreenRecordingPermissionPanels.h"
#include "ui/qml/shell/QuickAppToastPresenter.h"
#include "ui/shell/AppToastQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcessEnvironment>

namespace {

// The note card's re-transcription, as long as the coordinator lives.
QCoro::Task<bool> reTranscribeThroughCoordinator(QPointer<MeetingCoordinator> coordinator,
                                                 std::shared_ptr<Message> note) {
    if (!coordinator)
        co_return false;
    QCoro::Task<bool> running = coordinator->reTranscribeMeeting(std::move(note));
    co_return co_await std::move(running);
}

// --- The meeting capture and the mixer -------------------------------------------------

// A recovered meeting's mix, never waited for; the mixer logs its failures.
QCoro::Task<> mixRecoveredTracks(MeetingTrackMixer& mixer, QString folder, QString system, QString microphone,
                                 double offset) {
    try {
        QCoro::Task<> mixing =
            mixer.mixSessionTracks(std::move(folder), std::move(system), std::move(microphone), offset);
        co_await std::move(mixing);
    } catch (...) {
        logLine(u"MeetingRecovery", u"Combined audio mix failed: "_s + errorLogValue(std::current_exception()));
    }
}

// Never destroyed: a mix runs on the thread pool with no way to cancel it,
// and the pool's threads are only joined after the program's objects are
// gone; the writers hold nothing but the file layer.
FfmpegAudioFileWriters& programAudioFileWriters() {
    static FfmpegAudioFileWriters* const writers = new FfmpegAudioFileWriters(LinuxFileOps::shared());
    return *writers;
}

// The restarter's question is whether the user took system audio away, which
// on Linux nobody can: a sound server that is gone for a moment is what the
// restart waits out, not a refusal. The start still asks the sound server.
class RestartableSystemAudioAccess final : public ScreenCaptureAccess {
public:
    bool preflight() const override { return true; }
    bool request() const override { return true; }
    bool openSettings() const override { return false; }
};

std::unique_ptr<MicrophoneCapture> makeMicrophoneCapture(const ApplicationMeetings::Services& services,
                                                         MeetingMicrophoneStreams& streams) {
    if (!services.microphones || !services.microphonePermission)
        return std::make_unique<NullMicrophoneCapture>();
    return std::make_unique<MeetingMicrophoneStreamCapture>(services.audioDevices, streams, *services.microphones,
                                                            *services.microphonePermission, LinuxFileOps::shared(),
                                                            services.clock, services.timers);
}

// The floating meeting windows' look: the stored theme's, taken each time a
// window shows; none without the desktop's appearance to read it by.
// The primary screen's free area, top-down; none without a screen.
std::optional<QRect> primaryScreenAvailableArea() {
    const std::optional<std::pair<QRect, QRect>> primary = primaryScreenGeometry();
    return primary ? std::optional<QRect>(primary->second) : std::nullopt;
}

std::function<void(QQuickWindow&)> floatingWindowAppearance(const ApplicationMeetings::Services& services) {
    if (!services.desktopAppearance || !services.accessibilityDisplay)
        return {};
    const SettingsStore* defaults = &services.defaults;
    const DesktopAppearance* desktop = services.desktopAppearance;
    const AccessibilityDisplaySettings* display = services.accessibilityDisplay;
    return [defaults, desktop, display](QQuickWindow& window) {
        WindowAppearance::installTakenWhenShown(window, *defaults, *desktop, *display);
    };
}

} // namespace

// In the order each needs the one before it.
struct ApplicationMeetings::MeetingCapture {
    MeetingCapture(const Services& services, MicrophoneCapture& microphone)
        : source(services.audioDevices, services.ownCues),
          system(source, programAudioFileWriters(), LinuxFileOps::shared(), AppInfo::desktopFileName(),
                 services.clock, services.timers),
          restart(MeetingSystemStreamRestartController::Dependencies::live(
                      system, restartAccess, AwakeClock{services.clock, services.timers}),
                  services.timers),
          manager(MeetingCaptureService::Parts{system, microphone, source, services.screenCaptureAccess,
                                               ScreenRecordingPermissionCache::shared(), restart,
                                               LinuxFileOps::shared(), services.clock, services.timers}),
          mixer(FfmpegMediaDecoder::shared(), programAudioFileWriters(), LinuxFileOps::shared()) {}

    PulseSystemAudioSource source;
    SystemAudioStreamCapture system;
    RestartableSystemAudioAccess restartAccess;
    MeetingSystemStreamRestartController restart;
    MeetingCaptureService manager;
    MeetingTrackMixer mixer;
};

bool CoordinatorMeetingLibraryServices::isCapturing() const {
    return m_coordinator.isCapturing() || m_coordinator.isSessionBusy();
}

QSet<QUuid> CoordinatorMeetingLibraryServices::reTranscribingMessageIDs() const {
    return m_coordinator.reTranscribingMessageIDs();
}

void CoordinatorMeetingLibraryServices::recoverInterruptedMeetingSessions(VirevidState& state) {
    MeetingStoreLibraryServices::recoverInterruptedMeetingSessions(state);
    // The library runs this step only while no capture runs, and a live
    // spool's folder is kept by the sweep itself.
    if (!m_spoolFolders)
        return;
    FileOps& files = LinuxFileOps::shared();
    const int removed = MeetingAudioChunkSpool::removeLeftoverFolders(files, *m_spoolFolders);
    if (removed > 0)
        logLine(u"MeetingRecovery", u"Removed %1 leftover meeting chunk folder(s)"_s.arg(removed));
    // The system speech analyser reads a meeting's finished-track windows
    // from files of their own, each removed once read; one a kill left
    // behind belongs to no window while no meeting stops or is transcribed
    // again.
    if (m_coordinator.isMeetingLifecycleActive())
        return;
    QString windows;
    try {
        windows = m_spoolFolders->folder(AppleSpeechTranscriberEngine::kMeetingChunkFolder.toString());
    } catch (const std::exception&) {
        return;
    }
    int removedWindows = 0;
    for (const QByteArray& name : listFolderNames(files, windows).value_or(std::vector<QByteArray>{}))
        removedWindows += removeFileTree(files, windows + u'/' + QFile::decodeName(name)) == 0 ? 1 : 0;
    if (removedWindows > 0)
        logLine(u"MeetingRecovery", u"Removed %1 leftover meeting window file(s)"_s.arg(removedWindows));
}

ApplicationMeetings::ApplicationMeetings(const Services& services)
    : m_microphoneStreams(std::make_unique<PulseMeetingMicrophoneStreams>(services.audioDevices)),
      m_microphoneCapture(makeMicrophoneCapture(services, *m_microphoneStreams)),
      m_meetingCapture(std::make_unique<MeetingCapture>(services, *m_microphoneCapture)), m_clock(services.clock),
      m_timers(services.timers) {
    m_floatingAppearance = floatingWindowAppearance(services);
    // --- Recording indicator and capture-error alert ---------------------------------
    if (services.qmlEngine && services.dialogs) {
        // Other applications' windows are known only on X11; elsewhere the
        // indicator goes to the top centre.
        if (QGuiApplication::platformName() == u"xcb")
            m_windowList = std::make_unique<XcbScreenWindowList>();
        else
            m_windowList = std::make_unique<NullScreenWindowList>();
        m_recordingPanels = std::make_unique<QtMeetingRecordingPanels>(QtMeetingRecordingPanels::Services{
            *services.qmlEngine, *services.dialogs, *m_windowList, [] { return primaryScreenGeometry(); },
            m_floatingAppearance});
    }
    MeetingRecordingPanels& panels = m_recordingPanels ? *m_recordingPanels : static_cast<MeetingRecordingPanels&>(m_panels);
    // --- The live transcription of a meeting -------------------------------------------
    if (!services.temporaryFolders)
        m_ownTemporaryFolders = std::make_unique<PrivateTemporaryFolders>(LinuxFileOps::shared());
    TemporaryFolders& temporaryFolders =
        services.temporaryFolders ? *services.temporaryFolders : *m_ownTemporaryFolders;
    m_chunkTranscriber = std::make_unique<MeetingAppStateChunkTranscriber>(m_appState);
    m_pipelines = std::make_unique<SpooledChunkedTranscriptionPipelineFactory>(ChunkedTranscriptionPipeline::Services{
        *m_chunkTranscriber, services.clock, services.timers, LinuxFileOps::shared(), temporaryFolders});
    // --- The live preview of a meeting -------------------------------------------------
    std::shared_ptr<const LowPowerMode> lowPowerMode = services.lowPowerMode;
    if (!lowPowerMode)
        lowPowerMode = std::make_shared<PowerProfilesLowPowerMode>();
    m_livePreviews = std::make_unique<ApplicationMeetingLivePreviews>(services.clock, services.timers,
                                                                      std::move(lowPowerMode));
    // --- The meeting store -------------------------------------------------------------
    if (!services.meetingStore)
        m_ownStore = std::make_unique<MeetingTranscriptStorage>(
            MeetingTranscriptStorage::Services{.meetingAudioFolder = {}, .libraryFolder = {}, .files = LinuxFileOps::shared()});
    m_store = services.meetingStore ? services.meetingStore : m_ownStore.get();
    // Screen Recording access and the relaunch: a denied preflight asks a
    // fresh copy of the program whether a restart would help.
    m_screenRecording = std::make_unique<ProbingScreenRecordingAccessResolver>(ProbingScreenRecordingAccessResolver::Services{
        services.screenCaptureAccess, services.clock, services.probeExecutable,
        &RestartToFinishMarker::launchFollowsRestartToFinish});
    // --- Meeting detection -------------------------------------------------------------
    makeDetection(services);
    // --- The live transcript panel -----------------------------------------------------
    if (services.qmlEngine && services.dialogs) {
        MeetingTranscriptWindowController::Services panelServices{
            *services.qmlEngine, services.clock, services.timers, &m_meetingCapture->manager, {}, {}, {}, {}};
        // Read at each tick; the coordinator is made below and goes first.
        panelServices.isStopInFlight = [this] {
            const std::shared_ptr<const MeetingStopTransaction> stop =
                m_coordinator ? m_coordinator->stopTransaction() : nullptr;
            return stop && stop->hasTask() && !stop->didComplete();
        };
        panelServices.prepareAppearance = m_floatingAppearance;
        // The lists' copy goes to the clipboard; without one they copy nothing.
        if (services.pasteboard) {
            m_liveListServices =
                std::make_unique<MeetingLiveListServices>(services.defaults, *services.pasteboard, services.clock);
            panelServices.listServices = m_liveListServices.get();
        }
        // Open Settings in the capture status makes the settings' one grant
        // request.
        panelServices.grantRequester = m_settings.get();
        panelServices.primaryAvailableGeometry = primaryScreenAvailableArea;
        m_transcriptPanel = std::make_unique<MeetingTranscriptWindowController>(panelServices);
    }
    MeetingTranscriptPanel& transcriptPanel =
        m_transcriptPanel ? *m_transcriptPanel : static_cast<MeetingTranscriptPanel&>(m_panel);
    MeetingCoordinatorServices parts{*m_detector, m_meetingCapture->manager, *m_settings, m_prompt,
                                     transcriptPanel, panels,    *m_store,           *m_pipelines,
                                     *m_livePreviews, services.sleepHold, services.defaults, m_appState,
                                     services.clock, services.timers};
    parts.screenRecordingAccess = m_screenRecording.get();
    parts.screenCaptureAccess = &services.screenCaptureAccess;
    parts.sounds = services.sounds;
    parts.appVersion = services.appVersion;
    parts.appBuild = services.appVersion;
    parts.buildProvenance = services.buildProvenance;
    parts.mixer = &m_meetingCapture->mixer;
    parts.saveTranscriptMarkdown = [](const MeetingTranscript& transcript, const QString& folder,
                                      const QDateTime& now) {
        return saveMeetingTranscriptMarkdown(transcript, folder, now);
    };
    // Screen Recording panels and the toast
    parts.permissionPanels = &m_permissionPanels;
    parts.relaunch = &m_relaunch;
    // Echo suppression
    m_echoSuppression = std::make_unique<TextMatchingMeetingEchoSuppression>(services.defaults, services.clock);
    parts.echoSuppression = m_echoSuppression.get();
    m_coordinator = std::make_unique<MeetingCoordinator>(parts);
    // The recovery of interrupted meetings runs the same echo pass as a stop
    // and mixes both sides of a recovered meeting as the stop's commit does.
    InterruptedMeetingRecoveryMedia recoveryMedia;
    MeetingTrackMixer* mixer = &m_meetingCapture->mixer;
    recoveryMedia.mixTracks = [mixer](const QString& folder, const QString& system, const QString& microphone,
                                      double offset) {
        [[maybe_unused]] QCoro::Task<> mixing = mixRecoveredTracks(*mixer, folder, system, microphone, offset);
    };
    m_library = std::make_unique<CoordinatorMeetingLibraryServices>(
        *m_coordinator, *m_store, m_echoSuppression.get(), &temporaryFolders, std::move(recoveryMedia));
}

void ApplicationMeetings::makeDetection(const Services& services) {
    if (!services.detectionDevices) {
        m_settings = std::make_unique<NullMeetingRecordingSettings>();
        m_detector = std::make_unique<NullMeetingDetector>();
        return;
    }
    m_libraryStorage = services.libraryStorage;
    // The settings' Screen Recording grant request goes through the same
    // access resolution as the coordinator's.
    m_settings = std::make_unique<StoredMeetingRecordingSettings>(StoredMeetingRecordingSettings::Services{
        services.defaults, m_screenRecording.get(), &services.screenCaptureAccess, &services.timers, nullptr,
        [this] { return m_hostedByTestRunner || isHostedByTestRunner(); }});
    // The Screen Recording hint, a floating window beside the GUI; its Open
    // Settings goes through the settings' one grant request.
    MeetingDetectionPermissionHint* hint = &m_noDetectionHint;
    if (services.qmlEngine) {
        m_detectionHintWindow = std::make_unique<QuickScreenRecordingPermissionHintWindow>(
            QuickScreenRecordingPermissionHintWindow::Services{
                *services.qmlEngine, primaryScreenAvailableArea, m_floatingAppearance});
        m_detectionHint = std::make_unique<ScreenRecordingPermissionHintController>(
            ScreenRecordingPermissionHintController::Services{
                services.defaults, services.timers, *m_detectionHintWindow,
                dynamic_cast<ScreenRecordingGrantRequester*>(m_settings.get())});
        hint = m_detectionHint.get();
    }
    m_applicationWatcher = std::make_unique<ProcApplicationWatcher>(services.timers);
    m_applicationWatcher->pollBesideCaptures(MeetingEvidenceCollector::shared());
    const QString own = ApplicationIdentifiers::kOwn.toString();
    const qint32 ownProcessID = static_cast<qint32>(QCoreApplication::applicationPid());
    // The window reader has a display connection of its own, so the
    // evidence worker reads windows while the GUI thread goes on.
    auto windows = std::make_shared<const XcbMeetingWindowSource>(
        QString(), XcbMeetingWindowSource::isWaylandSession(QProcessEnvironment::systemEnvironment()),
        SystemMeetingEvidence::processNaming(*m_applicationWatcher, ownProcessID, own));
    auto microphone = std::make_shared<SoundServerMicrophoneUse>(services.detectionDevices);
    auto detector = std::make_unique<MeetingDetectionService>(MeetingDetectionService::Services{
        *m_settings, services.clock, services.timers, MeetingEvidenceCollector::shared(),
        SystemMeetingEvidence::capture(*m_applicationWatcher, std::move(windows), std::move(microphone),
                                       ownProcessID, own),
        m_applicationWatcher.get(), hint, own,
        [this] { return m_hostedByTestRunner || isHostedByTestRunner(); }});
    m_detector = std::move(detector);
}

MeetingCaptureManager& ApplicationMeetings::captureManager() {
    return m_meetingCapture->manager;
}

MeetingAudioMixer& ApplicationMeetings::mixer() {
    return m_meetingCapture->mixer;
}

const MeetingSystemStreamRestartController& ApplicationMeetings::systemStreamRestart() const {
    return m_meetingCapture->restart;
}

MeetingLivePreviewFactory& ApplicationMeetings::livePreviews() {
    return *m_livePreviews;
}

void ApplicationMeetings::attachState(VirevidState& state) {
    auto view = std::make_unique<VirevidMeetingAppState>(state);
    m_appState.attach(view.get());
    m_stateView = std::move(view);
    // A meeting's live preview calls the state as its engine.
    m_livePreviews->attachState(&state);
    // The live pipelines' continuous analysers run through the state's
    // meetings slice and its system speech engine.
    m_chunkTranscriber->attachState(state);

    // Screen Recording panels and the toast
    AppToastQueue* toasts = m_toasts.get();
    Announcer* announcer = m_announcer;
    state.meetings().meetingRecoveryNotice.present = recoveredMeetingToastPresent(RecoveredMeetingToast{
        isHostedByTestRunner(), &m_timers,
        [toasts](const QString& text, double durationSeconds) {
            if (toasts)
                toasts->showToast(text, durationSeconds);
        },
        [announcer](const QString& text) {
            if (announcer)
                announceForVoiceOver(*announcer, text, AnnouncementPriority::high);
        }});

    // Meeting detection: the microphone fallback waits for a library that
    // holds a meeting note and is loaded and usable.
    if (auto* detector = dynamic_cast<MeetingDetectionService*>(m_detector.get())) {
        QPointer<VirevidState> held(&state);
        detector->recordedMeetingQuery = [held] {
            return held && held->cachedMessageCounts.value(MessageFilterOption::meeting) > 0;
        };
        const TranscriptStorage* storage = m_libraryStorage;
        detector->libraryAvailableQuery = [held, storage] {
            if (!held || !held->library().hasLoadedMessageIndex)
                return false;
            if (storage)
                return !storage->requiresIndexReloadAfterUnavailableLoad() && !storage->didFailToLoadMessageIndex();
            return !held->services().library.requiresIndexReloadAfterUnavailableLoad();
        };
    }

    // Re-transcription of a stored meeting
    QPointer<MeetingCoordinator> coordinator(m_coordinator.get());
    state.meetings().meetingReTranscription = [coordinator](std::shared_ptr<Message> note) {
        return reTranscribeThroughCoordinator(coordinator, std::move(note));
    };

    // The running meeting as the Parakeet reload reads it: its identity for
    // the reload budget and what is left of its stop.
    state.meetings().activeMeetingSessionID = [coordinator]() -> std::optional<QUuid> {
        if (!coordinator || !coordinator->activeTranscript())
            return std::nullopt;
        return coordinator->activeTranscript()->sessionID;
    };
    state.meetings().meetingStopStartedUptime = [coordinator]() -> std::optional<double> {
        const std::shared_ptr<const MeetingStopTransaction> stop = coordinator ? coordinator->stopTransaction() : nullptr;
        if (!stop || !stop->isRunning())
            return std::nullopt;
        return stop->startedUptime();
    };
}

void ApplicationMeetings::attachWindows(QQmlEngine& engine, Announcer& announcer,
                                        std::function<void(QQuickWindow&)> prepare) {
    m_announcer = &announcer;
    // --- The meeting prompt ------------------------------------------------------------
    if (!m_windowList)
        m_windowList = std::make_unique<NullScreenWindowList>();
    MeetingPromptWindowController::Services prompt{
        engine,
        m_timers,
        *m_windowList,
        [] { return primaryScreenGeometry(); },
        m_floatingAppearance ? m_floatingAppearance : prepare,
        [this]() -> const MeetingAppDetectionState& { return m_detector->appDetectionState(); },
        [this]() -> std::optional<bool> {
            auto* detection = dynamic_cast<MeetingDetectionService*>(m_detector.get());
            return detection ? detection->microphoneFallback().micFallbackPreflight() : std::nullopt;
        },
        [this] {
            auto* access = dynamic_cast<ProbingScreenRecordingAccessResolver*>(m_screenRecording.get());
            return access ? access->cachedScreenRecordingAccessSnapshot(false).state
                          : ScreenRecordingAccessState::notGranted;
        }};
    m_promptController = std::make_unique<MeetingPromptWindowController>(std::move(prompt));
    m_prompt.attach(m_promptController.get());
    m_quickPanels = std::make_unique<QuickScreenRecordingPermissionPanels>(engine, m_timers, prepare);
    m_permissionPanels.attach(m_quickPanels.get());
    m_toastPresenter = std::make_unique<QuickAppToastPresenter>(engine, m_timers, std::move(prepare));
    m_toasts = std::make_unique<AppToastQueue>(m_clock, m_timers, *m_toastPresenter);
}

ApplicationMeetings::~ApplicationMeetings() {
    // The library's services ask the coordinator; the coordinator's
    // neighbours are members declared before it and go after it.
    m_library.reset();
    m_coordinator.reset();
    m_appState.attach(nullptr);
    m_livePreviews->attachState(nullptr);
    m_permissionPanels.attach(nullptr);
    m_prompt.attach(nullptr);
    m_promptController.reset();
    m_relaunch.attach(nullptr);
}
