/*
 * Answers the runtime interface with no library behind it: loading a speech model throws, creating
 * a state or a voice-activity context yields null, and the other calls return defaults, zeros,
 * nulls, false or -1. The methods keep no state and read none of their arguments except the
 * sampling strategy, so they can be called in any order. The fallback values agree with each
 * other: counts are zero wherever a per-segment getter would have nothing to return.
 */
#include "runtimes/virevid/UnavailableVirevidRuntime.h"

#include "runtimes/virevid/VirevidRuntimeError.h"

VirevidContextParams UnavailableVirevidRuntime::virevid_context_default_params() {
    return {};
}

VirevidCppContext* UnavailableVirevidRuntime::virevid_init_from_file_with_params_no_state(const char*,
                                                                                        VirevidContextParams) {
    // The one method here that throws. VirevidCppRuntime reports a failed speech load as null, so
    // a caller that works with both runtimes must handle the null and the exception.
    throw VirevidRuntimeError::runtimeUnavailable(u"loading a Virevid model");
}

VirevidCppState* UnavailableVirevidRuntime::virevid_init_state(VirevidCppContext*) {
    return nullptr;
}

bool UnavailableVirevidRuntime::virevid_ctx_ggml_encoder_skipped(VirevidCppContext*) {
    return false;
}

// Nothing to release: no method of this class hands out a non-null context.
void UnavailableVirevidRuntime::virevid_free(VirevidCppContext*) {}

void UnavailableVirevidRuntime::virevid_free_state(VirevidCppState*) {}

VirevidVadContextParams UnavailableVirevidRuntime::virevid_vad_default_context_params() {
    return {};
}

VirevidVadContext* UnavailableVirevidRuntime::virevid_vad_init_from_file_with_params(const char*,
                                                                                    VirevidVadContextParams) {
    return nullptr;
}

VirevidVadParams UnavailableVirevidRuntime::virevid_vad_default_params() {
    return {};
}

VirevidVadSegments* UnavailableVirevidRuntime::virevid_vad_segments_from_samples(VirevidVadContext*,
                                                                                VirevidVadParams, const float*,
                                                                                int) {
    return nullptr;
}

bool UnavailableVirevidRuntime::virevid_vad_detect_speech(VirevidVadContext*, const float*, int) {
    return false;
}

int UnavailableVirevidRuntime::virevid_vad_n_probs(VirevidVadContext*) {
    return 0;
}

float* UnavailableVirevidRuntime::virevid_vad_probs(VirevidVadContext*) {
    return nullptr;
}

VirevidVadSegments* UnavailableVirevidRuntime::virevid_vad_segments_from_probs(VirevidVadContext*, VirevidVadParams) {
    return nullptr;
}

int UnavailableVirevidRuntime::virevid_vad_segments_n_segments(VirevidVadSegments*) {
    // Zero keeps a loop over the segments from ever asking for a start or end time.
    return 0;
}

float UnavailableVirevidRuntime::virevid_vad_segments_get_segment_t0(VirevidVadSegments*, int) {
    return 0.0f;
}

float UnavailableVirevidRuntime::virevid_vad_segments_get_segment_t1(VirevidVadSegments*, int) {
    return 0.0f;
}

void UnavailableVirevidRuntime::virevid_vad_free_segments(VirevidVadSegments*) {}

void UnavailableVirevidRuntime::virevid_vad_free(VirevidVadContext*) {}

int UnavailableVirevidRuntime::virevid_n_text_ctx(VirevidCppContext*) {
    return 0;
}

int UnavailableVirevidRuntime::virevid_tokenize(VirevidCppContext*, const char*, VirevidToken*, int) {
    // Zero rather than a negative number: in VirevidCppRuntime a negative result means that the
    // buffer was too small and gives the size to retry with.
    return 0;
}

int UnavailableVirevidRuntime::virevid_model_n_vocab(VirevidCppContext*) {
    return 0;
}

int UnavailableVirevidRuntime::virevid_pcm_to_mel_with_state(VirevidCppContext*, VirevidCppState*, const float*, int,
                                                             int) {
    // Negative, as in VirevidCppRuntime for a null handle; zero would read as success.
    return -1;
}

int UnavailableVirevidRuntime::virevid_lang_max_id() {
    // Zero still names one id, and virevid_lang_str gives null for it, so a loop from 0 up to this
    // id must accept a null name.
    return 0;
}

const char* UnavailableVirevidRuntime::virevid_lang_str(int) {
    return nullptr;
}

int UnavailableVirevidRuntime::virevid_lang_auto_detect_with_state(VirevidCppContext*, VirevidCppState*, int, int,
                                                                   float*) {
    return -1;
}

VirevidFullParams UnavailableVirevidRuntime::virevid_full_default_params(VirevidSamplingStrategy strategy) {
    // Sets the strategy alone. The other fields keep what the struct's own initialisation gives
    // them, whereas VirevidCppRuntime copies them from the library's defaults.
    VirevidFullParams params;
    params.strategy = strategy;
    return params;
}

int UnavailableVirevidRuntime::virevid_full_with_state(VirevidCppContext*, VirevidCppState*, VirevidFullParams,
                                                       const float*, int) {
    return -1;
}

int UnavailableVirevidRuntime::virevid_model_n_text_layer(VirevidCppContext*) {
    return 0;
}

void UnavailableVirevidRuntime::virevid_reset_timings(VirevidCppContext*) {}

void UnavailableVirevidRuntime::virevid_print_timings(VirevidCppContext*) {}

int UnavailableVirevidRuntime::virevid_full_n_segments_from_state(VirevidCppState*) {
    // With zero segments, the text, time and probability getters below have no valid index to be
    // asked about.
    return 0;
}

const char* UnavailableVirevidRuntime::virevid_full_get_segment_text_from_state(VirevidCppState*, int) {
    return nullptr;
}

std::int64_t UnavailableVirevidRuntime::virevid_full_get_segment_t0_from_state(VirevidCppState*, int) {
    return 0;
}

std::int64_t UnavailableVirevidRuntime::virevid_full_get_segment_t1_from_state(VirevidCppState*, int) {
    return 0;
}

float UnavailableVirevidRuntime::virevid_full_get_segment_no_speech_prob_from_state(VirevidCppState*, int) {
    return 0.0f;
}
