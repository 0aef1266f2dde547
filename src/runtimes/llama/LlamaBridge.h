#pragma once

// The C-callable boundary between the language model actor and the llama
// library: opaque handles, 32-bit token ids, NUL-terminated UTF-8 texts, and
// failures as heap copies (strdup) of short English texts that the caller
// releases with free(). No llama type crosses it. A handle is used by one
// thread at a time; the bridge has no locks.
//
// Where the build has no llama library the same functions exist and fail:
// loading answers null with kLlamaBridgeNotLinkedText.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct llmbridge_model llmbridge_model;
typedef struct llmbridge_context llmbridge_context;

// Filled by a generation that ends without error; zeroed first by every
// generation call.
typedef struct llmbridge_metrics {
    int32_t prompt_tokens;
    int32_t cached_tokens;    // the skip_first_n of the call
    int32_t generated_tokens; // sampled tokens whose piece was not empty
    double prefill_ms;
    double decode_ms;
} llmbridge_metrics;

// The piece's bytes (followed by a NUL), their length and the caller's data;
// false stops the generation normally.
typedef bool (*llmbridge_piece_callback)(const char* piece, int32_t length, void* user_data);

void llmbridge_backend_init(void);
void llmbridge_backend_free(void);

llmbridge_model* llmbridge_load_model(const char* path, int32_t n_gpu_layers, char** error);
void llmbridge_free_model(llmbridge_model* model);
uint64_t llmbridge_model_size(const llmbridge_model* model);
uint64_t llmbridge_model_n_params(const llmbridge_model* model);
int32_t llmbridge_model_n_ctx_train(const llmbridge_model* model);
int32_t llmbridge_model_desc(const llmbridge_model* model, char* buffer, int32_t size);

llmbridge_context* llmbridge_new_context(llmbridge_model* model, uint32_t n_ctx, uint32_t n_batch, int32_t n_threads,
                                         char** error);
void llmbridge_free_context(llmbridge_context* context);
uint32_t llmbridge_n_batch(const llmbridge_context* context);
uint32_t llmbridge_n_ctx(const llmbridge_context* context);
int32_t llmbridge_model_n_swa(const llmbridge_context* context);

int32_t llmbridge_count_tokens(const llmbridge_context* context, const char* text);
int32_t llmbridge_tokenize(const llmbridge_context* context, const char* text, int32_t* out_tokens, int32_t capacity);
// As llmbridge_tokenize, with the two choices it makes fixed as arguments:
// whether the begin-of-text token is added and whether markers written in
// the text become special tokens. A prompt is tokenised part by part with
// this, so that only its template's markup is parsed for markers and a
// transcript or a message that spells one stays text.
int32_t llmbridge_tokenize_part(const llmbridge_context* context, const char* text, bool add_special,
                                bool parse_special, int32_t* out_tokens, int32_t capacity);

bool llmbridge_seq_rm(llmbridge_context* context, int32_t seq_id, int32_t p0, int32_t p1);
int32_t llmbridge_seq_pos_min(const llmbridge_context* context, int32_t seq_id);
int32_t llmbridge_seq_pos_max(const llmbridge_context* context, int32_t seq_id);

char* llmbridge_generate_text(llmbridge_context* context, const char* prompt, int32_t max_tokens,
                              llmbridge_metrics* metrics, char** error);
int32_t llmbridge_generate_tokens(llmbridge_context* context, int32_t seq_id, const int32_t* tokens, int32_t n_tokens,
                                  int32_t skip_first_n, int32_t max_tokens, llmbridge_piece_callback callback,
                                  void* user_data, int32_t* out_tokens, int32_t out_capacity, int32_t* out_count,
                                  llmbridge_metrics* metrics, char** error);

#ifdef __cplusplus
}

// What a load answers in a build without the llama library.
inline constexpr const char* kLlamaBridgeNotLinkedText = "bridgeNotLinked: the llama library is not in this build";
#endif
