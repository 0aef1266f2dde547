/*
 * Wraps another runtime, forwards each call to it with the same arguments, and keeps a few
 * parameters of every full transcription run. The code under test is given this object in place of
 * the inner runtime, and the test afterwards reads what was asked through calls(). Contexts,
 * states and segments are the inner runtime's own pointers, passed through unwrapped in both
 * directions. The list of calls is the only state added here, and a mutex guards it because runs
 * and reads may come from different threads.
 */
#pragma once

// The Virevid library as the program has it, with every transcription call
// recorded on the way in: what a meeting window asked of the real library.
#include "runtimes/virevid/VirevidRuntime.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecordingVirevidRuntime final : public VirevidRuntime {
public:
    // Owns its strings, since the parameters carry only borrowed character pointers that may no
    // longer be valid when a test looks at them. A null pointer is kept as nullopt, which stays
    // distinct from a pointer to an empty text.
    struct Call {
        std::optional<std::string> language;
        std::optional<std::string> initialPrompt;
        VirevidSamplingStrategy strategy = VIREVID_SAMPLING_GREEDY;
        // Counts the floats handed over, not a duration.
        int sampleCount = 0;
    };

    // Holds a reference without taking ownership, so the inner runtime must outlive this object.
    explicit RecordingVirevidRuntime(VirevidRuntime& inner) : m_inner(inner) {}

    // Returns a copy made under the lock: a reference into the vector could dangle as soon as
    // another run appends and makes it reallocate.
    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // Defaults come from the inner runtime too, so callers fill in its real starting values rather
    // than ones made up here.
    VirevidContextParams virevid_context_default_params() override { return m_inner.virevid_context_default_params(); }
    VirevidCppContext* virevid_init_from_file_with_params_no_state(const char* path_model,
                                                                   VirevidContextParams params) override {
        return m_inner.virevid_init_from_file_with_params_no_state(path_model, params);
    }
    VirevidCppState* virevid_init_state(VirevidCppContext* ctx) override { return m_inner.virevid_init_state(ctx); }
    bool virevid_ctx_ggml_encoder_skipped(VirevidCppContext* ctx) override {
        return m_inner.virevid_ctx_ggml_encoder_skipped(ctx);
    }
    // Freeing a context leaves the recorded calls intact, because a Call keeps no handle to it.
    void virevid_free(VirevidCppContext* ctx) override { m_inner.virevid_free(ctx); }
    void virevid_free_state(VirevidCppState* state) override { m_inner.virevid_free_state(state); }
    VirevidVadContextParams virevid_vad_default_context_params() override {
        return m_inner.virevid_vad_default_context_params();
    }
    VirevidVadContext* virevid_vad_init_from_file_with_params(const char* path_model,
                                                              VirevidVadContextParams params) override {
        return m_inner.virevid_vad_init_from_file_with_params(path_model, params);
    }
    VirevidVadParams virevid_vad_default_params() override { return m_inner.virevid_vad_default_params(); }
    // Voice detection is forwarded without a record, so audio that goes no further than this
    // leaves no entry in calls().
    VirevidVadSegments* virevid_vad_segments_from_samples(VirevidVadContext* vctx, VirevidVadParams params,
                                                          const float* samples, int n_samples) override {
        return m_inner.virevid_vad_segments_from_samples(vctx, params, samples, n_samples);
    }
    bool virevid_vad_detect_speech(VirevidVadContext* vctx, const float* samples, int n_samples) override {
        return m_inner.virevid_vad_detect_speech(vctx, samples, n_samples);
    }
    int virevid_vad_n_probs(VirevidVadContext* vctx) override { return m_inner.virevid_vad_n_probs(vctx); }
    float* virevid_vad_probs(VirevidVadContext* vctx) override { return m_inner.virevid_vad_probs(vctx); }
    VirevidVadSegments* virevid_vad_segments_from_probs(VirevidVadContext* vctx, VirevidVadParams params) override {
        return m_inner.virevid_vad_segments_from_probs(vctx, params);
    }
    int virevid_vad_segments_n_segments(VirevidVadSegments* segments) override {
        return m_inner.virevid_vad_segments_n_segments(segments);
    }
    float virevid_vad_segments_get_segment_t0(VirevidVadSegments* segments, int i_segment) override {
        return m_inner.virevid_vad_segments_get_segment_t0(segments, i_segment);
    }
    float virevid_vad_segments_get_segment_t1(VirevidVadSegments* segments, int i_segment) override {
        return m_inner.virevid_vad_segments_get_segment_t1(segments, i_segment);
    }
    void virevid_vad_free_segments(VirevidVadSegments* segments) override {
        m_inner.virevid_vad_free_segments(segments);
    }
    void virevid_vad_free(VirevidVadContext* ctx) override { m_inner.virevid_vad_free(ctx); }
    int virevid_n_text_ctx(VirevidCppContext* ctx) override { return m_inner.virevid_n_text_ctx(ctx); }
    int virevid_tokenize(VirevidCppContext* ctx, const char* text, VirevidToken* tokens, int n_max_tokens) override {
        return m_inner.virevid_tokenize(ctx, text, tokens, n_max_tokens);
    }
    int virevid_model_n_vocab(VirevidCppContext* ctx) override { return m_inner.virevid_model_n_vocab(ctx); }
    int virevid_pcm_to_mel_with_state(VirevidCppContext* ctx, VirevidCppState* state, const float* samples,
                                      int n_samples, int n_threads) override {
        return m_inner.virevid_pcm_to_mel_with_state(ctx, state, samples, n_samples, n_threads);
    }
    int virevid_lang_max_id() override { return m_inner.virevid_lang_max_id(); }
    const char* virevid_lang_str(int id) override { return m_inner.virevid_lang_str(id); }
    // Language detection adds no entry either: one detection followed by one full run gives a
    // single Call.
    int virevid_lang_auto_detect_with_state(VirevidCppContext* ctx, VirevidCppState* state, int offset_ms,
                                            int n_threads, float* lang_probs) override {
        return m_inner.virevid_lang_auto_detect_with_state(ctx, state, offset_ms, n_threads, lang_probs);
    }
    VirevidFullParams virevid_full_default_params(VirevidSamplingStrategy strategy) override {
        return m_inner.virevid_full_default_params(strategy);
    }
    int virevid_full_with_state(VirevidCppContext* ctx, VirevidCppState* state, VirevidFullParams params,
                                const float* samples, int n_samples) override {
        // Recorded before forwarding, so a run that fails or is still in progress is already
        // listed; its return code is not kept. The lock is released again by the time the inner
        // call starts, so a long transcription blocks neither calls() nor another run.
        record(params, n_samples);
        return m_inner.virevid_full_with_state(ctx, state, params, samples, n_samples);
    }
    int virevid_model_n_text_layer(VirevidCppContext* ctx) override { return m_inner.virevid_model_n_text_layer(ctx); }
    void virevid_reset_timings(VirevidCppContext* ctx) override { m_inner.virevid_reset_timings(ctx); }
    void virevid_print_timings(VirevidCppContext* ctx) override { m_inner.virevid_print_timings(ctx); }
    int virevid_full_n_segments_from_state(VirevidCppState* state) override {
        return m_inner.virevid_full_n_segments_from_state(state);
    }
    // The text pointer is the inner runtime's, so its lifetime is whatever that runtime gives it.
    const char* virevid_full_get_segment_text_from_state(VirevidCppState* state, int i_segment) override {
        return m_inner.virevid_full_get_segment_text_from_state(state, i_segment);
    }
    std::int64_t virevid_full_get_segment_t0_from_state(VirevidCppState* state, int i_segment) override {
        return m_inner.virevid_full_get_segment_t0_from_state(state, i_segment);
    }
    std::int64_t virevid_full_get_segment_t1_from_state(VirevidCppState* state, int i_segment) override {
        return m_inner.virevid_full_get_segment_t1_from_state(state, i_segment);
    }
    float virevid_full_get_segment_no_speech_prob_from_state(VirevidCppState* state, int i_segment) override {
        return m_inner.virevid_full_get_segment_no_speech_prob_from_state(state, i_segment);
    }

private:
    void record(const VirevidFullParams& params, int sampleCount) {
        Call call;
        // The null check is required, as building a std::string from a null pointer is undefined.
        // A run with "en" and no prompt is stored as language "en" and initialPrompt nullopt.
        if (params.language)
            call.language = std::string(params.language);
        if (params.initial_prompt)
            call.initialPrompt = std::string(params.initial_prompt);
        call.strategy = params.strategy;
        call.sampleCount = sampleCount;
        // Locked only once the Call is complete, which keeps the string copies outside the
        // critical section. With concurrent runs, the order of entries is the order in which they
        // get this lock.
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    VirevidRuntime& m_inner;
    // Mutable so that the const calls() can lock it.
    mutable std::mutex m_mutex;
    // Never cleared: after three runs it holds three entries, oldest first, so a test wanting an
    // empty list needs a new wrapper.
    std::vector<Call> m_calls;
};
