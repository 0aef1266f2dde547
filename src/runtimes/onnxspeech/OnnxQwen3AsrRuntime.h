#pragma once

#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"

class SpeechRunner;

// Qwen3-ASR as ONNX files, run in the speech runner: a folder with the conv
// front end, the encoder and the decoder ("conv_frontend.onnx",
// "encoder[.int8].onnx", "decoder[.int8].onnx") and the tokenizer's folder
// ("tokenizer"). The model keeps one runner, loaded for the token limit of
// its latest call; a live session gathers its audio and decodes it when the
// input ends, on the thread pool.
class OnnxQwen3AsrRuntime final : public Qwen3AsrRuntime {
public:
    // The token limit a model is loaded with before its first call asks.
    static constexpr int kInitialMaxNewTokens = 448;

    // `threads`: the library's compute threads in the runner.
    OnnxQwen3AsrRuntime(SpeechRunner& runner, int threads);

    // Whether the runner is there; without it the answer is the unavailable
    // runtime's, with its one log line.
    bool isSupported() const override;
    // The toolkit and its version.
    QString libraryBuildName() const override;
    // Throws MlxLoaderError for a folder without the files or a model the
    // library refuses, MlxError when the runner crashed loading it.
    std::shared_ptr<Qwen3AsrModel> loadModel(const QString& folder) override;

private:
    SpeechRunner& m_runner;
    int m_threads;
    UnavailableQwen3AsrRuntime m_unavailable;
};
