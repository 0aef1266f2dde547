#pragma once

#include "RealAudioPipeline.h"
#include "StateHarness.h"

#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "state/VirevidStateServices.h"

#include <memory>

// The system speech path as the program builds it, over the machine's
// PocketSphinx English model, reading its audio through the real decoders:
// `install` makes it the engine of a state's services. It outlives what it
// is handed to, so a scene keeps it as long as the state.
struct SystemSpeechPath : RealAudioPipeline {
    SystemSpeechPath(StateHarness& harness, SettingsStore& settings)
        : harness(harness), inventory(locales, settings),
          capability(std::make_shared<AppleSpeechCapabilityService>(
              locales, inventory, harness.osFeatures, settings, harness.clock,
              [] { return AppleSpeechSystemLanguages{{QStringLiteral("en-US")}, QStringLiteral("en_US"), QStringLiteral("US")}; }, std::nullopt,
              resolutionLog)) {}

    // The services choose the system speech path; their settings must say
    // so too (`activeASRBackend`).
    void install(VirevidStateServices& services) const {
        services.appleSpeechCapabilityService = capability;
        services.appleSpeechEngine = engine;
    }

    StateHarness& harness;
    PocketSphinxSpeechLocales locales{PocketSphinxSpeechLocales::defaultModelRoot()};
    PocketSphinxSpeechAssetInventory inventory;
    AppleSpeechLocaleResolutionLog resolutionLog{harness.clock};
    std::shared_ptr<AppleSpeechCapabilityService> capability;
    PocketSphinxSpeechAnalyzers analyzers{[this] {
        PocketSphinxSpeechAnalyzers::Settings made;
        made.modelRoot = locales.modelRoot();
        made.modelCheckerPath = QStringLiteral(MURMUR_SPEECH_MODEL_CHECKER);
        return made;
    }(), FfmpegMediaDecoder::shared()};
    FfmpegAudioFileWriters writers{LinuxFileOps::shared()};
    std::shared_ptr<AppleSpeechTranscriberEngine> engine =
        std::make_shared<AppleSpeechTranscriberEngine>(AppleSpeechTranscriberEngine::Services{
            .os = harness.osFeatures,
            .locales = locales,
            .analyzers = analyzers,
            .temporaryFolders = normalizedFolders,
            .audioFileWriters = writers,
            .files = LinuxFileOps::shared(),
            .meetingInputStatus = nullptr,
        });
};
