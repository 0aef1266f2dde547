#pragma once

#include "runtimes/virevid/VirevidRuntime.h"

// The Virevid library itself (whisper.cpp with ggml, CPU only on Linux).
// Model files are checked before the library reads them, so a damaged file
// gives null instead of one of the library's aborts; segment times and
// progress past the end of the audio are clamped to it. The library's log
// goes to ours under the tag "virevid.cpp".
class VirevidCppRuntime final : public VirevidRuntime {
public:
    VirevidCppRuntime();

    VirevidContextParams virevid_context_default_params() override;
    VirevidCppContext* virevid_init_from_file_with_params_no_state(const char* path_model,
                                                                   VirevidContextParams params) override;
    VirevidCppState* virevid_init_state(VirevidCppContext* ctx) override;
    // Linux has no Core ML encoder to take the ggml one's place: always false.
    bool virevid_ctx_ggml_encoder_skipped(VirevidCppContext* ctx) override;
    void virevid_free(VirevidCppContext* ctx) override;
    void virevid_free_state(VirevidCppState* state) override;

    VirevidVadContextParams virevid_vad_default_context_params() override;
    VirevidVadContext* virevid_vad_init_from_file_with_params(const char* path_model,
                                                              VirevidVadContextParams params) override;
    VirevidVadParams virevid_vad_default_params() override;
    VirevidVadSegments* virevid_vad_segments_from_samples(VirevidVadContext* vctx, VirevidVadParams params,
                                                          const float* samples, int n_samples) override;
    bool virevid_vad_detect_speech(VirevidVadContext* vctx, const float* samples, int n_samples) override;
    int virevid_vad_n_probs(VirevidVadContext* vctx) override;
    float* virevid_vad_probs(VirevidVadContext* vctx) override;
    VirevidVadSegments* virevid_vad_segments_from_probs(VirevidVadContext* vctx, VirevidVadParams params) override;
    int virevid_vad_segments_n_segments(VirevidVadSegments* segments) override;
    float virevid_vad_segments_get_segment_t0(VirevidVadSegments* segments, int i_segment) override;
    float virevid_vad_segments_get_segment_t1(VirevidVadSegments* segments, int i_segment) override;
    void virevid_vad_free_segments(VirevidVadSegments* segments) override;
    void virevid_vad_free(VirevidVadContext* ctx) override;

    int virevid_n_text_ctx(VirevidCppContext* ctx) override;
    int virevid_tokenize(VirevidCppContext* ctx, const char* text, VirevidToken* tokens, int n_max_tokens) override;
    int virevid_model_n_vocab(VirevidCppContext* ctx) override;
    int virevid_pcm_to_mel_with_state(VirevidCppContext* ctx, VirevidCppState* state, const float* samples,
                                      int n_samples, int n_threads) override;
    int virevid_lang_max_id() override;
    const char* virevid_lang_str(int id) override;
    int virevid_lang_auto_detect_with_state(VirevidCppContext* ctx, VirevidCppState* state, int offset_ms,
                                            int n_threads, float* lang_probs) override;
    VirevidFullParams virevid_full_default_params(VirevidSamplingStrategy strategy) override;
    // print_realtime is never handed on: the library would print the
    // transcript to standard output.
    int virevid_full_with_state(VirevidCppContext* ctx, VirevidCppState* state, VirevidFullParams params,
                                const float* samples, int n_samples) override;
    int virevid_model_n_text_layer(VirevidCppContext* ctx) override;
    void virevid_reset_timings(VirevidCppContext* ctx) override;
    void virevid_print_timings(VirevidCppContext* ctx) override;
    int virevid_full_n_segments_from_state(VirevidCppState* state) override;
    const char* virevid_full_get_segment_text_from_state(VirevidCppState* state, int i_segment) override;
    // Never past the end of the samples of the state's latest transcription.
    std::int64_t virevid_full_get_segment_t0_from_state(VirevidCppState* state, int i_segment) override;
    std::int64_t virevid_full_get_segment_t1_from_state(VirevidCppState* state, int i_segment) override;
    float virevid_full_get_segment_no_speech_prob_from_state(VirevidCppState* state, int i_segment) override;
};
