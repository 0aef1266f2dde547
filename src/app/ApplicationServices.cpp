/*
 * Builds the program's services in one long function and takes them down in a set order.
 * createForLinux fills an ApplicationServices step by step, and its steps hand on references to
 * objects made earlier, so the statement order is the dependency order: moved above something it
 * dereferences, a step would read an empty pointer. Two objects are also published process-wide
 * through setShared, and two pairs that need each other are joined by a setter once both exist.
 * The destructor withdraws the shared pointers and resets chosen users before what they use; the
 * remaining members follow after it.
 */
#include "app/ApplicationServices.h"

#include "platform/dialogs/DialogService.h"
#include "platform/appearance/DesktopAppearance.h"
#include "platform/accessibility/Announcer.h"
#include "platform/loginitem/LoginItemService.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/update/UpdateTransport.h"
#include "platform/mounts/VolumeMountWatcher.h"
#include "platform/activation/ApplicationActivationWatcher.h"
#include "platform/hotkeys/GlobalHotKeys.h"
#include "platform/media/AudioFileWriter.h"
#include "api/LocalAPIHelperInstaller.h"
#include "speakers/store/SpeakerModelInstallation.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/speech/SpeechAssetInventory.h"
#include "platform/os/OsFeatures.h"
#include "ui/hud/FloatingRecorderWindowController.h"

#include "api/LocalApiControl.h"
#include "app/ApplicationLocalApi.h"
#include "app/ApplicationMeetingCoordination.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationPlatformLayers.h"
#include "app/ApplicationSpeakerIdentification.h"
#include "app/ApplicationSpeechEngines.h"
#include "app/ApplicationStallReporter.h"
#include "app/AppInfo.h"
#include "app/ShellDiagnosticsHooks.h"
#include "app/ApplicationCrashReporting.h"
#include "export/SubtitleTranslationProgressWindows.h"
#include "translation/apertium/ApertiumTranslationFramework.h"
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
#include "platform/appearance/AccessibilityDisplaySettings.h"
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
#include "state/VirevidState.h"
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
#include "models/manager/ModelManager.h"
#include "models/manager/ModelManagerInstallQueries.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelStore.h"
#include "models/ModelInstallWork.h"
#include "models/ModelDiskSpacePolicy.h"
#include "models/ModelInstallQueries.h"
#include "models/manager/ModelManagerVirevidRedownloads.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "platform/media/QtVideoPlayback.h"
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
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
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
#include "models/checks/EngineModelChecks.h"
#include "recognition/ModelLifecycle.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/apps/NullRunningApplications.h"
#include "platform/apps/XcbRunningApplications.h"
#include "voicetyping/JsonFileVoiceTypingDiagnostics.h"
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
#include "runtimes/onnxspeech/SpeechRunner.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
#include "runtimes/parakeet/ParakeetModelOpenCheck.h"
#endif
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
#include "speakers/store/OnnxSpeakerModelSpec.h"
#endif
#include "speakers/DiarizationAudio.h"
#include "speakers/DiarizationManager.h"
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
#include <QQuickWindow>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

// The latency trace of a trigger press is the process's own: the recorder,
// which may finish a stop after the services are gone, reads it.
FnLatencyTrace& processLatencyTrace() {
    // Built on the first call and destroyed only at process exit, so references given out by
    // createForLinux stay valid after the services are destroyed. A second set of services would
    // get the same trace.
    static FnLatencyTrace trace(SystemClock::shared());
    return trace;
}

} // namespace

// Defined here, where the service headers are included, so that the members' construction and
// clean-up are compiled against complete types; a unique_ptr needs the complete type to delete its
// object.
ApplicationServices::ApplicationServices() = default;

// The order below matters; members it does not reset are destroyed after the body, in reverse
// order of declaration. The null checks also serve a half-filled object: if a step of
// createForLinux throws, this runs with the later members still empty.
ApplicationServices::~ApplicationServices() {
    // The watchdog's thread outlives these services; the stall reporter it
    // feeds, and the settings and clock that reporter reads, do not.
    if (stallReporter)
        MainThreadWatchdog::shared().detachStallReporter(*stallReporter);
    // The manager hands its first install to the service, which goes first.
    if (languageModels)
        languageModels->setPreloader(nullptr);
    // The completion was built over both the service and the model manager, so it goes before
    // either; the service then goes while the manager it refers to still exists.
    languageModelCompletion.reset();
    languageModelService.reset();
    // A translated subtitle export still running at quit has its progress
    // window in the windows' engine: the panel and its windows go before it.
    subtitleExportSavePanel.reset();
    // This holds for a run without exports too: reset on an empty pointer does nothing. The
    // progress windows go last of the four, still ahead of the window system below.
    detailExports.reset();
    subtitleTranslationRuns.reset();
    subtitleTranslationWindows.reset();
    // The floating recorder's content may still be loading in the windows'
    // engine (a quit under a test host never closed it): it goes before
    // the engine.
    if (floatingRecorder)
        floatingRecorder->closeWindow();
    // Windows hold pointers to view models owned elsewhere; they go first.
    windows.reset();
    // The library's queue may still count into the benchmark until it is gone.
    library.reset();
    // The coordinator's stop holds the idle-sleep hold and reads the settings.
    meetingLifecycle = nullptr;
    meetings = nullptr;
    meetingCoordination.reset();
    // The library lifecycle was built over this storage, which is why its reset stands above. The
    // meeting store keeps two callbacks that refer to the storage as well, so they must not be
    // called from here on.
    storage.reset();
    // A detached prewarm may still hold the recorder: it lets go of its
    // stream, its file and the sleep events here, while they exist.
    if (auhalRecorder)
        auhalRecorder->shutdown();
    // Withdrawn here, while the object still exists: the member is destroyed after this body, and
    // an address left in the shared slot would then dangle.
    if (persistenceBenchmark)
        PersistenceBenchmark::setShared(nullptr);
    // The same for the device memory. The test for null covers a construction that failed before
    // anything was registered.
    if (deviceMemory)
        DeviceMemoryUtil::setShared(nullptr);
}

// For callers with no wishes about model transfers: the same build, with default-made options.
std::unique_ptr<ApplicationServices> ApplicationServices::createForLinux(std::unique_ptr<SettingsStore> settings,
                                                                         const QString& executablePath) {
    return createForLinux(std::move(settings), executablePath, ResumableTransferOptions {});
}

// settings must not be null, as it is dereferenced a few lines down. modelTransfers goes to the
// model manager and to the speaker identification, so both work under the same options.
std::unique_ptr<ApplicationServices> ApplicationServices::createForLinux(std::unique_ptr<SettingsStore> settings,
                                                                         const QString& executablePath,
                                                                         const ResumableTransferOptions& modelTransfers) {
    auto services = std::make_unique<ApplicationServices>();
    services->settings = std::move(settings);
    // The shared system clock is named directly because services->clock is still empty;
    // makeApplicationPlatformLayers sets it further down. If the executable's own name cannot be
    // had, value_or hands on an empty string in its place.
    services->deviceMemory = std::make_unique<DeviceMemoryUtil>(
        *services->settings, SystemClock::shared(),
        DeviceMemoryUtil::Environment {
            &DeviceMemoryUtil::isOtherLiveInstanceOfThisProgram,
            DeviceMemoryUtil::crashReportsIn(LinuxFileOps::shared(),
                                             CrashReportReader::diagnosticReportsFolder(AppInfo::stateFolder()),
                                             ProcessInstances::ownExecutableFileName().value_or(QString())),
            AppInfo::shortVersion()});
    // Only the address is registered, not ownership, so the destructor has to take it back.
    DeviceMemoryUtil::setShared(services->deviceMemory.get());
    // Read once per process, before the first cached file check or count.
    const bool optimizationsDisabled =
        VirevidStateSettings::persistenceOptimizationsDisabled.read(*services->settings);
    PersistenceOptimizations::setDisabled(optimizationsDisabled);
    // The flag is turned round: with the setting at true the benchmark is made with false, and the
    // storage environment below gets the same turned value. The clock is again the shared one,
    // since services->clock is not set yet.
    services->persistenceBenchmark =
        std::make_unique<PersistenceBenchmark>(SystemClock::shared(), !optimizationsDisabled);
    PersistenceBenchmark::setShared(services->persistenceBenchmark.get());
    // From here on the clock, timers, dialogs and windows exist, and the storage environment that
    // follows dereferences the dialogs and the clock. The returned name is kept for the choice of
    // the running applications' list further down.
    const QString platform = makeApplicationPlatformLayers(*services, executablePath);

    TranscriptStorageEnvironment environment = TranscriptStorageEnvironment::forLinux(
        *services->settings, LinuxFileOps::shared(), *services->dialogs, PlainPathBookmarks::shared(),
        *services->clock, *services->persistenceBenchmark);
    environment.persistenceOptimizationsEnabled = !optimizationsDisabled;
    // Open editors and the coalesced save reach the old folder before a switch.
    environment.flushPendingSaves = [] { InFlightEditFlusher::shared().flushAll(); };
    // The environment is moved away here, so a flag or callback set on it after this line would
    // not reach the storage.
    services->storage = std::make_unique<TranscriptStorage>(std::move(environment));
    services->library = std::make_unique<StateLibraryLifecycle>(*services->storage);
    // An alias for the object on the heap, not for the pointer that owns it. The lambdas below
    // capture it by reference and stay valid after this function returns, for as long as
    // services->storage keeps the object.
    TranscriptStorage& storage = *services->storage;
    services->meetingStore = std::make_unique<MeetingTranscriptStorage>(MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [&storage]() -> std::optional<QString> {
            // audioDirectory can throw a StorageError. The callback answers with an optional, so
            // that error becomes an empty one instead of crossing into the meeting store;
            // exceptions of other types are not caught.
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
    // Made before the Parakeet folders, which are worked out from its parakeetModelDirectory:
    // QFileInfo::path drops the last part, so /data/models/parakeet would give /data/models.
    services->modelStore = std::make_unique<ModelStore>(LinuxFileOps::shared(), *services->settings,
                                                        ModelStoreLocations::forCurrentUser());
    // The Parakeet model folder lives in the store's own models folder; its
    // weight file comes from the model server or the user, and the load gate
    // reads its header before the library opens it.
    const ParakeetModelFolders parakeetFolders {QFileInfo(services->modelStore->parakeetModelDirectory()).path(),
                                                parakeetModelResourceURL(ResourceLocator::forApplication())};
    // A local value, copied into the engine checks below and handed to the speech engines at the
    // end of the function, so both go by the same folders and manifest.
    ParakeetInstallation parakeetInstallation {LinuxFileOps::shared(), parakeetFolders,
                                               ParakeetModelManifest::shipped(), isHostedByTestRunner()};
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
    // Set before the lambda below takes its copy; assigned later, the check would be missing from
    // that copy. A build without the Parakeet library leaves the field as it was made.
    parakeetInstallation.weightFileCheck = &checkParakeetWeightFile;
#endif
    // The user's own catalogue first, then the one shipped with the build;
    // without either no model download is offered.
    std::optional<ModelServerCatalogue> catalogue = loadModelServerCatalogue(
        LinuxFileOps::shared(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Murmurscribe"_s,
        ResourceLocator::forApplication());
    // The installation is captured by value because the local is gone once this function returns,
    // while the checks live on with the services.
    services->engineModelChecks = std::make_unique<StoreEngineModelChecks>(
        *services->modelStore, [parakeetInstallation] { return parakeetInstallation.ensureModelInstalled(); });
    // The capture access, cues, permission, input tap and both recorders below take this registry
    // by reference, so it has to stand before them.
    services->audioDevices = std::make_shared<PulseAudioDevices>();
    // System audio is the default sink's monitor: capture is allowed while
    // the sound server has one.
    services->screenCapture = std::make_unique<SoundServerScreenCaptureAccess>(*services->audioDevices);
    // Made before the cue players, which get its bare address and do not own it.
    services->ownCues = std::make_unique<OwnCueLedger>();
    services->cuePlayers = std::make_unique<PulseCuePlayers>(*services->audioDevices, services->ownCues.get());
    // The device registry is passed twice because it fills two roles of the sound manager. Two
    // places below cast soundCues back to SoundManager; an object of another class here would give
    // them null.
    services->soundCues = std::make_unique<SoundManager>(SoundManager::Services {
        *services->audioDevices, *services->audioDevices, *services->cuePlayers, ResourceLocator::forApplication(),
        LinuxFileOps::shared(), AppInfo::stateFolder() + u'/' + MuteRecoveryRecord::kFileName.toString(),
        *services->clock, *services->timers});
    // The hold made next is built over this inhibitor, and that hold in turn is given to the
    // transcription gate further down.
    services->sleepInhibitor = std::make_unique<LogindSleepInhibitor>();
    services->idleSleepHold = std::make_unique<InhibitorIdleSystemSleepHold>(
        *services->sleepInhibitor, AwakeClock {*services->clock, *services->timers});
    // The microphone registry before the meetings, whose near side reads the
    // user's choice from it.
    services->microphoneAuthorization = std::make_unique<SoundServerMicrophoneAuthorization>(*services->audioDevices);
    // The level monitor, the microphone manager and both recorders are given this one coordinator,
    // so they go by the same permission.
    services->microphonePermission =
        std::make_unique<MicrophonePermissionCoordinator>(*services->microphoneAuthorization, *services->timers);
    // The tap comes before the level monitor, whose environment is built over it; the microphone
    // manager then takes the monitor in turn.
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
    // || binds tighter than ?:, which leaves three cases: a file beside the executable wins;
    // failing that, the located one is used; with neither, the path beside the executable is kept
    // although no file is there.
    auto buildProvenance = std::make_unique<JsonBuildProvenance>(
        QFileInfo(receiptBeside).isFile() || receiptInstalled.isEmpty() ? receiptBeside : receiptInstalled);
    // Taken before the move and still good after it, since moving a unique_ptr leaves the object
    // where it is. It keeps the concrete type at hand for the launch hook below.
    JsonBuildProvenance& provenance = *buildProvenance;
    services->buildProvenance = std::move(buildProvenance);
    // Has to run before the model manager is made, which dereferences meetingLifecycle: nothing
    // earlier in this function, nor in makeApplicationPlatformLayers, sets that member.
    makeApplicationMeetingCoordination(*services, executablePath);
    // Given to the speech and the language model managers alike, so both judge free space through
    // one object.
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
    // The catalogue is moved in here, so whatever else is read from it, the language model's
    // catalogue and the speaker models' spec, has to be taken above. If none was loaded, an empty
    // optional goes in.
    services->modelManager = std::make_unique<ModelManager>(ModelManager::Services {
        *services->modelStore, *services->settings, *services->temporaryFolders, *services->engineModelChecks,
        *services->meetingLifecycle, *services->osFeatures, *services->modelDiskCapacity, *services->clock,
        *services->timers, std::move(catalogue), modelTransfers});
    // Its construction is the start-up scan of the language model files.
    services->languageModels = std::make_unique<LLMModelManager>(LLMModelManager::Services{
        *services->modelStore, *services->settings, *services->modelDiskCapacity, *services->clock,
        std::move(languageModelCatalogue)});
    // Before the language model service, which takes it by reference together with the manager.
    services->applicationActivity = std::make_unique<QGuiApplicationActivity>();
    services->languageModelService = std::make_unique<LLMService>(LLMService::Services{
        *services->languageModels, *services->clock, *services->timers, *services->applicationActivity});
    // Closes the circle: the service is built over the manager, so the manager can only learn of
    // the service now. The destructor clears this pointer again before it resets the service.
    services->languageModels->setPreloader(services->languageModelService.get());
    services->languageModelCompletion =
        std::make_unique<LLMServiceCompletion>(*services->languageModelService, *services->languageModels);
    // The translation gate says whether the machine has the service at all.
    if (services->osFeatures->translationAvailable())
        services->translationFramework = ApertiumTranslationFramework::createIfAvailable();
    // This and the next object both refer to the one model manager, so neither can be made before
    // it.
    services->models = std::make_unique<ModelManagerInstallQueries>(*services->modelManager);
    services->virevidRedownloads = std::make_unique<ModelManagerVirevidRedownloads>(*services->modelManager);
    auto lifecycle = std::make_unique<StateModelLifecycle>();
    // get() has to come before the move, which empties the local. The services then hold one
    // object twice: modelLifecycle owns it, and this bare pointer keeps its concrete type within
    // reach.
    services->stateModelLifecycle = lifecycle.get();
    services->modelLifecycle = std::move(lifecycle);
    // Read once and given to both the load diagnostics and the disk space policy, so the two speak
    // of the same folder.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The program's own folder is cut from the executable path: /opt/app/bin/run would give
    // /opt/app/bin. A relative path is first resolved against the working directory.
    services->modelLoadDiagnostics = std::make_unique<ModelLoadDiagnosticEnvironment>(ModelLoadDiagnosticEnvironment {
        LinuxFileOps::shared(), StatvfsVolumeCapacity::shared(), ResourceLocator::forApplication().folders(),
        QFileInfo(executablePath).absolutePath(), dataFolder, QDir::homePath()});
    services->modelDiskSpace = std::make_unique<ModelDiskSpacePolicy>(
        LinuxFileOps::shared(), StatvfsVolumeCapacity::shared(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), dataFolder, QDir::homePath());
    makeApplicationLocalApiServer(*services);
    {
        ShellDiagnosticsHooks::Actions actions;
        // The captured object is the one services->buildProvenance owns, so the hook may be called
        // only while the services live.
        actions.prepareBuildProvenance = [&provenance] { provenance.prepareAtLaunch(); };
        actions.checkCrashReports = ApplicationCrashReporting::makeCrashReportCheck(*services);
        services->diagnostics = std::make_unique<ShellDiagnosticsHooks>(std::move(actions));
    }
    {
        std::unique_ptr<MainThreadStallReporter> stalls =
            makeApplicationStallReporter(*services->settings, *services->clock);
        // As with the model lifecycle, the address is read before the move. The owning member,
        // stallReporter, is the one the destructor uses to detach the reporter from the watchdog.
        services->mainThreadStalls = stalls.get();
        services->stallReporter = std::move(stalls);
    }
    services->statusBar = std::make_unique<StatusBarControllerFactory>();
    auto externalImports = std::make_unique<StateExternalImports>();
    // The same order again: the concrete pointer is kept first, then ownership passes to imports.
    services->stateExternalImports = externalImports.get();
    services->imports = std::move(externalImports);
    // The panel's window is made once, now, and kept; without the windows'
    // engine every show is skipped with its line.
    {
        // The cast gives null when the window system is of another class. The controller is made
        // all the same, with a null engine, so floatingRecorder itself can be dereferenced in
        // either case.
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
    // Made ahead of the transcript text rules, which take it by reference further down.
    services->languageRecognizer = std::make_unique<Cld2DominantLanguageRecognizer>();
    // Model work keeps the machine awake while it holds the transcription
    // gate; switches queue on their own gate first, which holds nothing.
    services->transcriptionGate = std::make_unique<TranscriptionOperationGate>(
        *services->clock, *services->timers, services->idleSleepHold.get());
    // The null hold is the difference between the two gates: a switch that waits or runs under
    // this one does not keep the machine awake by it.
    services->modelSwitchGate =
        std::make_unique<TranscriptionOperationGate>(*services->clock, *services->timers, nullptr);
    makeApplicationSystemSpeech(*services);
    services->failureDetails = std::make_unique<WordingTranscriptionFailureDetails>();
    services->workspace = std::make_unique<DesktopWorkspace>();
    services->speakerAlignment = std::make_unique<TurnSpeakerAlignment>();
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    // speakerModelSpec is declared only under this same macro, hence the two forms of the call. It
    // is itself empty when no catalogue was loaded or the catalogue yields no spec.
    makeApplicationSpeakerIdentification(*services, speakerModelSpec, modelTransfers);
#else
    // There is no spec variable to name in this build, so an empty optional is passed, the same
    // value the other branch passes when it has no catalogue.
    makeApplicationSpeakerIdentification(*services, std::nullopt, modelTransfers);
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
    // Fetched while the local still has its concrete type. The recorder far below is given this
    // reference, so the diagnostics object has to be made before it.
    VoiceTypingReadinessSink& voiceTypingReadinessSink = voiceTypingDiagnostics->readinessSink();
    services->voiceTypingDiagnostics = std::move(voiceTypingDiagnostics);
    // On X11 this is the text last highlighted, which a middle click pastes. It is separate from
    // the ordinary clipboard, so the text inserter below takes it as a dependency of its own.
    services->primarySelection = std::make_unique<QtPasteboard>(QClipboard::Selection);
    // Decided by the name Qt reported: under wayland, for example, the null list is made. One of
    // the two is made in either case, because the accessibility manager and the inserters
    // dereference this member.
    if (platform == u"xcb"_s)
        services->runningApplications = std::make_unique<XcbRunningApplications>(QString(), AppInfo::desktopFileName());
    else
        services->runningApplications = std::make_unique<NullRunningApplications>();
    // The sound manager goes in as a pointer that may be null, since the cast fails if soundCues
    // holds another class. The stores and folders are dereferenced and must exist by now.
    services->virevidRuns = std::make_unique<ApplicationVirevidRunServices>(ApplicationVirevidRunServices::Services {
        FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), *services->temporaryFolders,
        StatvfsVolumeCapacity::shared(), *services->clock, *services->storage,
        dynamic_cast<SoundManager*>(services->soundCues.get()), MainThreadWatchdog::shared(), *services->modelStore,
        ResourceLocator::forApplication()});
    services->transcriptTextRules = std::make_unique<StandardTranscriptTextRules>(*services->languageRecognizer);
    auto followUpWork = std::make_unique<ForwardingNoteFollowUpWork>();
    // Once more the address before the move: stateFollowUpWork keeps the concrete
    // ForwardingNoteFollowUpWork, while followUpWork owns it.
    services->stateFollowUpWork = followUpWork.get();
    services->followUpWork = std::move(followUpWork);
    // The grant and the trigger key rest on the keyboard layer; the monitor
    // and the grant refer to each other, so the monitor is handed over once
    // both exist.
    services->accessibility = std::make_unique<AccessibilityManager>(AccessibilityManager::Services{
        *services->keyboard, *services->keyboard, *services->runningApplications, *services->settings,
        *services->timers,
        AppInfo::bundleInfo()});
    // Comes after the accessibility grant, the running applications and the primary selection,
    // since it dereferences all three.
    services->textInserter = std::make_unique<PastingVoiceTypingTextInserter>(PastingVoiceTypingTextInserter::Services{
        *services->pasteboard, *services->primarySelection, *services->runningApplications, *services->keyboard,
        *services->accessibility, *services->settings, *services->clock, *services->timers});
    // Gets the same grant, keyboard layer and running applications as the pasting inserter, so
    // both ways of entering text work from one view of the desktop.
    services->liveInserters = std::make_unique<AccessibilityStreamingTextInserterFactory>(
        AccessibilityStreamingTextInserter::Services{*services->accessibility, *services->focusedElements,
                                                     *services->runningApplications, *services->keyboard,
                                                     *services->timers, *services->settings});
    services->meetingTranscripts = std::make_unique<MeetingStoreTimestampRecovery>(*services->meetingStore);
    services->videoImports = std::make_unique<ProbingVideoImportControl>(FfmpegVideoMedia::shared());
    services->recordStreams = std::make_unique<PulseAudioRecordStreams>(*services->audioDevices);
    services->recordingFiles = std::make_unique<WavRecordingFiles>();
    // Made before the key monitor and the recorder, which are both given this one source of sleep
    // events.
    services->sleepEvents = std::make_unique<LogindSystemSleepEvents>();
    // Not owned: it points at the process's own trace, the same one that the key monitor and the
    // recorder are given, so their entries meet in one place.
    services->latencyTrace = &processLatencyTrace();
    // Built over the finished grant, which itself has no monitor until the setter below has run.
    services->keyMonitor = std::make_unique<FnKeyMonitor>(FnKeyMonitor::Services{
        *services->keyboard, *services->accessibility, *services->sleepEvents, *services->settings, *services->clock,
        *services->timers, processLatencyTrace()});
    // Completes the pair. Each of the two now refers to the other, so neither may call across once
    // its partner is destroyed.
    services->accessibility->setKeyMonitor(services->keyMonitor.get());
    services->voiceTyping = std::make_unique<KeyMonitorVoiceTypingControl>(*services->keyMonitor, *services->accessibility);
    // Shared, because a prewarm still running may hold the recorder beyond the services. Dropping
    // the pointer would then not end it, which is why the destructor calls shutdown outright.
    services->auhalRecorder = std::make_shared<AUHALRecorder>(AUHALRecorder::Services {
        *services->audioDevices, *services->microphones, *services->microphonePermission, *services->settings,
        *services->recordStreams, *services->recordingFiles, *services->sleepEvents, *services->clock,
        *services->timers, processLatencyTrace(), voiceTypingReadinessSink,
        services->levelMonitor.get(), AUHALRecorder::Thread::own});
    // Takes the same permission coordinator, microphone manager, level monitor and device registry
    // as auhalRecorder, so both recorders go by one choice of microphone.
    services->recorder = std::make_shared<Recorder>(Recorder::Services {
        *services->microphonePermission, *services->microphones, *services->levelMonitor, *services->audioDevices,
        *services->inputTap, *services->audioFileWriters, *services->temporaryFolders, *services->clock,
        *services->timers});
    // If soundCues is not a SoundManager the cast gives null, and ApplicationRecordingServices
    // then plays no cues and leaves the output as it is. The other four are dereferenced and must
    // exist.
    services->recording = std::make_unique<ApplicationRecordingServices>(ApplicationRecordingServices::Services {
        *services->microphonePermission, *services->levelMonitor, dynamic_cast<SoundManager*>(services->soundCues.get()),
        *services->microphones, *services->audioDevices});
    // Before the preflight, which refers to this factory; the two are given the same shared FFmpeg
    // decoder.
    services->audioPlayers = std::make_unique<QtAudioPlayerFactory>(FfmpegMediaDecoder::shared());
    services->playbackPreflight =
        std::make_unique<AudioPlaybackPreflight>(FfmpegMediaDecoder::shared(), *services->audioPlayers);
    services->videoPlayers = std::make_unique<QtVideoPlaybackFactory>(*services->timers);
    // Stands last because it is handed the whole services object and can find there what was made
    // above. The installation it takes already carries the weight file check, where the build has
    // one.
    makeApplicationSpeechEngines(*services, parakeetInstallation);
    // Returning moves the pointer and not the object, so the addresses published through setShared
    // and the references the services hold to one another stay valid.
    return services;
}
