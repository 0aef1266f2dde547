// Tokens per second of a greedy generation through the llama bridge, as a
// ratio to a plain greedy loop written straight over the library, on the
// same generated model of tens of MB, with the same context, threads,
// prompt and token count, one run each. The aim is at most 1.1: the bridge's
// batch per token, piece buffer, callback and bookkeeping cost next to
// nothing beside the model.
//
// The weights are random, so the text means nothing; what a token costs is
// what it costs a small real model. The model is generated into a
// temporary folder.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "llm-model-gen/LlmModelFiles.h"
#include "runtimes/llama/LlamaBridge.h"
#include "runtimes/llama/PlainLlamaGreedyLoop.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint32_t kBenchContext = 4096;
constexpr std::uint32_t kBenchBatch = 512;
constexpr std::int32_t kBenchThreads = 2;
const std::int32_t kBenchTokens = bench::sized(128, 4);

// A title request in the Gemma layout, ending in plain text: on these random
// weights a prompt that ends in a marker is answered with an end token at
// once, which would leave nothing to time.
const char* const kBenchPrompt =
    "<start_of_turn>user\nThe meeting started a little late because the projector would not turn on. After that we "
    "went through the figures of the last quarter, one line at a time. Give the note a short title.<end_of_turn>\n"
    "<start_of_turn>model\nTitle:";

// What a streaming caller does with a piece at the least: looks at it.
bool countPieceBytes(const char*, std::int32_t length, void* userData) {
    *static_cast<std::int64_t*>(userData) += length;
    return true;
}

struct BridgeRun {
    bool ok = false;
    std::int32_t generated = 0;
    double decodeSeconds = 0.0;
};

BridgeRun runThroughBridge(const std::string& path) {
    BridgeRun run;
    char* error = nullptr;
    llmbridge_model* model = llmbridge_load_model(path.c_str(), 999, &error);
    if (model == nullptr) {
        std::fprintf(stderr, "llama_bridge_bench: %s\n", error != nullptr ? error : "the model did not load");
        std::free(error);
        return run;
    }
    llmbridge_context* context = llmbridge_new_context(model, kBenchContext, kBenchBatch, kBenchThreads, &error);
    if (context != nullptr) {
        const std::int32_t count = llmbridge_tokenize(context, kBenchPrompt, nullptr, 0);
        std::vector<std::int32_t> tokens(static_cast<std::size_t>(count > 0 ? count : 0));
        llmbridge_tokenize(context, kBenchPrompt, tokens.data(), count);
        std::vector<std::int32_t> out(kBenchTokens);
        std::int32_t recorded = 0;
        std::int64_t bytes = 0;
        llmbridge_metrics metrics{};
        const std::int32_t produced = llmbridge_generate_tokens(
            context, 0, tokens.data(), count, 0, kBenchTokens, countPieceBytes, &bytes, out.data(), kBenchTokens,
            &recorded, &metrics, &error);
        run.ok = produced >= 0;
        run.generated = produced;
        run.decodeSeconds = metrics.decode_ms / 1000.0;
        llmbridge_free_context(context);
    }
    if (error != nullptr) {
        std::fprintf(stderr, "llama_bridge_bench: %s\n", error);
        std::free(error);
    }
    llmbridge_free_model(model);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "llama_bridge_bench: no temporary folder\n");
        return 1;
    }
    const std::string path = QFile::encodeName(work.filePath(u"llm-realistic.gguf"_s)).toStdString();
    const std::uint64_t size = writeLlmModel(path, LlmModelShape::realistic(), 11);

    llmbridge_backend_init();
    const PlainLlamaGreedyRun plain =
        runPlainLlamaGreedyLoop(path.c_str(), kBenchContext, kBenchBatch, kBenchThreads, kBenchPrompt, kBenchTokens);
    const BridgeRun bridge = runThroughBridge(path);
    llmbridge_backend_free();

    if (!plain.ok || !bridge.ok || plain.generatedTokens == 0 || bridge.generated == 0 ||
        plain.decodeSeconds <= 0.0 || bridge.decodeSeconds <= 0.0) {
        std::fprintf(stderr, "llama_bridge_bench: a run failed (plain: %s %d tokens in %.3f s; bridge: %d tokens)\n",
                     plain.ok ? "ok" : plain.error.c_str(), plain.generatedTokens, plain.decodeSeconds,
                     bridge.generated);
        return 1;
    }
    // Greedy on the same model and prompt: both must have made the same tokens.
    if (plain.generatedTokens != bridge.generated) {
        std::fprintf(stderr, "llama_bridge_bench: the plain loop made %d tokens, the bridge %d\n",
                     plain.generatedTokens, bridge.generated);
        return 1;
    }
    const double plainRate = plain.generatedTokens / plain.decodeSeconds;
    const double bridgeRate = bridge.generated / bridge.decodeSeconds;
    std::printf("model_mb=%.1f prompt_tok=%d gen_tok=%d threads=%d plain_tps=%.1f bridge_tps=%.1f "
                "ratio=%.3f\n",
                static_cast<double>(size) / (1 << 20), plain.promptTokens, bridge.generated, kBenchThreads, plainRate,
                bridgeRate, plainRate / bridgeRate);
    const bool met =
        bench::reportGoal({"plain loop's tokens per second / the bridge's", 1.1, "x", bench::GoalBound::AtMost, 3},
                          plainRate / bridgeRate);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
