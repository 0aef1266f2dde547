#include "app/ApplicationServices.h"

#include "ui/hud/FloatingRecorderWindowController.h"

#include "api/LocalApiControl.h"
#include "api/LocalApiInstance.h"
#include "api/SymlinkLocalAPIHelperInstaller.h"
#include "api/protocol/LocalApiPaths.h"
#include "api/server/LocalApiServerControl.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationStallReporter.h"
#include "app/AppInfo.h"
#include "app/ShellDiagnosticsHooks.h"
#include "app/ApplicationCrashReporting.h"
#include "export/SubtitleTranslationProgressWindows.h"
#include "translation/apertium/ApertiumTranslationFramework.h"
#include "app/StoreModelLoadServices.h"
#include "app/WindowScenes.h"
#include "state/BackgroundQueue.h"
#include "state/StateModelLifecycle.h"
#include "audio/SoundCues.h"
#include "app/ApplicationRecordingServices.h"
#include "audio/capture/Recorder.h"
#include "audio/playback/AudioPlaybackPreflight.h"
#include "audio/playback/QtAudioPlayer.h"
#include "audio/recorder/AUHALRecorder.h"
#include "audio/recorder/VoiceTypingRecorderHooks.h"
#include "platform/accessibility/AccessibleAnnouncer.h"
#include "platform/accessibility/AtspiFocusedElements.h"
#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "platform/appearance/PortalDesktopAppearance.h"
#include "platform/power/LogindSystemSleepEvents.h"
#include "platform/pulse/PulseAudioRecordStreams.h"
#include "platform/recording/WavRecordingFiles.h"
#include "state/VirevidStateSettings.h"
#include "app/ApplicationVirevidRunServices.h"
#include "app/ParakeetWeightFileCheck.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/cues/SoundManager.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "audio/power/InhibitorIdleSystemSleepHold.h"
#include "core/Clock.h"
#include "core/InFlightEditFlusher.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/BuildProvenance.h"
#include "diagnostics/CrashReportReader.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "diagnostics/JsonBuildProvenance.h"
#include "diagnosticsreport/MainThreadStallReporter.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "export/SubtitleExportSavePanel.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "ui/detail/DetailExportServices.h"
#include "import/ExternalImports.h"
#include "state/import/StateExternalImports.h"
#include "import/VideoImportControl.h"
#include "import/ProbingVideoImportControl.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/library/meetingedits/MeetingStoreManifestEdits.h"
#include "library/record/MediaAudioDurationReader.h"
#include "library/status/PersistenceOptimizations.h"
#include "library/storage/TranscriptStorage.h"
#include "llm/ApplicationActivity.h"
#include "llm/LLMService.h"
#include "llm/models/LLMModelManager.h"
#include "meeting/MeetingControl.h"
#include "meeting/MeetingManifestEdits.h"
#include "meeting/MeetingStoreTimestampRecovery.h"
#include "meeting/MeetingTimestampRecoveryStore.h"
#include "library/storage/StorageError.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "models/MeetingLifecycleQuery.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelManager.h"
#include "models/ModelManagerInstallQueries.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelStore.h"
#include "models/ModelInstallWork.h"
#include "models/ModelDiskSpacePolicy.h"
#include "models/ModelInstallQueries.h"
#include "models/ModelManagerVirevidRedownloads.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "platform/activation/XcbActivationWatcher.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "platform/hotkeys/XcbGlobalHotKeys.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/desktop/QtDesktopOpener.h"
#include "platform/dialogs/QtDialogService.h"
#include "platform/loginitem/XdgAutostartLoginItem.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "platform/media/QtVideoPlayback.h"
#include "platform/memory/ProcMemoryStatus.h"
#include "platform/mounts/ProcMountInfoWatcher.h"
#include "platform/os/LinuxOsFeatures.h"
#include "platform/permissions/SoundServerMicrophoneAuthorization.h"
#include "platform/power/LogindSleepInhibitor.h"
#include "platform/process/ProcessInstances.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "platform/pulse/OwnCueLedger.h"
#include "platform/pulse/PulseCuePlayers.h"
#include "platform/resources/ResourceLocator.h"
#include "platform/testhost/TestHost.h"
#include "platform/screencapture/SoundServerScreenCaptureAccess.h"
#include "platform/settings/SettingsStore.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "platform/update/QtNetworkUpdateTransport.h"
#include "platform/volume/StatvfsVolumeCapacity.h"
#include "platform/windows/FloatingPanelWindow.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "ui/qml/design/WindowAppearance.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "recognition/BackendRunControl.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/NoteFollowUpWork.h"
#include "state/textservices/LLMServiceCompletion.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/TranscriptTextRules.h"
#include "voicetyping/VoiceTypingTextInserter.h"
#include "models/EngineModelChecks.h"
#include "recognition/ModelLifecycle.h"
#include "recognition/TranscriptionFailureDetails.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/apps/NullRunningApplications.h"
#include "platform/apps/XcbRunningApplications.h"
#include "voicetyping/JsonFileVoiceTypingDiagnostics.h"
#include "recognition/applespeech/AppleSpeechBackendRunControl.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/virevid/VirevidContext.h"
#include "runtimes/mlx/MlxRuntime.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"
#if defined(MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER) && defined(MURMURSCRIBE_ONNX_SPEECH_ENGINES)
#include "runtimes/onnxspeech/OnnxQwen3AsrRuntime.h"
#include "runtimes/onnxspeech/OnnxSenseVoiceRuntime.h"
#include "runtimes/onnxspeech/OnnxSpeechMlxRuntime.h"
#endif
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
#include "runtimes/onnxspeech/OnnxSpeechThreads.h"
#endif
#include "runtimes/onnxspeech/SpeechRunner.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
#include "runtimes/parakeet/ParakeetCppModelRuntime.h"
#include "runtimes/parakeet/ParakeetModelOpenCheck.h"
#endif
#ifdef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
#include "runtimes/virevid/VirevidCppRuntime.h"
#else
#include "runtimes/virevid/UnavailableVirevidRuntime.h"
#endif
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
#include "runtimes/onnxspeech/client/LocalSpeakerDiarizationRunner.h"
#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"
#include "speakers/store/OnnxSpeakerModelInstallation.h"
#include "speakers/store/OnnxSpeakerModelSpec.h"
#include "speakers/store/OnnxSpeakerModelStore.h"
#else
#include "runtimes/onnxspeech/client/UnavailableSpeechRunner.h"
#endif
#include "speakers/DiarizationAudio.h"
#include "speakers/DiarizationManager.h"
#include "speakers/Nemotron3SpeakerModelInstallation.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "speakers/store/Nemotron3ModelStore.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"
#include "speakers/store/SpeakerModelLastCheck.h"
#include "text/Cld2DominantLanguageRecognizer.h"
#include "text/SenseVoiceSilenceVote.h"
#include "text/SpokenPunctuationApplier.h"
#include "text/StandardTranscriptTextRules.h"
#include "state/hud/FloatingRecorderControl.h"
#include "app/StatusBarControllerFactory.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/AccessibilityStreamingTextInserter.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/FnLatencyTrace.h"
#include "voicetyping/KeyMonitorVoiceTypingControl.h"
#include "voicetyping/PastingVoiceTypingTextInserter.h"
#include "voicetyping/VoiceTypingControl.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

// The latency trace of a trigger press is the process's own: the recorder,
// which may finish a stop after the services are gone, reads it.
FnLatencyTrace& processLatencyTrace() {
    static FnLatencyTrace trace(SystemClock::shared());
    return trace;
}

// What a Parakeet load's success marker is kept under.
QString parakeetToolkitVersionTag() {
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
    return ParakeetCppModelRuntime::versionTag();
#else
    return u"unavailable-0"_s;
#endif
}

} // namespace

ApplicationServices::ApplicationServices() = default;

ApplicationServices::~ApplicationServices() {
    // The watchdog's thread outlives these services; the stall reporter it
    // feeds, and the settings and clock that reporter reads, do not.
    if (stallReporter)
        MainThreadWatchdog::shared().detachStallReporter(*stallReporter);
    // The manager hands its first install to the service, which goes first.
    if (languageModels)
        languageModels->setPreloader(nullptr);
    languageModelCompletion.reset();
    languageModelService.reset();
    // A translated subtitle export still running at quit has its progress
    // window in the windows' engine: the panel and its windows go before it.
    subtitleExportSavePanel.reset();
    detailExports.reset();
    subtitleTranslationRuns.reset();
    subtitleTranslationWindows.reset();
    // Windows hold pointers to view models owned elsewhere; they go first.
    windows.reset();
    // The library's queue may still count into the benchmark until it is gone.
    library.reset();
    // The coordinator's stop holds the idle-sleep hold and reads the settings.
    meetingLifecycle = nullptr;
    meetings = nullptr;
    meetingCoordination.reset();
    storage.reset();
    // A detached prewarm may still hold the recorder: it lets go of its
    // stream, its file and the sleep events here, while they exist.
    if (auhalRecorder)
        auhalRecorder->shutdown();
    if (persistenceBenchmark)
        PersistenceBenchmark::setShared(nullptr);
    if (deviceMemory)
        DeviceMemoryUtil::setShared(nullptr);
}

std::unique_ptr<ApplicationServices> ApplicationServices::createForLinux(std::unique_ptr<SettingsStore> settings,
                                                                         const QString& executablePath) {
    return createForLinux(std::move(settings), executablePath, ResumableTransferOptions {});
}

std::unique_ptr<ApplicationServices> ApplicationServices::createForLinux(std::unique_ptr<SettingsStore> settings,
                                                                         const QString& executablePath,
                                                                         const ResumableTransferOptions& modelTransfers) {
    auto services = std::make_unique<ApplicationServices>();
    services->settings = std::move(settings);
    services->deviceMemory = std::make_unique<DeviceMemoryUtil>(
        *services->settings, SystemClock::shared(),
        DeviceMemoryUtil::Environment {
            &DeviceMemoryUtil::isOtherLiveInstanceOfThisProgram,
            DeviceMemoryUtil::crashReportsIn(LinuxFileOps::shared(),
                                             CrashReportReader::diagnosticReportsFolder(AppInfo::stateFolder()),
                                             ProcessInstances::ownExecutableFileName().value_or(QString())),
            AppInfo::shortVersion()});
    DeviceMemoryUtil::setShared(services->deviceMemory.get());
    // Read once per process, before the first cached file check or count.
    const bool optimizationsDisabled =
        VirevidStateSettings::persistenceOptimizationsDisabled.read(*services->settings);
    PersistenceOptimizations::setDisabled(optimizationsDisabled);
    services->persistenceBenchmark =
        std::make_unique<PersistenceBenchmark>(SystemClock::shared(), !optimizationsDisabled);
    PersistenceBenchmark::setShared(services->persistenceBenchmark.get());
    services->clock = &SystemClock::shared();
    services->timers = &QtTimerSource::shared();
    services->background = &ThreadPoolBackgroundQueue::shared();
    services->osFeatures = std::make_unique<LinuxOsFeatures>();
    services->dialogs = std::make_unique<QtDialogService>();
    services->windows = std::make_unique<QtQuickWindowSystem>();
    // The main window's imports load on the engine's thread while the rest of
    // the program is built; its creation then waits only for what is left.
    if (!isHostedByTestRunner())
        services->windows->preloadSource(WindowScenes::kMainWindowSource);
    services->desktopAppearance = std::make_unique<PortalDesktopAppearance>();
    services->accessibilityDisplay = std::make_unique<DefaultAccessibilityDisplaySettings>();
    services->announcer = std::make_unique<AccessibleAnnouncer>();
    // Its helper program, beside this one, starts on the first question.
    services->focusedElements = std::make_unique<AtspiFocusedElements>(
        *services->timers, QCoreApplication::applicationDirPath() + u"/murmurscribe-atspi"_s);
    services->loginItem = std::make_unique<XdgAutostartLoginItem>(executablePath);
    services->desktop = std::make_unique<QtDesktopOpener>();
    services->updateTransport = std::make_unique<QtNetworkUpdateTransport>();
    services->volumeMounts = std::make_unique<ProcMountInfoWatcher>(LinuxFileOps::shared());
    // Other applications' windows are asked of the X server only when the
    // application itself shows its windows there.
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb"_s)
        services->applicationActivations = std::make_unique<XcbActivationWatcher>();
    else
        services->applicationActivations = std::make_unique<NullApplicationActivationWatcher>(platform);
    // The same for the keyboard: elsewhere nothing is watched, posted or granted.
    services->keyboard = std::make_unique<XcbKeyboardLayer>(platform == u"xcb"_s ? std::optional<QString>(QString())
                                                                                  : std::nullopt);
    if (platform == u"xcb"_s)
        services->globalHotKeys = std::make_unique<XcbGlobalHotKeys>(QString());
    else
        services->globalHotKeys = std::make_unique<NullGlobalHotKeys>();

    TranscriptStorageEnvironment environment = TranscriptStorageEnvironment::forLinux(
        *services->settings, LinuxFileOps::shared(), *services->dialogs, PlainPathBookmarks::shared(),
        *services->clock, *services->persistenceBenchmark);
    environment.persistenceOptimizationsEnabled = !optimizationsDisabled;
    // Open editors and the coalesced save reach the old folder before a switch.
    environment.flushPendingSaves = [] { InFlightEditFlusher::shared().flushAll(); };
    services->storage = std::make_unique<TranscriptStorage>(std::move(environment));
    services->library = std::make_unique<StateLibraryLifecycle>(*services->storage);
    TranscriptStorage& storage = *services->storage;
    services->meetingStore = std::make_unique<MeetingTranscriptStorage>(MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [&storage]() -> std::optional<QString> {
            try {
                return storage.audioDirectory(MessageSourceType::meeting);
            } catch (const StorageError&) {
                return std::nullopt;
            }
        },
        .libraryFolder = [&storage] { return storage.baseDirectoryURL(); },
        .files = LinuxFileOps::shared(),
        .benchmark = services->persistenceBenchmark.get(),
    });
    services->temporaryFolders = std::make_unique<PrivateTemporaryFolders>(LinuxFileOps::shared());
    services->modelStore = std::make_unique<ModelStore>(LinuxFileOps::shared(), *services->settings,
                                                        ModelStoreLocations::forCurrentUser());
    // The Parakeet model folder lives in the store's own models folder; its
    // weight file comes from the model server or the user, and the load gate
    // reads its header before the library opens it.
    const ParakeetModelFolders parakeetFolders {QFileInfo(services->modelStore->parakeetModelDirectory()).path(),
                                                parakeetModelResourceURL(ResourceLocator::forApplication())};
    ParakeetInstallation parakeetInstallation {LinuxFileOps::shared(), parakeetFolders,
                                               ParakeetModelManifest::shipped(), isHostedByTestRunner()};
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
    parakeetInstallation.weightFileCheck = &checkParakeetWeightFile;
#endif
    // The user's own catalogue first, then the one shipped with the build;
    // without either no model download is offered.
    std::optional<ModelServerCatalogue> catalogue = loadModelServerCatalogue(
        LinuxFileOps::shared(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Murmurscribe"_s,
        ResourceLocator::forApplication());
    services->engineModelChecks = std::make_unique<StoreEngineModelChecks>(
        *services->modelStore, [parakeetInstallation] { return parakeetInstallation.ensureModelInstalled(); });
    services->audioDevices = std::make_shared<PulseAudioDevices>();
    // System audio is the default sink's monitor: capture is allowed while
    // the sound server has one.
    services->screenCapture = std::make_unique<SoundServerScreenCaptureAccess>(*services->audioDevices);
    services->ownCues = std::make_unique<OwnCueLedger>();
    services->cuePlayers = std::make_unique<PulseCuePlayers>(*services->audioDevices, services->ownCues.get());
    services->soundCues = std::make_unique<SoundManager>(SoundManager::Services {
        *services->audioDevices, *services->audioDevices, *services->cuePlayers, ResourceLocator::forApplication(),
        LinuxFileOps::shared(), AppInfo::stateFolder() + u'/' + MuteRecoveryRecord::kFileName.toString(),
        *services->clock, *services->timers});
    services->sleepInhibitor = std::make_unique<LogindSleepInhibitor>();
    services->idleSleepHold = std::make_unique<InhibitorIdleSystemSleepHold>(
        *services->sleepInhibitor, AwakeClock {*services->clock, *services->timers});
    // The microphone registry before the meetings, whose near side reads the
    // user's choice from it.
    services->microphoneAuthorization = std::make_unique<SoundServerMicrophoneAuthorization>(*services->audioDevices);
    services->microphonePermission =
        std::make_unique<MicrophonePermissionCoordinator>(*services->microphoneAuthorization, *services->timers);
    services->inputTap = std::make_unique<PulseAudioInputTap>(*services->audioDevices);
    services->levelMonitor = std::make_unique<AudioLevelMonitor>(AudioLevelMonitor::defaultEnvironment(
        *services->microphonePermission, *services->inputTap, *services->timers));
    services->microphones = std::make_unique<MicrophoneManager>(MicrophoneManager::Services {
        *services->audioDevices, *services->settings, *services->microphonePermission, *services->levelMonitor,
        *services->clock, *services->timers, {}});
    // The receipt the build wrote beside the executable, which the shell reads at launch and the meetings' journals
    // and the speaker runs' receipts stamp, and the executable's digest, hashed when a status first asks for it.
    // The installed program finds it in the share folder.
    const QString receiptName = JsonBuildProvenance::kFileName.toString();
    const QString receiptBeside = QCoreApplication::applicationDirPath() + u'/' + receiptName;
    const QString receiptInstalled = ResourceLocator::forApplication().locate(receiptName);
    auto buildProvenance = std::make_unique<JsonBuildProvenance>(
        QFileInfo(receiptBeside).isFile() || receiptInstalled.isEmpty() ? receiptBeside : receiptInstalled);
    JsonBuildProvenance& provenance = *buildProvenance;
    services->buildProvenance = std::move(buildProvenance);
    // A model switch or delete is refused while the coordinator has a meeting
    // starting, recording or stopping.
    ApplicationMeetings::Services meetingServices {
        *services->idleSleepHold, *services->settings, *services->clock, *services->timers,
        dynamic_cast<SoundManager*>(services->soundCues.get()), *services->screenCapture, *services->audioDevices,
        AppInfo::shortVersion()};
    // Screen Recording access and the relaunch: the probe child is this program.
    meetingServices.probeExecutable = executablePath;
    meetingServices.buildProvenance = services->buildProvenance.get();
    // The far side is recorded without the program's own cues.
    meetingServices.ownCues = services->ownCues.get();
    meetingServices.microphones = services->microphones.get();
    meetingServices.microphonePermission = services->microphonePermission.get();
    // The live transcription's spool lies in the program's private temporary folder.
    meetingServices.temporaryFolders = services->temporaryFolders.get();
    // The meetings' session folders are the library's one meeting store.
    meetingServices.meetingStore = services->meetingStore.get();
    // Calls in other applications are noticed; the microphone fallback reads
    // the library's storage.
    meetingServices.detectionDevices = services->audioDevices;
    meetingServices.libraryStorage = services->storage.get();
    // The clipboard: the live meeting panel copies into it, as the views do.
    services->pasteboard = std::make_unique<QtPasteboard>();
    meetingServices.pasteboard = services->pasteboard.get();
    // The recording indicator and its alert; none under a test host.
    if (auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services->windows.get());
        quickWindows && !isHostedByTestRunner()) {
        meetingServices.qmlEngine = &quickWindows->engine();
        meetingServices.dialogs = services->dialogs.get();
        meetingServices.desktopAppearance = services->desktopAppearance.get();
        meetingServices.accessibilityDisplay = services->accessibilityDisplay.get();
    }
    services->meetingCoordination = std::make_unique<ApplicationMeetings>(meetingServices);
    services->meetingLifecycle = &services->meetingCoordination->coordinator();
    services->meetings = &services->meetingCoordination->coordinator();
    services->modelDiskCapacity =
        std::make_unique<VolumeModelDiskCapacity>(StatvfsVolumeCapacity::shared(), LinuxFileOps::shared());
    // The language model's download address and digest come from the same
    // catalogue, which the speech models' manager then keeps.
    LLMModelCatalogue languageModelCatalogue = LLMModelCatalogue::fromModelServer(catalogue);
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    // So do the speaker models' two files.
    const std::optional<OnnxSpeakerModelSpec> speakerModelSpec =
        catalogue ? OnnxSpeakerModelSpec::fromCatalogue(*catalogue) : std::nullopt;
#endif
    services->modelManager = std::make_unique<ModelManager>(ModelManager::Services {
        *services->modelStore, *services->settings, *services->temporaryFolders, *services->engineModelChecks,
        *services->meetingLifecycle, *services->osFeatures, *services->modelDiskCapacity, *services->clock,
        *services->timers, std::move(catalogue), modelTransfers});
    // Its construction is the start-up scan of the language model files.
    services->languageModels = std::make_unique<LLMModelManager>(LLMModelManager::Services{
        *services->modelStore, *services->settings, *services->modelDiskCapacity, *services->clock,
        std::move(languageModelCatalogue)});
    services->applicationActivity = std::make_unique<QGuiApplicationActivity>();
    services->languageModelService = std::make_unique<LLMService>(LLMService::Services{
        *services->languageModels, *services->clock, *services->timers, *services->applicationActivity});
    services->languageModels->setPreloader(services->languageModelService.get());
    services->languageModelCompletion =
        std::make_unique<LLMServiceCompletion>(*services->languageModelService, *services->languageModels);
    // The translation gate says whether the machine has the service at all.
    if (services->osFeatures->translationAvailable())
        services->translationFramework = ApertiumTranslationFramework::createIfAvailable();
    services->models = std::make_unique<ModelManagerInstallQueries>(*services->modelManager);
    services->virevidRedownloads = std::make_unique<ModelManagerVirevidRedownloads>(*services->modelManager);
    auto lifecycle = std::make_unique<StateModelLifecycle>();
    services->stateModelLifecycle = lifecycle.get();
    services->modelLifecycle = std::move(lifecycle);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    services->modelLoadDiagnostics = std::make_unique<ModelLoadDiagnosticEnvironment>(ModelLoadDiagnosticEnvironment {
        LinuxFileOps::shared(), StatvfsVolumeCapacity::shared(), ResourceLocator::forApplication().folders(),
        QFileInfo(executablePath).absolutePath(), dataFolder, QDir::homePath()});
    services->modelDiskSpace = std::make_unique<ModelDiskSpacePolicy>(
        LinuxFileOps::shared(), StatvfsVolumeCapacity::shared(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), dataFolder, QDir::homePath());
    {
        // argv[0] as the program was started, which clients may run again.
        auto server = std::make_unique<LocalApiServerControl>(
            LocalApiInstance::forThisProcess(QCoreApplication::arguments().value(0), AppInfo::shortVersion()),
            *services->settings, LinuxFileOps::shared(), LocalAPI::baseFolder());
        // The sync outlives nothing it captures: the paths are copied, the
        // file layer is the process's own.
        const SymlinkLocalAPIHelperInstaller::Paths helperPaths = SymlinkLocalAPIHelperInstaller::pathsForApplication();
        server->setHelperCopySync(
            [helperPaths] { SymlinkLocalAPIHelperInstaller::syncHelperCopy(helperPaths, LinuxFileOps::shared()); });
        services->localApiServer = server.get();
        services->localApi = std::move(server);
        services->localApiHelperInstaller = std::make_unique<SymlinkLocalAPIHelperInstaller>(helperPaths);
    }
    {
        ShellDiagnosticsHooks::Actions actions;
        actions.prepareBuildProvenance = [&provenance] { provenance.prepareAtLaunch(); };
        actions.checkCrashReports = ApplicationCrashReporting::makeCrashReportCheck(*services);
        services->diagnostics = std::make_unique<ShellDiagnosticsHooks>(std::move(actions));
    }
    {
        std::unique_ptr<MainThreadStallReporter> stalls =
            makeApplicationStallReporter(*services->settings, *services->clock);
        services->mainThreadStalls = stalls.get();
        services->stallReporter = std::move(stalls);
    }
    services->statusBar = std::make_unique<StatusBarControllerFactory>();
    auto externalImports = std::make_unique<StateExternalImports>();
    services->stateExternalImports = externalImports.get();
    services->imports = std::move(externalImports);
    // The panel's window is made once, now, and kept; without the windows'
    // engine every show is skipped with its line.
    {
        auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services->windows.get());
        services->floatingRecorder =
            std::make_unique<FloatingRecorderWindowController>(FloatingRecorderWindowController::Services{
                quickWindows ? &quickWindows->engine() : nullptr, *services->clock, *services->timers,
                *services->announcer, HudScreens::system(), [](QQuickWindow& window) {
                    makeFloatingPanel(window);
                    makeWindowLayerTransparent(window);
                }});
    }
    services->spokenPunctuation = std::make_unique<LocalizedSpokenPunctuationApplier>();
    services->languageRecognizer = std::make_unique<Cld2DominantLanguageRecognizer>();
    // Model work keeps the machine awake while it holds the transcription
    // gate; switches queue on their own gate first, which holds nothing.
    services->transcriptionGate = std::make_unique<TranscriptionOperationGate>(
        *services->clock, *services->timers, services->idleSleepHold.get());
    services->modelSwitchGate =
        std::make_unique<TranscriptionOperationGate>(*services->clock, *services->timers, nullptr);
    // The system speech backend. The preferred languages and region are the
    // desktop session's locale settings, read at each question.
    services->speechLocales = std::make_unique<PocketSphinxSpeechLocales>();
    services->speechAssets =
        std::make_unique<PocketSphinxSpeechAssetInventory>(*services->speechLocales, *services->settings);
    services->appleSpeechCapabilityService = std::make_shared<AppleSpeechCapabilityService>(
        *services->speechLocales, *services->speechAssets, *services->osFeatures, *services->settings,
        *services->timers, [] {
            // A session under the plain "C" locale has English conventions
            // and no language tag the locale rules can read.
            const QLocale system =
                QLocale::system().language() == QLocale::C ? QLocale(u"en_US"_s) : QLocale::system();
            std::optional<QString> region;
            if (system.territory() != QLocale::AnyTerritory)
                region = QLocale::territoryToCode(system.territory());
            return AppleSpeechSystemLanguages {system.uiLanguages(), system.name(), region};
        });
    PocketSphinxSpeechAnalyzers::Settings analyserSettings;
    analyserSettings.modelRoot = services->speechLocales->modelRoot();
    analyserSettings.modelCheckerPath = PocketSphinxSpeechAnalyzers::defaultModelCheckerPath();
    services->speechAnalyzers =
        std::make_unique<PocketSphinxSpeechAnalyzers>(std::move(analyserSettings), FfmpegMediaDecoder::shared());
    services->audioFileWriters = std::make_unique<FfmpegAudioFileWriters>(LinuxFileOps::shared());
    services->appleSpeechEngine = std::make_shared<AppleSpeechTranscriberEngine>(AppleSpeechTranscriberEngine::Services {
        .os = *services->osFeatures,
        .locales = *services->speechLocales,
        .analyzers = *services->speechAnalyzers,
        .temporaryFolders = *services->temporaryFolders,
        .audioFileWriters = *services->audioFileWriters,
        .files = LinuxFileOps::shared(),
        .meetingInputStatus = nullptr,
    });
    services->backendRuns = std::make_unique<AppleSpeechBackendRunControl>(services->appleSpeechEngine);
    services->failureDetails = std::make_unique<WordingTranscriptionFailureDetails>();
    services->workspace = std::make_unique<DesktopWorkspace>();
    services->speakerAlignment = std::make_unique<TurnSpeakerAlignment>();
    // The compiled model's store beside the speech models; this build pins no
    // such model and has no runtime for it, so it is never fetched.
    services->speakerModelLastCheck = std::make_unique<SpeakerModelLastCheck>();
    services->speakerModelStore = std::make_unique<Nemotron3ModelStore>(
        LinuxFileOps::shared(), *services->clock, services->modelStore->locations().applicationSupport);
    services->speakerModelRuntime = std::make_unique<UnavailableSpeakerModelRuntime>();
    // Where the speech runner was built, speakers are identified by the two
    // ONNX models the catalogue names, run in a runner of their own.
    std::optional<DiarizationManager::OnnxSpeakers> onnxSpeakers;
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    services->onnxSpeakerModelFiles = std::make_unique<OnnxSpeakerModelStore>(
        LinuxFileOps::shared(), *services->clock, services->modelStore->locations().applicationSupport,
        speakerModelSpec, modelTransfers);
    services->speakerDiarizationRunner = std::make_unique<LocalSpeakerDiarizationRunner>();
    onnxSpeakers.emplace(DiarizationManager::OnnxSpeakers{*services->onnxSpeakerModelFiles,
                                                          *services->speakerDiarizationRunner,
                                                          QString::fromUtf16(DiarizationManager::kPresetName),
                                                          onnxSpeechComputeThreads()});
#endif
    services->diarizationNormalizer = std::make_unique<NormalizedAudioSource>(
        FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), *services->temporaryFolders,
        StatvfsVolumeCapacity::shared(), *services->clock);
    services->diarizationAudio =
        std::make_unique<DiarizationAudioMaterializer>(FfmpegMediaDecoder::shared(), *services->diarizationNormalizer);
    // Identification runs wait on the transcription gate with every other
    // model work and keep the machine awake while they run.
    services->diarizationDurations = std::make_unique<MediaAudioDurationReader>(FfmpegMediaDecoder::shared());
    services->diarization = std::make_unique<DiarizationManager>(DiarizationManager::Services{
        *services->speakerModelStore, *services->speakerModelRuntime, *services->settings, LinuxFileOps::shared(),
        *services->speakerModelLastCheck, *services->clock, *services->diarizationAudio,
        Nemotron3ModelSpec::current(), *services->transcriptionGate, services->idleSleepHold.get(),
        // This build has one version; it stands for the build number too.
        services->diarizationDurations.get(),
        DiarizationSystemInfo::read(AppInfo::shortVersion(), AppInfo::shortVersion())
            .withBuildReceipt(services->buildProvenance->loadBundleReceipt()),
        std::move(onnxSpeakers)});
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    services->speakerModelInstallation =
        std::make_unique<OnnxSpeakerModelInstallation>(*services->onnxSpeakerModelFiles);
#else
    services->speakerModelInstallation = std::make_unique<Nemotron3SpeakerModelInstallation>(
        *services->speakerModelStore, Nemotron3ModelSpec::current());
#endif
    // A meeting note's edit goes into its manifest first; the library mirrors it.
    services->meetingManifests =
        std::make_unique<MeetingStoreManifestEdits>(*services->meetingStore, *services->clock, LinuxFileOps::shared());
    // This build has one version; it stands for the build number too.
    auto voiceTypingDiagnostics = std::make_unique<JsonFileVoiceTypingDiagnostics>(
        JsonFileVoiceTypingDiagnostics::Services {
            LinuxFileOps::shared(), AppInfo::stateFolder() + u'/' + JsonFileVoiceTypingDiagnostics::kFileName.toString(),
            *services->settings, *services->clock, *services->timers, {AppInfo::shortVersion(), AppInfo::shortVersion()}},
        *services->buildProvenance);
    VoiceTypingReadinessSink& voiceTypingReadinessSink = voiceTypingDiagnostics->readinessSink();
    services->voiceTypingDiagnostics = std::move(voiceTypingDiagnostics);
    services->primarySelection = std::make_unique<QtPasteboard>(QClipboard::Selection);
    if (platform == u"xcb"_s)
        services->runningApplications = std::make_unique<XcbRunningApplications>(QString(), AppInfo::desktopFileName());
    else
        services->runningApplications = std::make_unique<NullRunningApplications>();
    services->virevidRuns = std::make_unique<ApplicationVirevidRunServices>(ApplicationVirevidRunServices::Services {
        FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), *services->temporaryFolders,
        StatvfsVolumeCapacity::shared(), *services->clock, *services->storage,
        dynamic_cast<SoundManager*>(services->soundCues.get()), MainThreadWatchdog::shared(), *services->modelStore,
        ResourceLocator::forApplication()});
    services->transcriptTextRules = std::make_unique<StandardTranscriptTextRules>(*services->languageRecognizer);
    auto followUpWork = std::make_unique<ForwardingNoteFollowUpWork>();
    services->stateFollowUpWork = followUpWork.get();
    services->followUpWork = std::move(followUpWork);
    // The grant and the trigger key rest on the keyboard layer; the monitor
    // and the grant refer to each other, so the monitor is handed over once
    // both exist.
    services->accessibility = std::make_unique<AccessibilityManager>(AccessibilityManager::Services{
        *services->keyboard, *services->keyboard, *services->runningApplications, *services->settings,
        *services->timers,
        AppInfo::bundleInfo()});
    services->textInserter = std::make_unique<PastingVoiceTypingTextInserter>(PastingVoiceTypingTextInserter::Services{
        *services->pasteboard, *services->primarySelection, *services->runningApplications, *services->keyboard,
        *services->accessibility, *services->settings, *services->clock, *services->timers});
    services->liveInserters = std::make_unique<AccessibilityStreamingTextInserterFactory>(
        AccessibilityStreamingTextInserter::Services{*services->accessibility, *services->focusedElements,
                                                     *services->runningApplications, *services->keyboard,
                                                     *services->timers, *services->settings});
    services->meetingTranscripts = std::make_unique<MeetingStoreTimestampRecovery>(*services->meetingStore);
    services->videoImports = std::make_unique<ProbingVideoImportControl>(FfmpegVideoMedia::shared());
    services->recordStreams = std::make_unique<PulseAudioRecordStreams>(*services->audioDevices);
    services->recordingFiles = std::make_unique<WavRecordingFiles>();
    services->sleepEvents = std::make_unique<LogindSystemSleepEvents>();
    services->latencyTrace = &processLatencyTrace();
    services->keyMonitor = std::make_unique<FnKeyMonitor>(FnKeyMonitor::Services{
        *services->keyboard, *services->accessibility, *services->sleepEvents, *services->settings, *services->clock,
        *services->timers, processLatencyTrace()});
    services->accessibility->setKeyMonitor(services->keyMonitor.get());
    services->voiceTyping = std::make_unique<KeyMonitorVoiceTypingControl>(*services->keyMonitor, *services->accessibility);
    services->auhalRecorder = std::make_shared<AUHALRecorder>(AUHALRecorder::Services {
        *services->audioDevices, *services->microphones, *services->microphonePermission, *services->settings,
        *services->recordStreams, *services->recordingFiles, *services->sleepEvents, *services->clock,
        *services->timers, processLatencyTrace(), voiceTypingReadinessSink,
        services->levelMonitor.get(), AUHALRecorder::Thread::own});
    services->recorder = std::make_shared<Recorder>(Recorder::Services {
        *services->microphonePermission, *services->microphones, *services->levelMonitor, *services->audioDevices,
        *services->inputTap, *services->audioFileWriters, *services->temporaryFolders, *services->clock,
        *services->timers});
    services->recording = std::make_unique<ApplicationRecordingServices>(ApplicationRecordingServices::Services {
        *services->microphonePermission, *services->levelMonitor, dynamic_cast<SoundManager*>(services->soundCues.get()),
        *services->microphones, *services->audioDevices});
    services->audioPlayers = std::make_unique<QtAudioPlayerFactory>(FfmpegMediaDecoder::shared());
    services->playbackPreflight =
        std::make_unique<AudioPlaybackPreflight>(FfmpegMediaDecoder::shared(), *services->audioPlayers);
    services->videoPlayers = std::make_unique<QtVideoPlaybackFactory>(*services->timers);
    // The Virevid library where the build has it; without it nothing loads,
    // so a vote is never taken and the text stays.
#ifdef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
    services->virevidRuntime = std::make_unique<VirevidCppRuntime>();
#else
    services->virevidRuntime = std::make_unique<UnavailableVirevidRuntime>();
#endif
    services->silenceVote = std::make_unique<SenseVoiceSilenceVote>(*services->virevidRuntime);
    services->virevidEngine = std::make_unique<VirevidContext::Services>(VirevidContext::Services {
        .runtime = *services->virevidRuntime,
        .metalBreaker = *services->deviceMemory,
        .settings = *services->settings,
        .files = LinuxFileOps::shared(),
        .temporaryFolders = *services->temporaryFolders,
        .os = *services->osFeatures,
        .integrityEvents = CoreMLFallbackRegistry::shared(),
        .mainThreadHeartbeat = [] { MainThreadWatchdog::shared().recordHeartbeat(); },
    });
    services->memoryStatus = std::make_unique<ProcMemoryStatus>();
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
    // A library abort on a damaged file would end the program: the file is
    // first opened in a child process, once per state of the file.
    services->parakeetOpenCheck =
        std::make_unique<ParakeetModelOpenCheck>(ParakeetModelOpenCheck::defaultCheckerPath());
    services->parakeetRuntime = std::make_unique<ParakeetCppModelRuntime>(0, services->parakeetOpenCheck.get());
#else
    services->parakeetRuntime = std::make_unique<UnavailableParakeetModelRuntime>();
#endif
    const ParakeetContext::Services parakeetEngine {
        parakeetInstallation, *services->parakeetRuntime, CoreMLFallbackRegistry::shared(),
        {}, *services->clock, *services->timers, *services->settings, *services->memoryStatus,
        *services->languageRecognizer};
    services->parakeetContext = std::make_shared<ParakeetContext>(parakeetEngine);
    // The ONNX speech library runs only in runner processes beside the
    // program, one per loaded model: it ends or crashes the process on some
    // damaged models. SenseVoice and Qwen3-ASR run as ONNX files in it, and
    // its availability opens their engines' MLX gate; a build that turns
    // MURMURSCRIBE_ONNX_SPEECH_ENGINES off gives the engines the unavailable
    // runtimes and the runner loads nothing for them.
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    services->speechRunner = std::make_unique<LocalSpeechRunner>();
#else
    services->speechRunner = std::make_unique<UnavailableSpeechRunner>();
#endif
#if defined(MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER) && defined(MURMURSCRIBE_ONNX_SPEECH_ENGINES)
    const int speechThreads = onnxSpeechComputeThreads();
    services->mlxRuntime = std::make_unique<OnnxSpeechMlxRuntime>(*services->speechRunner);
    services->senseVoiceRuntime = std::make_unique<OnnxSenseVoiceRuntime>(*services->speechRunner, speechThreads);
    services->qwen3Runtime = std::make_unique<OnnxQwen3AsrRuntime>(*services->speechRunner, speechThreads);
#else
    services->mlxRuntime = std::make_unique<UnavailableMlxRuntime>();
    services->senseVoiceRuntime = std::make_unique<UnavailableSenseVoiceRuntime>();
    services->qwen3Runtime = std::make_unique<UnavailableQwen3AsrRuntime>();
#endif
    services->senseVoiceContext = std::make_shared<SenseVoiceContext>(SenseVoiceContext::Services {
        *services->senseVoiceRuntime, *services->mlxRuntime, *services->engineModelChecks, *services->deviceMemory,
        *services->settings, *services->memoryStatus, *services->clock});
    const Qwen3ASR17BContext::Services qwen3Engine {
        *services->qwen3Runtime, *services->mlxRuntime, *services->deviceMemory, *services->settings,
        LinuxFileOps::shared(), *services->modelStore, *services->clock};
    services->qwen3ASR17BContext = std::make_shared<Qwen3ASR17BContext>(qwen3Engine);
    // Each model load makes its own engine objects from these; this build's
    // MLX model libraries are none (and the Parakeet library none where it
    // did not build), so those loads fail once and for good.
    services->modelLoads = std::make_unique<StoreModelLoadServices>(StoreModelLoadServices::Services {
        *services->modelStore, LinuxFileOps::shared(), *services->virevidEngine, parakeetEngine,
        *services->modelDiskSpace, *services->modelLoadDiagnostics, parakeetToolkitVersionTag(),
        SenseVoiceContext::Services {*services->senseVoiceRuntime, *services->mlxRuntime,
                                     *services->engineModelChecks, *services->deviceMemory, *services->settings,
                                     *services->memoryStatus, *services->clock},
        qwen3Engine});
    return services;
}
