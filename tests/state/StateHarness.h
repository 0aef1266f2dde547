#pragma once

#include "state/VirevidState.h"
#include "state/models/ModelsState.h"
#include "state/VirevidStateServices.h"
#include "fakes/CallRecorder.h"
#include "fakes/api/FakeLocalApiControl.h"
#include "fakes/app/FakeBackgroundQueue.h"
#include "fakes/audio/FakeIdleSystemSleepHold.h"
#include "audio/playback/AudioPlaybackPreflight.h"
#include "fakes/audio/FakeAUHALRecorder.h"
#include "fakes/audio/FakeAudioPlayers.h"
#include "fakes/audio/FakeCaptureRecorder.h"
#include "fakes/audio/FakeRecordingServices.h"
#include "fakes/platform/FakeMediaDecoder.h"
#include "fakes/audio/FakeMicrophoneSelection.h"
#include "fakes/audio/FakeStreamingSamplesRecorder.h"
#include "fakes/core/FakeClock.h"
#include "fakes/diagnostics/FakeDiagnosticsHooks.h"
#include "fakes/import/FakeExternalImports.h"
#include "fakes/import/FakeVideoImportControl.h"
#include "fakes/library/FakeLibraryLifecycle.h"
#include "fakes/library/FakeMessageIndexStore.h"
#include "fakes/meeting/FakeMeetingControl.h"
#include "fakes/models/FakeModelInstallQueries.h"
#include "fakes/models/FakeVirevidModelRedownloads.h"
#include "fakes/platform/FakeLoginItemService.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeWindowSystem.h"
#include "fakes/platform/FakeWorkspace.h"
#include "fakes/platform/FakeAccessibilityTrust.h"
#include "fakes/platform/FakeSystemSleepEvents.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "fakes/platform/keyboard/FakeKeyEventPoster.h"
#include "fakes/platform/keyboard/FakeKeyEventTap.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "fakes/recognition/FakeBackendRunControl.h"
#include "fakes/recognition/FakeModelLoadServices.h"
#include "fakes/recognition/FakeNoteFollowUpWork.h"
#include "fakes/recognition/FakeVirevidRunServices.h"
#include "fakes/recognition/FakeModelLifecycle.h"
#include "fakes/recognition/FakeTranscriptionFailureDetails.h"
#include "fakes/recognition/FakeTranscriptionOperationGate.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "fakes/meeting/FakeMeetingManifestEdits.h"
#include "fakes/meeting/FakeMeetingTimestampRecoveryStore.h"
#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "fakes/text/FakeSpokenPunctuationApplier.h"
#include "fakes/text/FakeTranscriptTextRules.h"
#include "fakes/ui/FakeFloatingRecorderControl.h"
#include "fakes/ui/FakeStatusBar.h"
#include "fakes/voicetyping/FakeVoiceTypingControl.h"
#include "fakes/voicetyping/FakeVoiceTypingDiagnostics.h"
#include "fakes/voicetyping/FakeVoiceTypingStreamingTextInserter.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/FnLatencyTrace.h"
#include "fakes/voicetyping/FakeVoiceTypingTextInserter.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

// Every service of the state object as a fake, all recording into `recorder`.
// Outlives the state objects made on it.
struct StateHarness {
    // A model load the state started runs on after the state has gone, and
    // its engine object works on these fakes: the event loop runs until the
    // engine calls under way have ended, before any fake goes.
    ~StateHarness() {
        if (!spinUntil([this] { return modelLoads.runningEngineCalls() == 0; }))
            ADD_FAILURE() << modelLoads.runningEngineCalls() << " engine call(s) still under way as the harness goes";
        // A load's disk-space probe measures on the thread pool through
        // these fakes, and may still be measuring after its load ended.
        QThreadPool::globalInstance()->waitForDone();
    }

    CallRecorder recorder;
    FakeSettingsStore settings;
    // Also the timer source.
    FakeClock clock;
    FakeLibraryLifecycle library{&recorder};
    FakeMessageIndexStore messageIndex;
    FakeModelInstallQueries models;
    FakeModelLifecycle modelLifecycle{&recorder};
    FakeVoiceTypingControl voiceTyping{&recorder};
    FakeMeetingControl meetings{&recorder};
    FakeLocalApiControl localApi{&recorder};
    FakeDiagnosticsHooks diagnostics{&recorder};
    FakeStatusBarFactory statusBar{&recorder};
    FakeExternalImports imports{&recorder};
    FakeLoginItemService loginItem;
    FakeOsFeatures osFeatures;
    FakeWindowSystem windows;
    FakeBackgroundQueue background;
    FakeTranscriptionOperationGate transcriptionGate;
    FakeTranscriptionOperationGate modelSwitchGate;
    FakeSpokenPunctuationApplier spokenPunctuation;
    FakeDominantLanguageRecognizer languageRecognizer;
    FakeMicrophoneSelection microphones;
    FakeStreamingSamplesRecorder streamingRecorder;
    FakeIdleSystemSleepHold idleSleepHold;
    FakeBackendRunControl backendRuns;
    FakeTranscriptionFailureDetails failureDetails;
    FakeWorkspace workspace;
    FakeSpeakerAlignment speakerAlignment;
    FakeMeetingManifestEdits meetingManifests;
    FakeFloatingRecorderControl floatingRecorder{&recorder};
    FakeVoiceTypingDiagnostics voiceTypingDiagnostics;
    FakePasteboard pasteboard;
    FakeModelLoadServices modelLoads;
    FakeVirevidRunServices virevidRuns;
    FakeTranscriptTextRules transcriptTextRules;
    FakeNoteFollowUpWork followUpWork;
    FakeVoiceTypingTextInserter textInserter;
    FakeMeetingTimestampRecoveryStore meetingTranscripts;
    FakeVideoImportControl videoImports;
    FakeVirevidModelRedownloads virevidRedownloads;
    FakeRecordingServices recording{&recorder};
    FakeMediaDecoder playbackMedia;
    FakeAudioPlayerFactory players;
    AudioPlaybackPreflight playbackPreflight{playbackMedia, players};
    FakeRunningApplications runningApplications;
    FakeVoiceTypingStreamingTextInserterFactory liveInserters;
    // The trigger key over a fake tap and grant, on the harness's clock.
    FakeAccessibilityTrust accessibilityTrust;
    FakeKeyEventPoster keyPoster;
    FakeKeyEventTap keyTap;
    FakeSystemSleepEvents keySleepEvents;
    FnLatencyTrace latencyTrace{clock};
    AccessibilityManager accessibility{AccessibilityManager::Services{accessibilityTrust, keyPoster, runningApplications,
                                                                      settings, clock, ApplicationBundleInfo{}}};
    FnKeyMonitor keyMonitor{
        FnKeyMonitor::Services{keyTap, accessibility, keySleepEvents, settings, clock, clock, latencyTrace}};
    std::shared_ptr<FakeAUHALRecorder> auhal = std::make_shared<FakeAUHALRecorder>(&recorder);
    std::shared_ptr<FakeCaptureRecorder> capture = std::make_shared<FakeCaptureRecorder>(&recorder);
    // A real clipboard in place of the fake, where a test has one.
    Pasteboard* pasteboardOverride = nullptr;
    // A real model manager's re-download in place of the fake, where a test has one.
    VirevidModelRedownloads* virevidRedownloadsOverride = nullptr;
    // Gates on the fake clock in place of the system-clock ones, where a test has them.
    TranscriptionOperationGate* transcriptionGateOverride = nullptr;
    TranscriptionOperationGate* modelSwitchGateOverride = nullptr;
    // The program's model lifecycle in place of the fake, where a test has one.
    ModelLifecycle* modelLifecycleOverride = nullptr;
    // The program's text rules in place of the fake, where a test has them.
    TranscriptTextRules* transcriptTextRulesOverride = nullptr;
    // Real recorders and the program's recording services in place of the
    // fakes, where a test records from a sound server.
    std::shared_ptr<AUHALRecorderControl> auhalOverride;
    std::shared_ptr<RecorderControl> captureOverride;
    RecordingServices* recordingOverride = nullptr;
    // The program's note player and the system's timers, where a test plays
    // into a sound server.
    AudioPlaybackPreflight* playbackPreflightOverride = nullptr;
    TimerSource* timersOverride = nullptr;
    // The meeting coordinator itself in place of the fake.
    MeetingControl* meetingsOverride = nullptr;
    // A real login item (an autostart entry in a private folder) in place of the fake.
    LoginItemService* loginItemOverride = nullptr;
    // The edit commit over a real meeting store in place of the fake.
    MeetingManifestEdits* meetingManifestsOverride = nullptr;
    // The program's speaker alignment in place of the scripted one, where a
    // test aligns real speaker turns.
    SpeakerAlignment* speakerAlignmentOverride = nullptr;

    // The Virevid model of `state` loaded on the scripted runtime, with one
    // decode that says `words`.
    void loadScriptedVirevidModel(VirevidState& state, const std::string& words) {
        state.setActiveBackend(QStringLiteral("virevid"));
        modelLoads.writeSyntheticVirevidModel(state.currentModel());
        state.models().loadVirevidModel();
        ASSERT_TRUE(spinUntil([&] { return state.isModelLoaded(); }));
        FakeVirevidRuntime::DecodeScript script;
        script.segments = {{words, 0, 100}};
        modelLoads.virevidRuntime.decodes.push_back(script);
    }

    VirevidStateServices services() { return servicesWith(settings, clock, library, messageIndex); }

    // The harness's fakes around the settings, clock, library and index that
    // a library fixture brings along.
    VirevidStateServices servicesWith(SettingsStore& settingsStore, FakeClock& fakeClock, LibraryLifecycle& lifecycle,
                                      MessageIndexStore& index) {
        return VirevidStateServices{
            .settings = settingsStore,
            .clock = fakeClock,
            .timers = timersOverride ? *timersOverride : static_cast<TimerSource&>(fakeClock),
            .library = lifecycle,
            .messageIndex = index,
            .models = models,
            .modelLifecycle = modelLifecycleOverride ? *modelLifecycleOverride : modelLifecycle,
            .voiceTyping = voiceTyping,
            .meetings = meetingsOverride ? *meetingsOverride : meetings,
            .localApi = localApi,
            .diagnostics = diagnostics,
            .statusBar = statusBar,
            .imports = imports,
            .loginItem = loginItemOverride ? *loginItemOverride : static_cast<LoginItemService&>(loginItem),
            .osFeatures = osFeatures,
            .windows = windows,
            .background = background,
            .transcriptionGate = transcriptionGateOverride ? *transcriptionGateOverride : transcriptionGate,
            .modelSwitchGate = modelSwitchGateOverride ? *modelSwitchGateOverride : modelSwitchGate,
            .spokenPunctuation = spokenPunctuation,
            .languageRecognizer = languageRecognizer,
            .microphones = microphones,
            .streamingRecorder = streamingRecorder,
            .idleSleepHold = idleSleepHold,
            .backendRuns = backendRuns,
            .failureDetails = failureDetails,
            .workspace = workspace,
            .speakerAlignment = speakerAlignmentOverride ? *speakerAlignmentOverride : speakerAlignment,
            .meetingManifests = meetingManifestsOverride ? *meetingManifestsOverride : meetingManifests,
            .floatingRecorder = floatingRecorder,
            .voiceTypingDiagnostics = voiceTypingDiagnostics,
            .pasteboard = pasteboardOverride ? *pasteboardOverride : pasteboard,
            .modelLoads = modelLoads,
            .virevidRuns = virevidRuns,
            .transcriptTextRules = transcriptTextRulesOverride ? *transcriptTextRulesOverride : transcriptTextRules,
            .followUpWork = followUpWork,
            .textInserter = textInserter,
            .meetingTranscripts = meetingTranscripts,
            .videoImports = videoImports,
            .virevidRedownloads = virevidRedownloadsOverride ? *virevidRedownloadsOverride : virevidRedownloads,
            .recording = recordingOverride ? *recordingOverride : recording,
            .playbackPreflight = playbackPreflightOverride ? *playbackPreflightOverride : playbackPreflight,
            .runningApplications = runningApplications,
            .liveInserters = liveInserters,
            .keyMonitor = keyMonitor,
            .accessibility = accessibility,
            .latencyTrace = latencyTrace,
            .coreMLFallback = modelLoads.coreMLFallbackRegistry(),
            .appleSpeechCapabilityService = nullptr,
            .appleSpeechEngine = nullptr,
            .auhalRecorder = auhalOverride ? auhalOverride : std::shared_ptr<AUHALRecorderControl>(auhal),
            .recorder = captureOverride ? captureOverride : std::shared_ptr<RecorderControl>(capture),
        };
    }

    // The steps the state object ran on its services, in order; the meeting
    // fake also records state queries, which are no steps and are left out.
    QStringList calls() const {
        QStringList steps = recorder.calls();
        steps.removeIf(&FakeMeetingControl::isQuery);
        return steps;
    }

    std::unique_ptr<VirevidState> makeState(bool deferInitialization = true) {
        return std::make_unique<VirevidState>(services(), deferInitialization);
    }
};

// Runs the work the state object posted to later turns of the event loop.
inline void runPostedWork() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A new list of notes as the library hands it over: the list, then the
// rebuilt caches the views read.
inline void setLibrary(VirevidState& state, QList<std::shared_ptr<Message>> notes) {
    state.setMessages(std::move(notes));
    state.refreshMessageIndexCaches();
}
