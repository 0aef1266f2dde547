#pragma once

#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"

class SpeechRunner;

// SenseVoice Small as ONNX files, run in the speech runner: a folder with
// "tokens.txt" and "model.int8.onnx" or "model.onnx" (the latter first
// when fp32 is forced). The model keeps one runner, loaded for the language
// hint and normalisation of its latest call. Calls block; the engine makes
// them on its worker, one at a time.
class OnnxSenseVoiceRuntime final : public SenseVoiceModelRuntime {
public:
    // `threads`: the library's compute threads in the runner.
    OnnxSenseVoiceRuntime(SpeechRunner& runner, int threads);

    bool isAvailable() const override;
    // Throws MlxLoaderError for a folder without the files or a model the
    // library refuses, MlxError when the runner crashed loading it.
    std::unique_ptr<SenseVoiceModel> loadModel(const QString& folder, const SenseVoiceLoadOptions& options) override;

private:
    SpeechRunner& m_runner;
    int m_threads;
};
