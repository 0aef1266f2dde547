#pragma once

#include <memory>

class AppleSpeechCapabilityService;
class AppleSpeechTranscriberEngine;
class AUHALRecorderControl;
class AudioPlaybackPreflight;

class BackendRunControl;
class BackgroundQueue;
class Clock;
class CoreMLFallbackRegistry;
class DiagnosticsHooks;
class DominantLanguageRecognizer;
class ExternalImports;
class FloatingRecorderControl;
class IdleSystemSleepHold;
class LibraryLifecycle;
class LocalApiControl;
class LoginItemService;
class MessageIndexStore;
class MicrophoneSelection;
class MeetingControl;
class MeetingManifestEdits;
class MeetingTimestampRecoveryStore;
class ModelInstallQueries;
class ModelLifecycle;
class ModelLoadServices;
class NoteFollowUpWork;
class OsFeatures;
class Pasteboard;
class RunningApplications;
class AccessibilityManager;
class FnKeyMonitor;
class FnLatencyTrace;
class RecorderControl;
class RecordingServices;
class SettingsStore;
class SpeakerAlignment;
class SpokenPunctuationApplier;
class StatusBarFactory;
class StreamingSamplesRecorder;
class TimerSource;
class TranscriptionFailureDetails;
class TranscriptTextRules;
class TranscriptionOperationGate;
class VideoImportControl;
class VirevidModelRedownloads;
class VoiceTypingControl;
class VoiceTypingDiagnostics;
class VoiceTypingStreamingTextInserterFactory;
class VoiceTypingTextInserter;
class VirevidRunServices;
class WindowSystem;
class Workspace;

// The services the app-wide state drives, handed in by the composition root.
// Subsystems that are not built yet are wired as their null implementations.
// Every service outlives the state object and the model loads it started,
// which finish on the engines' own workers after a state that went away.
struct VirevidStateServices {
    SettingsStore& settings;
    Clock& clock;
    TimerSource& timers;
    LibraryLifecycle& library;
    // The note index's save entry points (the library store).
    MessageIndexStore& messageIndex;
    ModelInstallQueries& models;
    ModelLifecycle& modelLifecycle;
    VoiceTypingControl& voiceTyping;
    MeetingControl& meetings;
    LocalApiControl& localApi;
    DiagnosticsHooks& diagnostics;
    StatusBarFactory& statusBar;
    ExternalImports& imports;
    LoginItemService& loginItem;
    OsFeatures& osFeatures;
    // Taskbar presence of the windows (the Dock icon policy).
    WindowSystem& windows;
    // The login-item check runs here, off the GUI thread.
    BackgroundQueue& background;
    // The two gates of engine work: all of it, and model or backend switches.
    TranscriptionOperationGate& transcriptionGate;
    TranscriptionOperationGate& modelSwitchGate;
    SpokenPunctuationApplier& spokenPunctuation;
    DominantLanguageRecognizer& languageRecognizer;
    MicrophoneSelection& microphones;
    // The recorder whose live samples voice typing's preview reads.
    StreamingSamplesRecorder& streamingRecorder;
    IdleSystemSleepHold& idleSleepHold;
    BackendRunControl& backendRuns;
    TranscriptionFailureDetails& failureDetails;
    // The file manager.
    Workspace& workspace;
    // Speaker turns against timed lines, for the edit projection.
    SpeakerAlignment& speakerAlignment;
    // A meeting note's edit written into its session's manifest.
    MeetingManifestEdits& meetingManifests;
    // The floating recorder panel, which shows how a dictation ended.
    FloatingRecorderControl& floatingRecorder;
    // The event log of each dictation session.
    VoiceTypingDiagnostics& voiceTypingDiagnostics;
    // The general clipboard of the process.
    Pasteboard& pasteboard;
    // The engine objects' makers and the probes of the model loads.
    ModelLoadServices& modelLoads;
    // Audio preparation, cues and files of a Virevid run of a note.
    VirevidRunServices& virevidRuns;
    // Filler words, Chinese script and paragraphs of a final transcript.
    TranscriptTextRules& transcriptTextRules;
    // A committed transcript's title and translation.
    NoteFollowUpWork& followUpWork;
    // Puts a dictation's text into the application dictated into.
    VoiceTypingTextInserter& textInserter;
    // Meeting session folders and the transcripts of their manifests.
    MeetingTimestampRecoveryStore& meetingTranscripts;
    // The video check and the import of a video into an existing note.
    VideoImportControl& videoImports;
    // Installs a Virevid model again after its files failed to load.
    VirevidModelRedownloads& virevidRedownloads;
    // Microphone access, cues and input devices of recording control.
    RecordingServices& recording;
    // Checks a note's audio and makes its player.
    AudioPlaybackPreflight& playbackPreflight;
    // The application in front when a dictation starts.
    RunningApplications& runningApplications;
    // The live inserter of a streaming dictation.
    VoiceTypingStreamingTextInserterFactory& liveInserters;
    // The trigger-key monitor, its Accessibility grant, and the latency
    // trace of a press, which the dictation controller drives.
    FnKeyMonitor& keyMonitor;
    AccessibilityManager& accessibility;
    FnLatencyTrace& latencyTrace;
    // Which compute units Parakeet runs on this launch.
    CoreMLFallbackRegistry& coreMLFallback;
    // The system speech backend, shared with the runs that use it; null
    // where a test does not drive it.
    std::shared_ptr<AppleSpeechCapabilityService> appleSpeechCapabilityService;
    std::shared_ptr<AppleSpeechTranscriberEngine> appleSpeechEngine;
    // The two recorders, shared with the composition root, so that the stops
    // the state's destruction starts can finish after it.
    std::shared_ptr<AUHALRecorderControl> auhalRecorder;
    std::shared_ptr<RecorderControl> recorder;
};
