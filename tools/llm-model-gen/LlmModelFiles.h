#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Language model files in GGUF with random weights from a fixed seed, for the
// tests and benchmarks of the llama bridge. The architecture is the llama
// library's "gemma3", every tensor has the name, shape and type its loader
// expects, and the vocabulary is a working byte-level BPE one, so the files
// load, tokenise and generate like real ones; the text they produce means
// nothing.

struct LlmModelShape {
    int n_embd = 64;
    int n_head = 2;
    int n_head_kv = 1;
    int n_embd_head = 32;
    int n_ff = 128;
    int n_layer = 2;
    int n_ctx_train = 131072;
    // 0: no sliding window (every layer attends to the whole context);
    // otherwise every other layer attends only to this many positions.
    int sliding_window = 0;
    // A final norm of zeros makes every logit 0, so the greedy sampler answers
    // the vocabulary's first token every time.
    bool zero_final_norm = false;
    // The token text placed at id 0 (empty: the first byte token stays
    // first): with a zeroed final norm, the answer a test chooses.
    std::string first_token;
    // Whether tokenising adds the begin-of-text token; without it an empty
    // text has no tokens at all.
    bool add_bos = true;
    // The matrices in f16, as real files have them; otherwise all in f32.
    bool f16 = false;
    // For the loader's failures: a tensor left out, or written one row short.
    std::string omitted_tensor;
    std::string misshapen_tensor;

    // About 0.4 MB: loads in milliseconds.
    static LlmModelShape tiny() { return {}; }
    // Tens of MB in f16, so that a benchmark's decoding costs what a small
    // real model's does.
    static LlmModelShape realistic();
};

// What the written vocabulary holds, by the token texts the library sees.
struct LlmVocabularyTexts {
    std::vector<std::string> tokens;
    std::vector<std::int32_t> types; // the library's token types: 1 normal, 3 control
    std::vector<std::string> merges;
    std::int32_t bos = -1;
    std::int32_t eos = -1;
    std::int32_t eot = -1;
};

LlmVocabularyTexts llmGeneratedVocabulary(const std::string& firstToken);

// The control tokens: the chat markers of the three prompt layouts, a
// begin-of-text and an end token.
const std::vector<std::string>& llmGeneratedControlTokens();

// Written beside `path` and renamed into place, so a failed write never
// replaces an earlier file; answers the file's size in bytes. Throws
// std::runtime_error when the shape cannot be written.
std::uint64_t writeLlmModel(const std::filesystem::path& path, const LlmModelShape& shape, std::uint64_t seed);
