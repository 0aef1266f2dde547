#pragma once

#include "runtimes/llama/LlamaBridge.h"

// The bridge as a table of its functions, which the language model actor
// calls through. Tests copy the real table and replace one entry with a
// wrapper that fails on purpose (a sequence trim the memory refuses, say),
// since the real library refuses almost nothing on demand.
struct LlamaBridgeFunctions {
    decltype(&llmbridge_backend_init) backend_init = &llmbridge_backend_init;
    decltype(&llmbridge_backend_free) backend_free = &llmbridge_backend_free;
    decltype(&llmbridge_load_model) load_model = &llmbridge_load_model;
    decltype(&llmbridge_free_model) free_model = &llmbridge_free_model;
    decltype(&llmbridge_model_size) model_size = &llmbridge_model_size;
    decltype(&llmbridge_model_n_params) model_n_params = &llmbridge_model_n_params;
    decltype(&llmbridge_model_n_ctx_train) model_n_ctx_train = &llmbridge_model_n_ctx_train;
    decltype(&llmbridge_model_desc) model_desc = &llmbridge_model_desc;
    decltype(&llmbridge_new_context) new_context = &llmbridge_new_context;
    decltype(&llmbridge_free_context) free_context = &llmbridge_free_context;
    decltype(&llmbridge_n_batch) n_batch = &llmbridge_n_batch;
    decltype(&llmbridge_n_ctx) n_ctx = &llmbridge_n_ctx;
    decltype(&llmbridge_model_n_swa) model_n_swa = &llmbridge_model_n_swa;
    decltype(&llmbridge_count_tokens) count_tokens = &llmbridge_count_tokens;
    decltype(&llmbridge_tokenize) tokenize = &llmbridge_tokenize;
    decltype(&llmbridge_tokenize_part) tokenize_part = &llmbridge_tokenize_part;
    decltype(&llmbridge_seq_rm) seq_rm = &llmbridge_seq_rm;
    decltype(&llmbridge_seq_pos_min) seq_pos_min = &llmbridge_seq_pos_min;
    decltype(&llmbridge_seq_pos_max) seq_pos_max = &llmbridge_seq_pos_max;
    decltype(&llmbridge_generate_text) generate_text = &llmbridge_generate_text;
    decltype(&llmbridge_generate_tokens) generate_tokens = &llmbridge_generate_tokens;

    // Whether the functions reach a real library; false in a build without it.
    bool linked = false;
};

// The real bridge's table.
const LlamaBridgeFunctions& llamaBridgeFunctions();
