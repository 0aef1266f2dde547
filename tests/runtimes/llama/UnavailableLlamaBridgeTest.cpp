/*
 * Pins down what the bridge's C interface answers in a build where no model library is linked. A
 * load gives null and a reason, and the remaining calls answer with a fixed value for a null
 * handle. Error texts come back through a char pointer that the caller has to free, so both tests
 * hand it to one helper before they use the pointer again.
 */
#include "runtimes/llama/LlamaBridge.h"
#include "runtimes/llama/LlamaBridgeFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Takes the pointer by reference and leaves it null, so the same variable can go into the next
// call without a second free of the old text. A missing message reads as an empty string and fails
// the comparison instead of crashing.
std::string takeUnavailableError(char*& error) {
    std::string text = error != nullptr ? error : "";
    std::free(error);
    error = nullptr;
    return text;
}

// Nothing loads, and the failure says why, so that the actor can tell a
// build without the library from a broken file.
TEST(UnavailableLlamaBridge, failsEveryLoadAsNotLinked) {
    EXPECT_FALSE(llamaBridgeFunctions().linked);
    llmbridge_backend_init();
    char* error = nullptr;
    EXPECT_EQ(llmbridge_load_model("/nonexistent/model.gguf", 999, &error), nullptr);
    EXPECT_EQ(takeUnavailableError(error), kLlamaBridgeNotLinkedText);
    // The error pointer may itself be null, and the load then fails without a place for the
    // reason.
    EXPECT_EQ(llmbridge_load_model(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(llmbridge_new_context(nullptr, 512, 512, 2, &error), nullptr);
    EXPECT_EQ(takeUnavailableError(error), "model is null");
    llmbridge_backend_free();
}

TEST(UnavailableLlamaBridge, answersEveryOtherCallAsForANullHandle) {
    EXPECT_EQ(llmbridge_model_size(nullptr), 0u);
    EXPECT_EQ(llmbridge_model_n_params(nullptr), 0u);
    EXPECT_EQ(llmbridge_model_n_ctx_train(nullptr), 0);
    // The '#' is still there afterwards only if the call wrote nothing, not even a terminating
    // zero.
    char buffer[8] = {'#'};
    EXPECT_EQ(llmbridge_model_desc(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(llmbridge_n_ctx(nullptr), 0u);
    EXPECT_EQ(llmbridge_n_batch(nullptr), 0u);
    EXPECT_EQ(llmbridge_model_n_swa(nullptr), 0);
    EXPECT_EQ(llmbridge_count_tokens(nullptr, "text"), -1);
    EXPECT_EQ(llmbridge_tokenize(nullptr, "text", nullptr, 0), -1);
    EXPECT_EQ(llmbridge_tokenize_part(nullptr, "text", false, false, nullptr, 0), -1);
    EXPECT_FALSE(llmbridge_seq_rm(nullptr, 0, -1, -1));
    EXPECT_EQ(llmbridge_seq_pos_min(nullptr, 1), -1);
    EXPECT_EQ(llmbridge_seq_pos_max(nullptr, 1), -1);
    llmbridge_free_context(nullptr);
    llmbridge_free_model(nullptr);

    char* error = nullptr;
    // Starts from nonzero values, so that a zero afterwards shows that the failing call cleared
    // the metrics and did not just leave them alone.
    llmbridge_metrics metrics{3, 3, 3, 3.0, 3.0};
    EXPECT_EQ(llmbridge_generate_text(nullptr, "text", 4, &metrics, &error), nullptr);
    EXPECT_EQ(takeUnavailableError(error), "context is null");
    EXPECT_EQ(metrics.prompt_tokens, 0);
    const int32_t tokens[] = {1};
    int32_t count = 5;
    metrics = {3, 3, 3, 3.0, 3.0};
    EXPECT_EQ(llmbridge_generate_tokens(nullptr, 0, tokens, 1, 0, 4, nullptr, nullptr, nullptr, 0, &count, &metrics,
                                        &error),
              -1);
    EXPECT_EQ(takeUnavailableError(error), "context is null");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(metrics.generated_tokens, 0);
}

} // namespace
