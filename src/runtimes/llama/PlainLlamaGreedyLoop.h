#pragma once

#include <cstdint>
#include <string>

// A greedy generation written straight over the llama library, with nothing
// of the bridge: the yardstick the bridge's own loop is measured against.
struct PlainLlamaGreedyRun {
    bool ok = false;
    std::string error;
    std::int32_t promptTokens = 0;
    std::int32_t generatedTokens = 0;
    double decodeSeconds = 0.0;
};

// Loads the model, makes a context as the bridge does (one sequence is all
// it needs), decodes the prompt in one batch and generates up to `maxTokens`
// tokens. Only the generation loop is timed. The backend must be initialised.
PlainLlamaGreedyRun runPlainLlamaGreedyLoop(const char* modelPath, std::uint32_t nCtx, std::uint32_t nBatch,
                                            std::int32_t threads, const char* prompt, std::int32_t maxTokens);
