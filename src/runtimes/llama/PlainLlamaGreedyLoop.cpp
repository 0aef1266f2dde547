/*
 * Loads a model, decodes the prompt, then repeatedly samples the likeliest token and decodes it to
 * get the scores for the next one. Failures come back in the returned struct's error text with ok
 * left false. Once the context exists, control always falls through to the frees at the end, which
 * release the context before the model it was made from.
 */
#include "runtimes/llama/PlainLlamaGreedyLoop.h"

#include "llama.h"

#include <chrono>
#include <cstring>
#include <vector>

PlainLlamaGreedyRun runPlainLlamaGreedyLoop(const char* modelPath, std::uint32_t nCtx, std::uint32_t nBatch,
                                            std::int32_t threads, const char* prompt, std::int32_t maxTokens) {
    PlainLlamaGreedyRun run;
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 999;
    llama_model* model = llama_model_load_from_file(modelPath, modelParams);
    if (model == nullptr) {
        run.error = "the model did not load";
        return run;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model);
    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = nCtx;
    contextParams.n_batch = nBatch;
    contextParams.n_seq_max = 4;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    contextParams.swa_full = false;
    contextParams.kv_unified = true;
    llama_context* context = llama_init_from_model(model, contextParams);
    if (context == nullptr) {
        // This early return skips the shared cleanup at the end, so the model is freed here.
        llama_model_free(model);
        run.error = "the context was not made";
        return run;
    }

    const auto length = static_cast<std::int32_t>(std::strlen(prompt));
    // A 5-byte prompt gets 21 slots. If the tokens still do not fit, llama_tokenize returns a
    // negative count, which the check below turns into an error.
    std::vector<llama_token> tokens(static_cast<std::size_t>(length) + 16);
    const std::int32_t n =
        llama_tokenize(vocab, prompt, length, tokens.data(), static_cast<std::int32_t>(tokens.size()), true, true);
    // One llama_decode call takes at most n_batch tokens: with nBatch 512, a prompt of 512 passes
    // and one of 513 is refused.
    if (n <= 0 || static_cast<std::uint32_t>(n) > nBatch) {
        run.error = "the prompt is empty or longer than one batch";
    } else {
        tokens.resize(static_cast<std::size_t>(n));
        run.promptTokens = n;
        llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(sampler, llama_sampler_init_greedy());
        if (llama_decode(context, llama_batch_get_one(tokens.data(), n)) != 0) {
            run.error = "the prompt did not decode";
        } else {
            char piece[256];
            std::int64_t pieceBytes = 0;
            // Set before the loop, so a maxTokens of 0 or an immediate end token still counts as
            // success with no generated tokens.
            run.ok = true;
            const auto start = std::chrono::steady_clock::now();
            for (std::int32_t i = 0; i < maxTokens; ++i) {
                // Index -1 reads the scores of the last decoded position: the prompt's final token
                // on the first pass, the previously generated token afterwards.
                llama_token token = llama_sampler_sample(sampler, context, -1);
                if (llama_vocab_is_eog(vocab, token))
                    break;
                const std::int32_t bytes = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, true);
                pieceBytes += bytes > 0 ? bytes : 0;
                ++run.generatedTokens;
                // The token is already counted when its decode fails. The last permitted token is
                // decoded too, so a full run with maxTokens 3 times three samples and three
                // decodes.
                if (llama_decode(context, llama_batch_get_one(&token, 1)) != 0) {
                    run.ok = false;
                    run.error = "a generated token did not decode";
                    break;
                }
            }
            run.decodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The pieces are made, as any caller would, but not kept.
            static_cast<void>(pieceBytes);
        }
        llama_sampler_free(sampler);
    }
    llama_free(context);
    llama_model_free(model);
    return run;
}
