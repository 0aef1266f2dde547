#pragma once

#include <QString>

#include <optional>

struct SpeakerDiarizationLoadOptions;

// The tunables of the ONNX speaker diarization: the clustering's distance
// threshold, the shortest speech run kept and the shortest pause between a
// speaker's runs that is not bridged, and the segmentation window's shift.
// Every preset of the streaming diarizer maps onto the same values, those of
// its own cut: an activity threshold of 0.5, runs of at least 0.2 s, no gap
// bridged.
struct OnnxDiarizerConfig {
    float clusteringThreshold = 0.5f;
    float minDurationOn = 0.2f;
    float minDurationOff = 0.0f;
    float windowShiftRatio = 0.1f;

    bool operator==(const OnnxDiarizerConfig&) const = default;

    // The configuration of a preset name; none for a name the streaming
    // diarizer does not know (the same exact, case-sensitive names).
    static std::optional<OnnxDiarizerConfig> preset(const QString& name);

    // What the runner creates the models with.
    SpeakerDiarizationLoadOptions loadOptions(const QString& segmentationModel, const QString& embeddingModel,
                                              int threads) const;
};
