#pragma once

#include "recognition/virevid/VirevidContext.h"

#include <QString>

#include <memory>

class AppleSpeechCapabilityService;
class AppleSpeechTranscriberEngine;
class ApplicationActivationWatcher;
class AudioFileWriters;
class AudioInputTap;
class AudioLevelMonitor;
class AudioDurationReader;
class BackendRunControl;
class Clock;
class CuePlayers;
class OwnCueLedger;
class DesktopOpener;
class DeviceMemoryUtil;
class DialogService;
class DiagnosticsHooks;
class DiarizationAudioMaterializer;
class DiarizationManager;
class DominantLanguageRecognizer;
class EngineModelChecks;
class ExternalImports;
class StateExternalImports;
class FloatingRecorderControl;
class Pasteboard;
class RunningApplications;
class IdleSystemSleepHold;
class LocalApiControl;
class LocalApiServerControl;
class BuildProvenance;
class LocalAPIHelperInstaller;
class LoginItemService;
class ApplicationMeetings;
class MeetingControl;
class MeetingLifecycleQuery;
class MeetingManifestEdits;
class MeetingTimestampRecoveryStore;
class MeetingTranscriptStorage;
class MemoryStatus;
class MlxRuntime;
class Nemotron3ModelStore;
class NormalizedAudioSource;
class MicrophoneAuthorization;
class MicrophoneManager;
class MicrophonePermissionCoordinator;
class ModelDiskCapacity;
class ModelDiskSpacePolicy;
class ModelInstallQueries;
class ModelLifecycle;
class ApplicationActivity;
class LLMModelManager;
class LLMService;
class ModelManager;
class ModelStore;
class OsFeatures;
class ParakeetContext;
class ParakeetModelOpenCheck;
class ParakeetModelRuntime;
class PocketSphinxSpeechLocales;
class PulseAudioDevices;
class Qwen3ASR17BContext;
class Qwen3AsrRuntime;
class PersistenceBenchmark;
class ScreenCaptureAccess;
class SenseVoiceContext;
class SenseVoiceModelRuntime;
class SenseVoiceSilenceVote;
class SettingsStore;
class SleepInhibitor;
class SpeechAnalyzers;
class SpeechAssetInventory;
class SpeechRunner;
class SoundCues;
class SpeakerAlignment;
class OnnxSpeakerModelFiles;
class SpeakerDiarizationRunner;
class SpeakerModelInstallation;
class SpeakerModelLastCheck;
class SpeakerModelRuntime;
class SpeechRunner;
class SpokenPunctuationApplier;
class StallReporter;
class MainThreadStallReporter;
class StateLibraryLifecycle;
class StateModelLifecycle;
class StatusBarFactory;
class SubtitleExportSavePanel;
class SubtitleTranslationExportRuns;
struct DetailExportServices;
class AUHALRecorder;
class AudioPlaybackPreflight;
class AudioPlayerFactory;
class VideoPlaybackFactory;
class AudioRecordStreams;
class RecordingFiles;
class RecordingServices;
class Recorder;
class SystemSleepEvents;
class TemporaryFolders;
class TimerSource;
class TranscriptionFailureDetails;
class TranscriptionOperationGate;
class TranscriptStorage;
class UpdateTransport;
class VirevidRuntime;
class VolumeMountWatcher;
class VoiceTypingControl;
class VoiceTypingDiagnostics;
class ModelLoadServices;
class VirevidRunServices;
class TranscriptTextRules;
class NoteFollowUpWork;
class ForwardingNoteFollowUpWork;
class SubtitleTranslationProgressWindows;
class TranslationFramework;
class LanguageModelCompletion;
class VoiceTypingStreamingTextInserterFactory;
class VoiceTypingTextInserter;
class AccessibilityManager;
class FnKeyMonitor;
class FnLatencyTrace;
class VideoImportControl;
class VirevidModelRedownloads;
class WindowSystem;
class DesktopAppearance;
class Announcer;
class FocusedElements;
class AccessibilityDisplaySettings;
class Workspace;
class BackgroundQueue;
class XcbKeyboardLayer;
class GlobalHotKeys;
struct ModelLoadDiagnosticEnvironment;
struct ResumableTransferOptions;

// The composition root's parts: one implementation per service. Subsystems
// that are not built yet are their null implementations here, and only here.
// Everything lives for the life of the process.
struct ApplicationServices {
    std::unique_ptr<SettingsStore> settings;
    // The engines' crash breakers over the settings, DeviceMemoryUtil::shared()
    // while these live; made first, so its audit of the sentinels of earlier
    // processes runs at launch.
    std::unique_ptr<DeviceMemoryUtil> deviceMemory;
    Clock* clock = nullptr;
    TimerSource* timers = nullptr;
    BackgroundQueue* background = nullptr;
    std::unique_ptr<ScreenCaptureAccess> screenCapture;
    std::unique_ptr<OsFeatures> osFeatures;
    std::unique_ptr<DialogService> dialogs;
    std::unique_ptr<WindowSystem> windows;
    // The desktop's light or dark look and the display preferences the
    // windows draw with.
    std::unique_ptr<DesktopAppearance> desktopAppearance;
    std::unique_ptr<AccessibilityDisplaySettings> accessibilityDisplay;
    // What the screen reader is asked to speak.
    std::unique_ptr<Announcer> announcer;
    // The focused field of another application, which live typing checks.
    std::unique_ptr<FocusedElements> focusedElements;
    std::unique_ptr<LoginItemService> loginItem;
    std::unique_ptr<DesktopOpener> desktop;
    std::unique_ptr<UpdateTransport> updateTransport;
    // Where a library on a drive mounted later, or one waiting for access,
    // may have come back.
    std::unique_ptr<VolumeMountWatcher> volumeMounts;
    std::unique_ptr<ApplicationActivationWatcher> applicationActivations;
    // The session's keyboard: the key tap, the key poster and the
    // Accessibility grant that both rest on.
    std::unique_ptr<XcbKeyboardLayer> keyboard;
    // System-wide key combinations, grabbed on the X server.
    std::unique_ptr<GlobalHotKeys> globalHotKeys;

    // The benchmark is PersistenceBenchmark::shared() while these live.
    std::unique_ptr<PersistenceBenchmark> persistenceBenchmark;
    std::unique_ptr<TranscriptStorage> storage;
    // Over the storage; the app attaches the state once it exists.
    std::unique_ptr<StateLibraryLifecycle> library;
    // The user's private temporary folder.
    std::unique_ptr<TemporaryFolders> temporaryFolders;
    // The speech model store and its manager, which start-up's install
    // queries answer from; the manager's creation sweeps the store.
    std::unique_ptr<ModelStore> modelStore;
    std::unique_ptr<EngineModelChecks> engineModelChecks;
    // The meeting coordinator with its neighbours; `meetings` and
    // `meetingLifecycle` are the coordinator, and the library's meeting
    // questions lead to it too. Made before the model manager, which asks it.
    std::unique_ptr<ApplicationMeetings> meetingCoordination;
    MeetingLifecycleQuery* meetingLifecycle = nullptr;
    std::unique_ptr<ModelDiskCapacity> modelDiskCapacity;
    std::unique_ptr<ModelManager> modelManager;
    // The language model files in the models folder's "LLM" folder, their
    // selection and their download; over the store and the settings.
    std::unique_ptr<LLMModelManager> languageModels;
    // The one language model service over that selection: loads on first
    // use, unloads when idle, after the application lost focus or when the
    // selection moves; the manager's preloader while it lives.
    std::unique_ptr<ApplicationActivity> applicationActivity;
    std::unique_ptr<LLMService> languageModelService;
    // The state's titles and hooks over that service and the selection.
    std::unique_ptr<LanguageModelCompletion> languageModelCompletion;
    // The machine's translation service (Apertium); null where it is not
    // installed, and then no note offers translation.
    std::unique_ptr<TranslationFramework> translationFramework;
    std::unique_ptr<ModelInstallQueries> models;
    std::unique_ptr<ModelLifecycle> modelLifecycle;
    // The lifecycle above, which reaches the state once the app attaches it.
    StateModelLifecycle* stateModelLifecycle = nullptr;
    // The same for `imports`, which reaches the state's media import once attached.
    StateExternalImports* stateExternalImports = nullptr;
    // What every model load consults: where its files lie and how much room
    // the disk leaves it.
    std::unique_ptr<ModelLoadDiagnosticEnvironment> modelLoadDiagnostics;
    std::unique_ptr<ModelDiskSpacePolicy> modelDiskSpace;
    std::unique_ptr<VoiceTypingControl> voiceTyping;
    MeetingControl* meetings = nullptr;
    std::unique_ptr<LocalApiControl> localApi;
    // The server behind `localApi`, to which the composition root hands the
    // request handler (setRequestHandler) once it has made one.
    LocalApiServerControl* localApiServer = nullptr;
    // The build's provenance receipt (written beside the program at each
    // build), which status and the voice typing diagnostics read.
    std::unique_ptr<BuildProvenance> buildProvenance;
    // Links the command-line helper for the settings' Integrations section.
    std::unique_ptr<LocalAPIHelperInstaller> localApiHelperInstaller;
    std::unique_ptr<DiagnosticsHooks> diagnostics;
    std::unique_ptr<StallReporter> stallReporter;
    // The same reporter, whose stored stalls the diagnostics report prints.
    MainThreadStallReporter* mainThreadStalls = nullptr;
    // The sound server's devices and the cue players on its connection;
    // the sound cues use both, so they come first. The players write where
    // and when each cue sounds into the ledger, which the meetings' system
    // audio reads to keep the program's own cues out of the far side.
    // Shared with meeting detection, whose captures may outlive the rest.
    std::shared_ptr<PulseAudioDevices> audioDevices;
    std::unique_ptr<OwnCueLedger> ownCues;
    std::unique_ptr<CuePlayers> cuePlayers;
    std::unique_ptr<SoundCues> soundCues;
    // Microphone access, the level meter's stream on the same connection,
    // and the device registry over them, in the order each needs the last.
    std::unique_ptr<MicrophoneAuthorization> microphoneAuthorization;
    std::unique_ptr<MicrophonePermissionCoordinator> microphonePermission;
    std::unique_ptr<AudioInputTap> inputTap;
    std::unique_ptr<AudioLevelMonitor> levelMonitor;
    std::unique_ptr<MicrophoneManager> microphones;
    std::unique_ptr<StatusBarFactory> statusBar;
    std::unique_ptr<ExternalImports> imports;
    std::unique_ptr<FloatingRecorderControl> floatingRecorder;
    std::unique_ptr<TranscriptionOperationGate> transcriptionGate;
    std::unique_ptr<TranscriptionOperationGate> modelSwitchGate;
    std::unique_ptr<SpokenPunctuationApplier> spokenPunctuation;
    std::unique_ptr<DominantLanguageRecognizer> languageRecognizer;
    std::unique_ptr<SleepInhibitor> sleepInhibitor;
    std::unique_ptr<IdleSystemSleepHold> idleSleepHold;
    std::unique_ptr<BackendRunControl> backendRuns;
    std::unique_ptr<TranscriptionFailureDetails> failureDetails;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<SpeakerAlignment> speakerAlignment;
    // The progress windows of translated subtitle exports, and the save panel
    // of SRT and WebVTT exports over them, which may translate the subtitles
    // (made with the state; the panel goes first). Null while there is none,
    // and those exports then stop.
    std::unique_ptr<SubtitleTranslationProgressWindows> subtitleTranslationWindows;
    // The translated exports under way, which the panel and the note pages'
    // exports start alike; what a note page's exports use of the application.
    std::unique_ptr<SubtitleTranslationExportRuns> subtitleTranslationRuns;
    std::unique_ptr<DetailExportServices> detailExports;
    std::unique_ptr<SubtitleExportSavePanel> subtitleExportSavePanel;
    // Speaker identification: the last check the diagnostics show; where the
    // speech runner was built, the two ONNX speaker models in the models
    // folder and the runner that diarizes with them, else the compiled
    // model's store over the unavailable runtime (its readiness fails at
    // once and nothing is downloaded); the manager, the audio it reads
    // through the normaliser, and whether the model is installed, for the
    // notes' speaker-label capability.
    std::unique_ptr<SpeakerModelLastCheck> speakerModelLastCheck;
    std::unique_ptr<OnnxSpeakerModelFiles> onnxSpeakerModelFiles;
    std::unique_ptr<SpeakerDiarizationRunner> speakerDiarizationRunner;
    std::unique_ptr<Nemotron3ModelStore> speakerModelStore;
    std::unique_ptr<SpeakerModelRuntime> speakerModelRuntime;
    std::unique_ptr<NormalizedAudioSource> diarizationNormalizer;
    std::unique_ptr<DiarizationAudioMaterializer> diarizationAudio;
    std::unique_ptr<AudioDurationReader> diarizationDurations;
    std::unique_ptr<DiarizationManager> diarization;
    std::unique_ptr<SpeakerModelInstallation> speakerModelInstallation;
    std::unique_ptr<MeetingManifestEdits> meetingManifests;
    std::unique_ptr<VoiceTypingDiagnostics> voiceTypingDiagnostics;
    // The application's clipboard with its change count.
    std::unique_ptr<Pasteboard> pasteboard;
    // The primary selection, which xterm pastes.
    std::unique_ptr<Pasteboard> primarySelection;
    // The other applications' windows and which of them is in front.
    std::unique_ptr<RunningApplications> runningApplications;
    // The state's model loads, Virevid runs of notes,
    // system speech operations, final text steps, follow-up work and the
    // dictation text inserter.
    std::unique_ptr<ModelLoadServices> modelLoads;
    std::unique_ptr<VirevidRunServices> virevidRuns;
    std::unique_ptr<TranscriptTextRules> transcriptTextRules;
    std::unique_ptr<NoteFollowUpWork> followUpWork;
    // The follow-up work above, whose titles reach the state once the app sets it.
    ForwardingNoteFollowUpWork* stateFollowUpWork = nullptr;
    std::unique_ptr<VoiceTypingTextInserter> textInserter;
    // Hold-to-record: the Accessibility grant over the keyboard layer, the
    // trigger-key monitor, and the live inserters of streaming dictations.
    std::unique_ptr<AccessibilityManager> accessibility;
    std::unique_ptr<FnKeyMonitor> keyMonitor;
    // The process's own: the recorder may read it after the services are gone.
    FnLatencyTrace* latencyTrace = nullptr;
    std::unique_ptr<VoiceTypingStreamingTextInserterFactory> liveInserters;
    std::unique_ptr<MeetingTimestampRecoveryStore> meetingTranscripts;
    // The one meeting store: the session folders under the library's
    // meetings folder.
    std::unique_ptr<MeetingTranscriptStorage> meetingStore;
    std::unique_ptr<VideoImportControl> videoImports;
    // The model manager's re-download of a model that failed to load.
    std::unique_ptr<VirevidModelRedownloads> virevidRedownloads;
    // The two recorders of recording control over the sound server, shared
    // with the state, and what recording control uses of the audio subsystem
    // besides them. The microphone recorder is also the live-sample source of
    // voice typing's preview.
    std::unique_ptr<AudioRecordStreams> recordStreams;
    std::unique_ptr<RecordingFiles> recordingFiles;
    std::unique_ptr<SystemSleepEvents> sleepEvents;
    std::shared_ptr<AUHALRecorder> auhalRecorder;
    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<RecordingServices> recording;
    // Note playback: the player and the check of a note's audio before it.
    std::unique_ptr<AudioPlayerFactory> audioPlayers;
    std::unique_ptr<AudioPlaybackPreflight> playbackPreflight;
    // The video page's playback, one per page's player controller.
    std::unique_ptr<VideoPlaybackFactory> videoPlayers;
    // The Virevid library, and the silence-word vote over its voice-activity
    // detector, which the SenseVoice run asks.
    std::unique_ptr<VirevidRuntime> virevidRuntime;
    std::unique_ptr<SenseVoiceSilenceVote> silenceVote;
    // What each Virevid engine object is made of, for the model load that
    // creates it; its live segment deliveries tell the main-thread watchdog
    // that the GUI thread runs.
    std::unique_ptr<VirevidContext::Services> virevidEngine;
    // The Parakeet engine object over the speech toolkit this build has (none:
    // every load fails at once), with the patch that restores its
    // joint-decision network; the state holds the engine for the runs.
    std::unique_ptr<MemoryStatus> memoryStatus;
    std::unique_ptr<ParakeetModelRuntime> parakeetRuntime;
    // Null where the build has no Parakeet library.
    std::unique_ptr<ParakeetModelOpenCheck> parakeetOpenCheck;
    std::shared_ptr<ParakeetContext> parakeetContext;
    // The MLX engines over what this build has: the speech runner's ONNX
    // models where the build has the ONNX speech library, else nothing
    // (their loads fail at once), for the state to hold. The runner (the
    // unavailable one in a build without the library) outlives the runtimes
    // over it.
    std::unique_ptr<SpeechRunner> speechRunner;
    std::unique_ptr<MlxRuntime> mlxRuntime;
    std::unique_ptr<SenseVoiceModelRuntime> senseVoiceRuntime;
    std::shared_ptr<SenseVoiceContext> senseVoiceContext;
    std::unique_ptr<Qwen3AsrRuntime> qwen3Runtime;
    std::shared_ptr<Qwen3ASR17BContext> qwen3ASR17BContext;
    // The system speech backend over PocketSphinx and Debian's model
    // packages: its locales and their assets, the capability service, the
    // analysers and the transcriber engine, which the state holds and whose
    // active session the run control cancels.
    std::unique_ptr<PocketSphinxSpeechLocales> speechLocales;
    std::unique_ptr<SpeechAssetInventory> speechAssets;
    std::shared_ptr<AppleSpeechCapabilityService> appleSpeechCapabilityService;
    std::unique_ptr<SpeechAnalyzers> speechAnalyzers;
    std::unique_ptr<AudioFileWriters> audioFileWriters;
    std::shared_ptr<AppleSpeechTranscriberEngine> appleSpeechEngine;

    ApplicationServices();
    ~ApplicationServices();
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    // The real platform layers and the null services of what is not built.
    // `settings` must be given: it is opened before the application object,
    // which must exist by now.
    static std::unique_ptr<ApplicationServices> createForLinux(std::unique_ptr<SettingsStore> settings,
                                                               const QString& executablePath);
    // The same, with the speech models' downloads talking to their server as
    // `modelTransfers` says: only tests pass it, to trust their loopback
    // model hub's authority beside the system's. Peers are verified either way.
    static std::unique_ptr<ApplicationServices> createForLinux(std::unique_ptr<SettingsStore> settings,
                                                               const QString& executablePath,
                                                               const ResumableTransferOptions& modelTransfers);
};
