#pragma once

#include "runtimes/mlx/MlxRuntime.h"

class SpeechRunner;

// What the MLX engines ask of MLX, where their models run in the speech
// runner instead: available when the runner is, always on the CPU, no
// error scope of its own (the runner's failures reach the engines through
// the models' calls) and no buffer cache, since the weights live in the
// runner's process.
class OnnxSpeechMlxRuntime final : public MlxRuntime {
public:
    explicit OnnxSpeechMlxRuntime(const SpeechRunner& runner) : m_runner(runner) {}

    bool isAvailable() const override;
    bool hasGPU() const override { return false; }
    std::optional<int> appleGPUFamily() const override { return std::nullopt; }
    void runInErrorScope(MlxDevice, const std::function<void()>& work) override { work(); }
    void evaluateProbe(MlxDevice, int) override {}
    void clearCache() override {}
    qint64 activeMemoryBytes() const override { return 0; }
    qint64 cacheMemoryBytes() const override { return 0; }

private:
    const SpeechRunner& m_runner;
};
