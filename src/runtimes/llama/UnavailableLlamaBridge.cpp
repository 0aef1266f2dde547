/*
 * Defines the bridge's C functions as stubs that need no model or context. Functions with an error
 * parameter set a message and return null or -1, queries return fixed values, and the init and
 * free calls do nothing. Results passed back through pointers are reset before a failure is
 * reported, so callers do not read stale numbers.
 */
#include "runtimes/llama/LlamaBridge.h"

#include <cstring>

// The bridge of a build without the llama library: nothing loads, so no
// handle ever exists, and every other call answers as it does for a null
// handle.

namespace {

// Hands out a heap copy made by strdup, which nothing here keeps or frees; the receiver owns it. A
// null `error` means no message is wanted.
void failUnlinked(char** error, const char* text) {
    if (error != nullptr)
        *error = strdup(text);
}

} // namespace

extern "C" {

void llmbridge_backend_init(void) {}
void llmbridge_backend_free(void) {}

llmbridge_model* llmbridge_load_model(const char*, int32_t, char** error) {
    // Loading is where a caller learns that the library is absent; context creation and generation
    // report a null handle instead.
    failUnlinked(error, kLlamaBridgeNotLinkedText);
    return nullptr;
}

void llmbridge_free_model(llmbridge_model*) {}
uint64_t llmbridge_model_size(const llmbridge_model*) { return 0; }
uint64_t llmbridge_model_n_params(const llmbridge_model*) { return 0; }
int32_t llmbridge_model_n_ctx_train(const llmbridge_model*) { return 0; }
int32_t llmbridge_model_desc(const llmbridge_model*, char*, int32_t) { return 0; }

llmbridge_context* llmbridge_new_context(llmbridge_model*, uint32_t, uint32_t, int32_t, char** error) {
    failUnlinked(error, "model is null");
    return nullptr;
}

void llmbridge_free_context(llmbridge_context*) {}
uint32_t llmbridge_n_batch(const llmbridge_context*) { return 0; }
uint32_t llmbridge_n_ctx(const llmbridge_context*) { return 0; }
int32_t llmbridge_model_n_swa(const llmbridge_context*) { return 0; }
// The answer is -1 rather than 0, so a failed count cannot be mistaken for a text of zero tokens.
int32_t llmbridge_count_tokens(const llmbridge_context*, const char*) { return -1; }
int32_t llmbridge_tokenize(const llmbridge_context*, const char*, int32_t*, int32_t) { return -1; }
int32_t llmbridge_tokenize_part(const llmbridge_context*, const char*, bool, bool, int32_t*, int32_t) { return -1; }
bool llmbridge_seq_rm(llmbridge_context*, int32_t, int32_t, int32_t) { return false; }
// Positions start at 0, so -1 says that the sequence holds nothing.
int32_t llmbridge_seq_pos_min(const llmbridge_context*, int32_t) { return -1; }
int32_t llmbridge_seq_pos_max(const llmbridge_context*, int32_t) { return -1; }

char* llmbridge_generate_text(llmbridge_context*, const char*, int32_t, llmbridge_metrics* metrics, char** error) {
    if (metrics != nullptr)
        *metrics = llmbridge_metrics{};
    failUnlinked(error, "context is null");
    return nullptr;
}

int32_t llmbridge_generate_tokens(llmbridge_context*, int32_t, const int32_t*, int32_t, int32_t, int32_t,
                                  llmbridge_piece_callback, void*, int32_t*, int32_t, int32_t* out_count,
                                  llmbridge_metrics* metrics, char** error) {
    // The count is cleared as well as returning -1, so a caller that looks only at `out_count`
    // finds no tokens to read. The token buffer itself is left untouched.
    if (out_count != nullptr)
        *out_count = 0;
    if (metrics != nullptr)
        *metrics = llmbridge_metrics{};
    failUnlinked(error, "context is null");
    return -1;
}

} // extern "C"
