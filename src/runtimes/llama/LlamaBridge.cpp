#include "runtimes/llama/LlamaBridge.h"

#include "runtimes/ggml/GgmlLibraryLog.h"

#include "llama.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

struct llmbridge_model {
    llama_model* model = nullptr;       // owned
    const llama_vocab* vocab = nullptr; // the model's
};

struct llmbridge_context {
    llama_context* context = nullptr; // owned
    llmbridge_model* model = nullptr; // borrowed: freed after the context
};

namespace {

constexpr QStringView kLlamaLibraryTag = u"llama.cpp";
constexpr std::size_t kFirstPieceBytes = 64;
constexpr std::size_t kTokenizeSlack = 16;

void routeLlamaLibraryLog(ggml_log_level level, const char* text, void*) {
    routeGgmlLibraryLog(kLlamaLibraryTag, level, text);
}

// The caller owns the copy and frees it; a caller that passes null wants none.
void failWith(char** error, const char* text) {
    if (error != nullptr)
        *error = strdup(text);
}

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1000000.0;
}

// By default special tokens written in the text are parsed as such, and the
// vocabulary's begin-of-text token is added when the model asks for it. The
// first buffer holds a token per byte and some; a longer answer names its
// size, and the one retry uses it.
std::optional<std::vector<llama_token>> tokenizeText(const llama_vocab* vocab, const char* text,
                                                     bool addSpecial = true, bool parseSpecial = true) {
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(INT32_MAX) - kTokenizeSlack)
        return std::nullopt;
    const auto textLength = static_cast<int32_t>(length);
    std::vector<llama_token> buffer(length + kTokenizeSlack);
    int32_t n = llama_tokenize(vocab, text, textLength, buffer.data(), static_cast<int32_t>(buffer.size()), addSpecial,
                               parseSpecial);
    if (n < 0) {
        // INT32_MIN: the count does not fit the library's type at all.
        if (n == INT32_MIN)
            return std::nullopt;
        buffer.resize(static_cast<std::size_t>(-n));
        n = llama_tokenize(vocab, text, textLength, buffer.data(), static_cast<int32_t>(buffer.size()), addSpecial,
                           parseSpecial);
        if (n < 0)
            return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

// The token's text, special tokens as their markers, no leading space
// stripped; one byte more than the library fills, for the NUL. Empty when
// the library cannot render it.
void tokenPiece(const llama_vocab* vocab, llama_token token, std::vector<char>& piece, int32_t& length) {
    piece.resize(kFirstPieceBytes + 1);
    length = llama_token_to_piece(vocab, token, piece.data(), static_cast<int32_t>(kFirstPieceBytes), 0, true);
    if (length < 0) {
        const auto needed = static_cast<std::size_t>(-static_cast<int64_t>(length));
        piece.resize(needed + 1);
        length = llama_token_to_piece(vocab, token, piece.data(), static_cast<int32_t>(needed), 0, true);
        if (length < 0)
            length = 0;
    }
    piece[static_cast<std::size_t>(length)] = '\0';
}

// One decode of `count` tokens, the first at position `first` and each next
// one a position later, with logits only at position `logitsAt`. Answers
// llama_decode's result.
int32_t decodeTokens(llama_context* context, const llama_token* tokens, int32_t first, int32_t count,
                     llama_seq_id seq, int32_t logitsAt) {
    llama_batch batch = llama_batch_init(count, 0, 1);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = first + i;
        batch.token[i] = tokens[i];
        batch.pos[i] = position;
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = seq;
        batch.logits[i] = position == logitsAt ? 1 : 0;
    }
    batch.n_tokens = count;
    const int32_t result = llama_decode(context, batch);
    llama_batch_free(batch);
    return result;
}

struct GenerationStep {
    llmbridge_context* handle = nullptr;
    llama_seq_id seq = 0;
    const std::vector<llama_token>* tokens = nullptr;
    int32_t skipFirstN = 0;
    int32_t maxTokens = 0;
    std::string* text = nullptr;
    llmbridge_piece_callback callback = nullptr;
    void* userData = nullptr;
    int32_t* outTokens = nullptr;
    int32_t outCapacity = 0;
    int32_t* outCount = nullptr;
    llmbridge_metrics* metrics = nullptr;
    char** error = nullptr;
};

// The shared step of both generation calls: the prompt decoded in chunks of
// at most n_batch tokens from the first uncached one, then the greedy loop.
// Answers the pieces produced, or -1 with the error set.
int32_t runGenerationStep(const GenerationStep& step) {
    if (step.handle == nullptr || step.handle->context == nullptr || step.handle->model == nullptr ||
        step.handle->model->model == nullptr) {
        failWith(step.error, "context is null");
        return -1;
    }
    if (step.tokens == nullptr || step.tokens->empty()) {
        failWith(step.error, "empty token list");
        return -1;
    }
    llama_context* context = step.handle->context;
    const llama_vocab* vocab = step.handle->model->vocab;
    const std::vector<llama_token>& tokens = *step.tokens;

    const auto t0 = std::chrono::steady_clock::now();
    const uint32_t batchSize = llama_n_batch(context);
    if (batchSize == 0) {
        failWith(step.error, "n_batch is zero");
        return -1;
    }
    const auto n = static_cast<int32_t>(tokens.size());
    if (step.skipFirstN > n || step.skipFirstN < 0) {
        failWith(step.error, "invalid skip_first_n");
        return -1;
    }
    // A prompt that is all cached still decodes its last token again, so
    // that the sampler has logits to read.
    int32_t start = step.skipFirstN == n ? n - 1 : step.skipFirstN;
    const int64_t batch = batchSize;
    while (start < n) {
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(n - start, batch));
        if (decodeTokens(context, tokens.data() + start, start, chunk, step.seq, n - 1) != 0) {
            failWith(step.error, ("prefill decode failed at pos=" + std::to_string(start)).c_str());
            return -1;
        }
        start += chunk;
    }

    const auto t1 = std::chrono::steady_clock::now();
    // Greedy alone: the highest-scoring token every time, so the same prompt
    // gives the same text.
    llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(sampler, llama_sampler_init_greedy());

    const auto t2 = std::chrono::steady_clock::now();
    int32_t pos = n;
    int32_t produced = 0;
    int32_t recorded = 0;
    std::vector<char> piece;
    for (int32_t i = 0; i < step.maxTokens; ++i) {
        const llama_token token = llama_sampler_sample(sampler, context, -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        int32_t length = 0;
        tokenPiece(vocab, token, piece, length);
        if (length > 0) {
            ++produced;
            if (step.text != nullptr)
                step.text->append(piece.data(), static_cast<std::size_t>(length));
            // A refusal ends the generation before this token is decoded, so
            // the sequence never holds a token its caller did not take.
            if (step.callback != nullptr && !step.callback(piece.data(), length, step.userData))
                break;
        }
        if (decodeTokens(context, &token, pos, 1, step.seq, pos) != 0) {
            llama_sampler_free(sampler);
            failWith(step.error, "decode failed mid-generation");
            return -1;
        }
        if (step.outTokens != nullptr && recorded < step.outCapacity)
            step.outTokens[recorded++] = token;
        ++pos;
    }
    const auto t3 = std::chrono::steady_clock::now();
    llama_sampler_free(sampler);

    if (step.outCount != nullptr)
        *step.outCount = recorded;
    if (step.metrics != nullptr) {
        step.metrics->prompt_tokens = n;
        step.metrics->cached_tokens = step.skipFirstN;
        step.metrics->generated_tokens = produced;
        step.metrics->prefill_ms = millisecondsBetween(t0, t1);
        step.metrics->decode_ms = millisecondsBetween(t2, t3);
    }
    return produced;
}

bool hasModel(const llmbridge_model* model) {
    return model != nullptr && model->model != nullptr;
}

llama_memory_t memoryOf(const llmbridge_context* context) {
    if (context == nullptr || context->context == nullptr)
        return nullptr;
    return llama_get_memory(context->context);
}

const llama_vocab* vocabOf(const llmbridge_context* context) {
    if (context == nullptr || context->model == nullptr)
        return nullptr;
    return context->model->vocab;
}

} // namespace

extern "C" {

void llmbridge_backend_init(void) {
    // The library's log (and ggml's with it) goes into ours before the first
    // line it prints; it would write to standard error otherwise.
    llama_log_set(routeLlamaLibraryLog, nullptr);
    llama_backend_init();
}

void llmbridge_backend_free(void) {
    llama_backend_free();
}

llmbridge_model* llmbridge_load_model(const char* path, int32_t n_gpu_layers, char** error) {
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = n_gpu_layers;
    llama_model* model = path != nullptr ? llama_model_load_from_file(path, params) : nullptr;
    if (model == nullptr) {
        failWith(error, "llama_model_load_from_file failed");
        return nullptr;
    }
    return new llmbridge_model{model, llama_model_get_vocab(model)};
}

void llmbridge_free_model(llmbridge_model* model) {
    if (model == nullptr)
        return;
    if (model->model != nullptr)
        llama_model_free(model->model);
    delete model;
}

uint64_t llmbridge_model_size(const llmbridge_model* model) {
    return hasModel(model) ? llama_model_size(model->model) : 0;
}

uint64_t llmbridge_model_n_params(const llmbridge_model* model) {
    return hasModel(model) ? llama_model_n_params(model->model) : 0;
}

int32_t llmbridge_model_n_ctx_train(const llmbridge_model* model) {
    return hasModel(model) ? llama_model_n_ctx_train(model->model) : 0;
}

int32_t llmbridge_model_desc(const llmbridge_model* model, char* buffer, int32_t size) {
    if (!hasModel(model) || buffer == nullptr || size <= 0)
        return 0;
    const int32_t reported = llama_model_desc(model->model, buffer, static_cast<std::size_t>(size));
    if (reported < 0) {
        buffer[0] = '\0';
        return 0;
    }
    const int32_t length = std::min(reported, size - 1);
    buffer[length] = '\0';
    return length;
}

llmbridge_context* llmbridge_new_context(llmbridge_model* model, uint32_t n_ctx, uint32_t n_batch, int32_t n_threads,
                                         char** error) {
    if (!hasModel(model)) {
        failWith(error, "model is null");
        return nullptr;
    }
    llama_context_params params = llama_context_default_params();
    params.n_ctx = n_ctx;
    params.n_batch = n_batch;
    // One-shot work and a chat session side by side, in one KV buffer.
    params.n_seq_max = 4;
    if (n_threads > 0) {
        params.n_threads = n_threads;
        params.n_threads_batch = n_threads;
    }
    params.swa_full = false;
    params.kv_unified = true;
    llama_context* context = llama_init_from_model(model->model, params);
    if (context == nullptr) {
        failWith(error, "llama_init_from_model failed");
        return nullptr;
    }
    return new llmbridge_context{context, model};
}

void llmbridge_free_context(llmbridge_context* context) {
    if (context == nullptr)
        return;
    if (context->context != nullptr)
        llama_free(context->context);
    delete context;
}

uint32_t llmbridge_n_batch(const llmbridge_context* context) {
    return context != nullptr && context->context != nullptr ? llama_n_batch(context->context) : 0;
}

uint32_t llmbridge_n_ctx(const llmbridge_context* context) {
    return context != nullptr && context->context != nullptr ? llama_n_ctx(context->context) : 0;
}

int32_t llmbridge_model_n_swa(const llmbridge_context* context) {
    if (context == nullptr || !hasModel(context->model))
        return 0;
    const int32_t window = llama_model_n_swa(context->model->model);
    return window < 0 ? 0 : window;
}

int32_t llmbridge_count_tokens(const llmbridge_context* context, const char* text) {
    const llama_vocab* vocab = vocabOf(context);
    if (vocab == nullptr || text == nullptr)
        return -1;
    const std::optional<std::vector<llama_token>> tokens = tokenizeText(vocab, text);
    if (!tokens || tokens->empty())
        return -1;
    return static_cast<int32_t>(tokens->size());
}

int32_t llmbridge_tokenize(const llmbridge_context* context, const char* text, int32_t* out_tokens, int32_t capacity) {
    return llmbridge_tokenize_part(context, text, true, true, out_tokens, capacity);
}

int32_t llmbridge_tokenize_part(const llmbridge_context* context, const char* text, bool add_special,
                                bool parse_special, int32_t* out_tokens, int32_t capacity) {
    const llama_vocab* vocab = vocabOf(context);
    if (vocab == nullptr || text == nullptr)
        return -1;
    const std::optional<std::vector<llama_token>> tokens = tokenizeText(vocab, text, add_special, parse_special);
    if (!tokens)
        return -1;
    const auto count = static_cast<int32_t>(tokens->size());
    if (out_tokens == nullptr || capacity < count || count == 0)
        return count;
    std::memcpy(out_tokens, tokens->data(), tokens->size() * sizeof(int32_t));
    return count;
}

bool llmbridge_seq_rm(llmbridge_context* context, int32_t seq_id, int32_t p0, int32_t p1) {
    llama_memory_t memory = memoryOf(context);
    return memory != nullptr && llama_memory_seq_rm(memory, seq_id, p0, p1);
}

int32_t llmbridge_seq_pos_min(const llmbridge_context* context, int32_t seq_id) {
    llama_memory_t memory = memoryOf(context);
    return memory != nullptr ? llama_memory_seq_pos_min(memory, seq_id) : -1;
}

int32_t llmbridge_seq_pos_max(const llmbridge_context* context, int32_t seq_id) {
    llama_memory_t memory = memoryOf(context);
    return memory != nullptr ? llama_memory_seq_pos_max(memory, seq_id) : -1;
}

char* llmbridge_generate_text(llmbridge_context* context, const char* prompt, int32_t max_tokens,
                              llmbridge_metrics* metrics, char** error) {
    if (metrics != nullptr)
        *metrics = llmbridge_metrics{};
    if (context == nullptr || context->context == nullptr || !hasModel(context->model)) {
        failWith(error, "context is null");
        return nullptr;
    }
    const std::optional<std::vector<llama_token>> tokens =
        prompt != nullptr ? tokenizeText(context->model->vocab, prompt) : std::nullopt;
    if (!tokens || tokens->empty()) {
        failWith(error, "tokenization failed");
        return nullptr;
    }
    std::string text;
    GenerationStep step;
    step.handle = context;
    step.seq = 0;
    step.tokens = &*tokens;
    step.maxTokens = max_tokens;
    step.text = &text;
    step.metrics = metrics;
    step.error = error;
    if (runGenerationStep(step) < 0)
        return nullptr;
    // Heap memory the caller frees; a NUL byte the model wrote ends the text
    // there for a C reader, as it would anyway.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        if (metrics != nullptr)
            *metrics = llmbridge_metrics{};
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

int32_t llmbridge_generate_tokens(llmbridge_context* context, int32_t seq_id, const int32_t* tokens, int32_t n_tokens,
                                  int32_t skip_first_n, int32_t max_tokens, llmbridge_piece_callback callback,
                                  void* user_data, int32_t* out_tokens, int32_t out_capacity, int32_t* out_count,
                                  llmbridge_metrics* metrics, char** error) {
    if (out_count != nullptr)
        *out_count = 0;
    if (metrics != nullptr)
        *metrics = llmbridge_metrics{};
    if (context == nullptr || context->context == nullptr || !hasModel(context->model)) {
        failWith(error, "context is null");
        return -1;
    }
    if (tokens == nullptr || n_tokens <= 0) {
        failWith(error, "invalid tokens array");
        return -1;
    }
    // Compared unsigned, so that a negative count is refused too.
    if (static_cast<uint32_t>(skip_first_n) > static_cast<uint32_t>(n_tokens)) {
        failWith(error, "invalid skip_first_n");
        return -1;
    }
    const std::vector<llama_token> copied(tokens, tokens + n_tokens);
    GenerationStep step;
    step.handle = context;
    step.seq = seq_id;
    step.tokens = &copied;
    step.skipFirstN = skip_first_n;
    step.maxTokens = max_tokens;
    step.callback = callback;
    step.userData = user_data;
    step.outTokens = out_tokens;
    step.outCapacity = out_capacity;
    step.outCount = out_count;
    step.metrics = metrics;
    step.error = error;
    const int32_t produced = runGenerationStep(step);
    // Every failure leaves the count at 0, whatever was decoded before it.
    if (produced < 0 && out_count != nullptr)
        *out_count = 0;
    return produced;
}

} // extern "C"
