#pragma once

#include "runtimes/mlx/MlxRuntime.h"

class SpeechRunner;

// What the MLX engines ask of MLX, where their models run in the speech
// runner instead: available when the runner is, and otherwise inert (the
// runner's failures reach the engines through the models' calls, and the
// weights live in the runner's process).
class OnnxSpeechMlxRuntime final : public InertMlxRuntime {
public:
    explicit OnnxSpeechMlxRuntime(const SpeechRunner& runner) : m_runner(runner) {}

    bool isAvailable() const override;

private:
    const SpeechRunner& m_runner;
};
