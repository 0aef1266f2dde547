#pragma once

#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/onnxspeech/SpeechRunner.h"

// The runner of a build without the ONNX speech library: there is no helper
// program, so every load fails as unavailable.
class UnavailableSpeechRunner final : public SpeechRunner {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<LoadedSpeechModel> loadSenseVoice(const SenseVoiceOnnxOptions& options) override;
    std::unique_ptr<LoadedSpeechModel> loadQwen3Asr(const Qwen3AsrOnnxOptions& options) override;
};

// The same for speaker diarization.
class UnavailableSpeakerDiarizationRunner final : public SpeakerDiarizationRunner {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<LoadedSpeakerDiarizationModel> loadSpeakerDiarization(
        const SpeakerDiarizationLoadOptions& options) override;
};
