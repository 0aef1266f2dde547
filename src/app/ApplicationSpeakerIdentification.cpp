#include "app/ApplicationSpeakerIdentification.h"

#include "app/AppInfo.h"
#include "app/ApplicationServices.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/BuildProvenance.h"
#include "library/record/MediaAudioDurationReader.h"
#include "models/ModelStore.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "platform/volume/StatvfsVolumeCapacity.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
#include "runtimes/onnxspeech/OnnxSpeechThreads.h"
#include "runtimes/onnxspeech/client/LocalSpeakerDiarizationRunner.h"
#include "speakers/store/OnnxSpeakerModelInstallation.h"
#include "speakers/store/OnnxSpeakerModelStore.h"
#endif
#include "speakers/DiarizationAudio.h"
#include "speakers/DiarizationManager.h"
#include "speakers/Nemotron3SpeakerModelInstallation.h"
#include "speakers/store/Nemotron3ModelStore.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"
#include "speakers/store/SpeakerModelLastCheck.h"

void makeApplicationSpeakerIdentification(ApplicationServices& services,
                                          const std::optional<OnnxSpeakerModelSpec>& speakerModelSpec,
                                          const ResumableTransferOptions& modelTransfers) {
    // The compiled model's store beside the speech models; this build pins no
    // such model and has no runtime for it, so it is never fetched.
    services.speakerModelLastCheck = std::make_unique<SpeakerModelLastCheck>();
    services.speakerModelStore = std::make_unique<Nemotron3ModelStore>(
        LinuxFileOps::shared(), *services.clock, services.modelStore->locations().applicationSupport);
    services.speakerModelRuntime = std::make_unique<UnavailableSpeakerModelRuntime>();
    // Where the speech runner was built, speakers are identified by the two
    // ONNX models the catalogue names, run in a runner of their own.
    std::optional<DiarizationManager::OnnxSpeakers> onnxSpeakers;
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    services.onnxSpeakerModelFiles = std::make_unique<OnnxSpeakerModelStore>(
        LinuxFileOps::shared(), *services.clock, services.modelStore->locations().applicationSupport,
        speakerModelSpec, modelTransfers);
    services.speakerDiarizationRunner = std::make_unique<LocalSpeakerDiarizationRunner>();
    onnxSpeakers.emplace(DiarizationManager::OnnxSpeakers{*services.onnxSpeakerModelFiles,
                                                          *services.speakerDiarizationRunner,
                                                          QString::fromUtf16(DiarizationManager::kPresetName),
                                                          onnxSpeechComputeThreads()});
#endif
    services.diarizationNormalizer = std::make_unique<NormalizedAudioSource>(
        FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), *services.temporaryFolders,
        StatvfsVolumeCapacity::shared(), *services.clock);
    services.diarizationAudio =
        std::make_unique<DiarizationAudioMaterializer>(FfmpegMediaDecoder::shared(), *services.diarizationNormalizer);
    // Identification runs wait on the transcription gate with every other
    // model work and keep the machine awake while they run.
    services.diarizationDurations = std::make_unique<MediaAudioDurationReader>(FfmpegMediaDecoder::shared());
    services.diarization = std::make_unique<DiarizationManager>(DiarizationManager::Services{
        *services.speakerModelStore, *services.speakerModelRuntime, *services.settings, LinuxFileOps::shared(),
        *services.speakerModelLastCheck, *services.clock, *services.diarizationAudio,
        Nemotron3ModelSpec::current(), *services.transcriptionGate, services.idleSleepHold.get(),
        // This build has one version; it stands for the build number too.
        services.diarizationDurations.get(),
        DiarizationSystemInfo::read(AppInfo::shortVersion(), AppInfo::shortVersion())
            .withBuildReceipt(services.buildProvenance->loadBundleReceipt()),
        std::move(onnxSpeakers)});
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    services.speakerModelInstallation =
        std::make_unique<OnnxSpeakerModelInstallation>(*services.onnxSpeakerModelFiles);
#else
    services.speakerModelInstallation = std::make_unique<Nemotron3SpeakerModelInstallation>(
        *services.speakerModelStore, Nemotron3ModelSpec::current());
#endif
}
