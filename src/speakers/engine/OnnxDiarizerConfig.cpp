#include "speakers/engine/OnnxDiarizerConfig.h"

#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "speakers/engine/Nemotron3Config.h"

std::optional<OnnxDiarizerConfig> OnnxDiarizerConfig::preset(const QString& name) {
    // The runtime has one model and no streaming geometry, so the presets
    // differ only in what this one cannot vary.
    if (!Nemotron3Config::preset(name))
        return std::nullopt;
    return OnnxDiarizerConfig{};
}

SpeakerDiarizationLoadOptions OnnxDiarizerConfig::loadOptions(const QString& segmentationModel,
                                                              const QString& embeddingModel, int threads) const {
    SpeakerDiarizationLoadOptions options;
    options.segmentationModel = segmentationModel;
    options.embeddingModel = embeddingModel;
    options.threads = threads;
    options.windowShiftRatio = windowShiftRatio;
    options.minDurationOn = minDurationOn;
    options.minDurationOff = minDurationOff;
    options.clusteringThreshold = clusteringThreshold;
    return options;
}
