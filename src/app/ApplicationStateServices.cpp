/*
 * Turns the program's service container into the narrower bundle the state is constructed with. It
 * creates nothing and holds nothing: it is one aggregate that maps container entries to the names
 * the state uses, mostly by dereferencing them. The container therefore has to be filled before
 * this runs, and a service added to the state's bundle needs its entry here as well.
 */
#include "app/ApplicationStateServices.h"

#include "app/ApplicationServices.h"
#include "audio/capture/Recorder.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/recorder/AUHALRecorder.h"
#include "library/storage/TranscriptStorage.h"
#include "models/CoreMLFallbackRegistry.h"
#include "state/library/StateLibraryLifecycle.h"

// Call this only after the container's services exist. Most entries are dereferenced without a
// check, so a null one is undefined behaviour here, at the mapping, and not at the later point
// where the state first uses the service. The last few entries are passed on without a
// dereference, so this function itself does not need the speech capability service, the speech
// engine or the plain recorder to be set.
VirevidStateServices applicationStateServices(ApplicationServices& services) {
    // Designated initialisers must follow the declaration order of the bundle's fields, so a new
    // entry goes at the matching place, not simply at the end. Names do not map one to one: the
    // message index is the container's storage, and the streaming recorder is the same object as
    // the AUHAL recorder, given once dereferenced and once as the pointer itself. The Core ML
    // fallback registry is the shared instance and does not come from the container.
    return VirevidStateServices{.settings = *services.settings,
                                .clock = *services.clock,
                                .timers = *services.timers,
                                .library = *services.library,
                                .messageIndex = *services.storage,
                                .models = *services.models,
                                .modelLifecycle = *services.modelLifecycle,
                                .voiceTyping = *services.voiceTyping,
                                .meetings = *services.meetings,
                                .localApi = *services.localApi,
                                .diagnostics = *services.diagnostics,
                                .statusBar = *services.statusBar,
                                .imports = *services.imports,
                                .loginItem = *services.loginItem,
                                .osFeatures = *services.osFeatures,
                                .windows = *services.windows,
                                .background = *services.background,
                                .transcriptionGate = *services.transcriptionGate,
                                .modelSwitchGate = *services.modelSwitchGate,
                                .spokenPunctuation = *services.spokenPunctuation,
                                .languageRecognizer = *services.languageRecognizer,
                                .microphones = *services.microphones,
                                .streamingRecorder = *services.auhalRecorder,
                                .idleSleepHold = *services.idleSleepHold,
                                .backendRuns = *services.backendRuns,
                                .failureDetails = *services.failureDetails,
                                .workspace = *services.workspace,
                                .speakerAlignment = *services.speakerAlignment,
                                .meetingManifests = *services.meetingManifests,
                                .floatingRecorder = *services.floatingRecorder,
                                .voiceTypingDiagnostics = *services.voiceTypingDiagnostics,
                                .pasteboard = *services.pasteboard,
                                .modelLoads = *services.modelLoads,
                                .virevidRuns = *services.virevidRuns,
                                .transcriptTextRules = *services.transcriptTextRules,
                                .followUpWork = *services.followUpWork,
                                .textInserter = *services.textInserter,
                                .meetingTranscripts = *services.meetingTranscripts,
                                .videoImports = *services.videoImports,
                                .virevidRedownloads = *services.virevidRedownloads,
                                .recording = *services.recording,
                                .playbackPreflight = *services.playbackPreflight,
                                .runningApplications = *services.runningApplications,
                                .liveInserters = *services.liveInserters,
                                .keyMonitor = *services.keyMonitor,
                                .accessibility = *services.accessibility,
                                .latencyTrace = *services.latencyTrace,
                                .coreMLFallback = CoreMLFallbackRegistry::shared(),
                                .appleSpeechCapabilityService = services.appleSpeechCapabilityService,
                                .appleSpeechEngine = services.appleSpeechEngine,
                                .auhalRecorder = services.auhalRecorder,
                                .recorder = services.recorder};
}
