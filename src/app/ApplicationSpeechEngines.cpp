#include "app/ApplicationSpeechEngines.h"

#include "app/ApplicationServices.h"
#include "app/StoreModelLoadServices.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "core/LinuxFileOps.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelDiskSpacePolicy.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "models/ModelStore.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/memory/ProcMemoryStatus.h"
#include "platform/os/OsFeatures.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "models/checks/EngineModelChecks.h"
#include "recognition/applespeech/AppleSpeechBackendRunControl.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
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
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"
#else
#include "runtimes/onnxspeech/client/UnavailableSpeechRunner.h"
#endif
#include "text/SenseVoiceSilenceVote.h"

#include <QStandardPaths>
#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a Parakeet load's success marker is kept under.
QString parakeetToolkitVersionTag() {
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
    return ParakeetCppModelRuntime::versionTag();
#else
    return u"unavailable-0"_s;
#endif
}

} // namespace

std::function<bool()> senseVoiceRuntimeCheck(ApplicationServices& services) {
    return [runtime = services.senseVoiceRuntime.get(), mlx = services.mlxRuntime.get()] {
        return runtime && mlx && runtime->isAvailable() && mlx->isAvailable();
    };
}

std::function<bool()> qwen3RuntimeCheck(ApplicationServices& services) {
    return [runtime = services.qwen3Runtime.get()] { return runtime && runtime->isSupported(); };
}

void makeApplicationSystemSpeech(ApplicationServices& services) {
    // The system speech backend. The preferred languages and region are the
    // desktop session's locale settings, read at each question.
    services.speechLocales = std::make_unique<PocketSphinxSpeechLocales>();
    services.speechAssets =
        std::make_unique<PocketSphinxSpeechAssetInventory>(*services.speechLocales, *services.settings);
    services.appleSpeechCapabilityService = std::make_shared<AppleSpeechCapabilityService>(
        *services.speechLocales, *services.speechAssets, *services.osFeatures, *services.settings,
        *services.timers, [] {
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
    analyserSettings.modelRoot = services.speechLocales->modelRoot();
    analyserSettings.modelCheckerPath = PocketSphinxSpeechAnalyzers::defaultModelCheckerPath();
    analyserSettings.dictionaryCutFolder =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/speech-dictionaries"_s;
    services.speechAnalyzers =
        std::make_unique<PocketSphinxSpeechAnalyzers>(std::move(analyserSettings), FfmpegMediaDecoder::shared());
    services.audioFileWriters = std::make_unique<FfmpegAudioFileWriters>(LinuxFileOps::shared());
    services.appleSpeechEngine = std::make_shared<AppleSpeechTranscriberEngine>(AppleSpeechTranscriberEngine::Services {
        .os = *services.osFeatures,
        .locales = *services.speechLocales,
        .analyzers = *services.speechAnalyzers,
        .temporaryFolders = *services.temporaryFolders,
        .audioFileWriters = *services.audioFileWriters,
        .files = LinuxFileOps::shared(),
        .meetingInputStatus = nullptr,
    });
    services.backendRuns = std::make_unique<AppleSpeechBackendRunControl>(services.appleSpeechEngine);
}

void makeApplicationSpeechEngines(ApplicationServices& services, const ParakeetInstallation& parakeetInstallation) {
    // The Virevid library where the build has it; without it nothing loads,
    // so a vote is never taken and the text stays.
#ifdef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
    services.virevidRuntime = std::make_unique<VirevidCppRuntime>();
#else
    services.virevidRuntime = std::make_unique<UnavailableVirevidRuntime>();
#endif
    services.silenceVote = std::make_unique<SenseVoiceSilenceVote>(*services.virevidRuntime);
    services.virevidEngine = std::make_unique<VirevidContext::Services>(VirevidContext::Services {
        .runtime = *services.virevidRuntime,
        .metalBreaker = *services.deviceMemory,
        .settings = *services.settings,
        .files = LinuxFileOps::shared(),
        .temporaryFolders = *services.temporaryFolders,
        .os = *services.osFeatures,
        .integrityEvents = CoreMLFallbackRegistry::shared(),
        .mainThreadHeartbeat = [] { MainThreadWatchdog::shared().recordHeartbeat(); },
    });
    services.memoryStatus = std::make_unique<ProcMemoryStatus>();
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
    // A library abort on a damaged file would end the program: the file is
    // first opened in a child process, once per state of the file.
    services.parakeetOpenCheck =
        std::make_unique<ParakeetModelOpenCheck>(ParakeetModelOpenCheck::defaultCheckerPath());
    services.parakeetRuntime = std::make_unique<ParakeetCppModelRuntime>(0, services.parakeetOpenCheck.get());
#else
    services.parakeetRuntime = std::make_unique<UnavailableParakeetModelRuntime>();
#endif
    const ParakeetContext::Services parakeetEngine {
        parakeetInstallation, *services.parakeetRuntime, CoreMLFallbackRegistry::shared(),
        {}, *services.clock, *services.timers, *services.settings, *services.memoryStatus,
        *services.languageRecognizer};
    services.parakeetContext = std::make_shared<ParakeetContext>(parakeetEngine);
    // The ONNX speech library runs only in runner processes beside the
    // program, one per loaded model: it ends or crashes the process on some
    // damaged models. SenseVoice and Qwen3-ASR run as ONNX files in it, and
    // its availability opens their engines' MLX gate; a build that turns
    // MURMURSCRIBE_ONNX_SPEECH_ENGINES off gives the engines the unavailable
    // runtimes and the runner loads nothing for them.
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    services.speechRunner = std::make_unique<LocalSpeechRunner>();
#else
    services.speechRunner = std::make_unique<UnavailableSpeechRunner>();
#endif
#if defined(MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER) && defined(MURMURSCRIBE_ONNX_SPEECH_ENGINES)
    const int speechThreads = onnxSpeechComputeThreads();
    services.mlxRuntime = std::make_unique<OnnxSpeechMlxRuntime>(*services.speechRunner);
    services.senseVoiceRuntime = std::make_unique<OnnxSenseVoiceRuntime>(*services.speechRunner, speechThreads);
    services.qwen3Runtime = std::make_unique<OnnxQwen3AsrRuntime>(*services.speechRunner, speechThreads);
#else
    services.mlxRuntime = std::make_unique<UnavailableMlxRuntime>();
    services.senseVoiceRuntime = std::make_unique<UnavailableSenseVoiceRuntime>();
    services.qwen3Runtime = std::make_unique<UnavailableQwen3AsrRuntime>();
#endif
    services.senseVoiceContext = std::make_shared<SenseVoiceContext>(SenseVoiceContext::Services {
        *services.senseVoiceRuntime, *services.mlxRuntime, *services.engineModelChecks, *services.deviceMemory,
        *services.settings, *services.memoryStatus, *services.clock});
    const Qwen3ASR17BContext::Services qwen3Engine {
        *services.qwen3Runtime, *services.mlxRuntime, *services.deviceMemory, *services.settings,
        LinuxFileOps::shared(), *services.modelStore, *services.clock};
    services.qwen3ASR17BContext = std::make_shared<Qwen3ASR17BContext>(qwen3Engine);
    // Each model load makes its own engine objects from these; this build's
    // MLX model libraries are none (and the Parakeet library none where it
    // did not build), so those loads fail once and for good.
    services.modelLoads = std::make_unique<StoreModelLoadServices>(StoreModelLoadServices::Services {
        *services.modelStore, LinuxFileOps::shared(), *services.virevidEngine, parakeetEngine,
        *services.modelDiskSpace, *services.modelLoadDiagnostics, parakeetToolkitVersionTag(),
        SenseVoiceContext::Services {*services.senseVoiceRuntime, *services.mlxRuntime,
                                     *services.engineModelChecks, *services.deviceMemory, *services.settings,
                                     *services.memoryStatus, *services.clock},
        qwen3Engine});
}
