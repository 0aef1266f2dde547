#pragma once

#include "runtimes/onnxspeech/OnnxSpeechCApi.h"

#include <QByteArray>

#include <cstdint>

struct SpeakerDiarizationLoadOptions;

// The library's diarization config for a set of load options, together with
// the model paths it points to, which must outlive the create call and every
// later change of the clustering. Neither copied nor moved: the config points
// into it.
struct OnnxSpeakerDiarizationConfig {
    // The clustering's count that lets the threshold decide.
    static constexpr int32_t kAutomaticClusters = -1;

    // On the CPU, each model on `threads` threads (at least 1), clustered
    // automatically.
    explicit OnnxSpeakerDiarizationConfig(const SpeakerDiarizationLoadOptions& options);
    OnnxSpeakerDiarizationConfig(const OnnxSpeakerDiarizationConfig&) = delete;
    OnnxSpeakerDiarizationConfig& operator=(const OnnxSpeakerDiarizationConfig&) = delete;

    QByteArray segmentationModel;
    QByteArray embeddingModel;
    sherpa_onnx_c::OfflineSpeakerDiarizationConfig config{};
};
