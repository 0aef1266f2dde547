#pragma once

#include <cstdint>
#include <limits>

// The Virevid inference library as the program calls it: the library's own
// functions under their own names, so that each caller reads as the library
// is documented. The program holds the implementation over the library, or
// the unavailable one in a build without it; tests script a fake.

// The library's handles; only the implementation that made one knows what
// it points to. The model context and the decoding state carry "Cpp" in their
// names so that they are never mistaken for the engine object and the
// app-wide state, which the program calls VirevidContext and VirevidState.
struct VirevidCppContext;
struct VirevidCppState;
struct VirevidVadContext;
struct VirevidVadSegments;

using VirevidToken = std::int32_t;

struct VirevidVadContextParams {
    int n_threads = 4;
    bool use_gpu = false;
    int gpu_device = 0;
};

// How a model context is made. The first three members are the ones the
// loader sets; the defaults are the library's.
struct VirevidContextParams {
    bool use_gpu = true;
    bool flash_attn = true;
    // Leave the model's own (ggml) encoder out when a Core ML encoder lies
    // beside the model file. With it clear the ggml encoder is always loaded.
    bool skip_ggml_encoder_if_coreml = false;
    int gpu_device = 0;
};

// Silero voice-activity detection settings. The member defaults are the
// library's documented ones; the implementation over the library answers
// with the library's own.
struct VirevidVadParams {
    // Probability above which a frame counts as speech.
    float threshold = 0.5f;
    int min_speech_duration_ms = 250;
    int min_silence_duration_ms = 100;
    float max_speech_duration_s = std::numeric_limits<float>::max();
    int speech_pad_ms = 30;
    // Seconds by which neighbouring segments overlap.
    float samples_overlap = 0.1f;
};

enum VirevidSamplingStrategy {
    VIREVID_SAMPLING_GREEDY,
    VIREVID_SAMPLING_BEAM_SEARCH,
};

// Called on the decoding thread (the one inside virevid_full_with_state)
// after each new segment, with the number of segments just added.
using VirevidNewSegmentCallback = void (*)(VirevidCppContext* ctx, VirevidCppState* state, int n_new,
                                           void* user_data);
// On the decoding thread; progress in percent. The library can report more
// than 100.
using VirevidProgressCallback = void (*)(VirevidCppContext* ctx, VirevidCppState* state, int progress,
                                         void* user_data);
// Polled on the decoding thread around each encoder pass and decoder step;
// true stops the transcription, which then answers a non-zero code (-6).
using VirevidAbortCallback = bool (*)(void* user_data);

// The transcription settings the program sets. virevid_full_default_params
// fills every member from the library's defaults for the strategy; the
// implementation hands the library its own defaults for everything else.
struct VirevidFullParams {
    VirevidSamplingStrategy strategy = VIREVID_SAMPLING_GREEDY;
    int n_threads = 4;
    // Tokens of earlier text the decoder may be given as its prompt.
    int n_max_text_ctx = 16384;
    int offset_ms = 0;
    bool translate = false;
    // Each call starts without the text of the previous one.
    bool no_context = true;
    // One segment for the whole input.
    bool single_segment = false;
    bool print_special = false;
    bool print_progress = true;
    bool print_realtime = false;
    bool print_timestamps = true;
    // Null for none. Owned by the caller for the length of the call.
    const char* initial_prompt = nullptr;
    // A language code, or "auto"; null for "auto". Owned by the caller.
    const char* language = nullptr;
    bool suppress_blank = true;
    bool suppress_nst = false;
    float temperature = 0.0f;
    // Added to the temperature on each retry of a window that failed the
    // thresholds below; 0 makes no retry.
    float temperature_inc = 0.2f;
    float entropy_thold = 2.4f;
    float logprob_thold = -1.0f;
    float no_speech_thold = 0.6f;
    // Per segment; 0 for no limit.
    int max_tokens = 0;
    struct {
        int best_of = 5;
    } greedy;
    struct {
        int beam_size = 5;
        float patience = -1.0f;
    } beam_search;

    VirevidNewSegmentCallback new_segment_callback = nullptr;
    void* new_segment_callback_user_data = nullptr;
    VirevidProgressCallback progress_callback = nullptr;
    void* progress_callback_user_data = nullptr;
    VirevidAbortCallback abort_callback = nullptr;
    void* abort_callback_user_data = nullptr;
};

// Every function may be called from any thread; a context and its segments
// are used by one thread at a time.
class VirevidRuntime {
public:
    virtual ~VirevidRuntime() = default;

    virtual VirevidContextParams virevid_context_default_params() = 0;
    // Reads the whole model file; null when no context can be made from it.
    // A build without the library throws VirevidRuntimeError instead, so the
    // caller does not take the file for a damaged one.
    virtual VirevidCppContext* virevid_init_from_file_with_params_no_state(const char* path_model,
                                                                           VirevidContextParams params) = 0;
    // The working memory of one transcription; null when it cannot be made
    // (also when the Core ML encoder cannot start and no ggml encoder was
    // loaded).
    virtual VirevidCppState* virevid_init_state(VirevidCppContext* ctx) = 0;
    // Whether the context left its ggml encoder out; never true when the
    // request was clear.
    virtual bool virevid_ctx_ggml_encoder_skipped(VirevidCppContext* ctx) = 0;
    virtual void virevid_free(VirevidCppContext* ctx) = 0;
    virtual void virevid_free_state(VirevidCppState* state) = 0;

    virtual VirevidVadContextParams virevid_vad_default_context_params() = 0;
    // Null when the model cannot be loaded.
    virtual VirevidVadContext* virevid_vad_init_from_file_with_params(const char* path_model,
                                                                      VirevidVadContextParams params) = 0;
    virtual VirevidVadParams virevid_vad_default_params() = 0;
    // Null when the detection fails. 16 kHz mono samples.
    virtual VirevidVadSegments* virevid_vad_segments_from_samples(VirevidVadContext* vctx, VirevidVadParams params,
                                                                  const float* samples, int n_samples) = 0;
    // Computes the speech probability of every frame of the samples into the
    // context, replacing the ones it held; false when the detection fails.
    virtual bool virevid_vad_detect_speech(VirevidVadContext* vctx, const float* samples, int n_samples) = 0;
    // The frame probabilities of the latest detection, owned by the context.
    virtual int virevid_vad_n_probs(VirevidVadContext* vctx) = 0;
    virtual float* virevid_vad_probs(VirevidVadContext* vctx) = 0;
    // Speech segments from the probabilities already in the context; null
    // when no segment set can be made.
    virtual VirevidVadSegments* virevid_vad_segments_from_probs(VirevidVadContext* vctx, VirevidVadParams params) = 0;
    virtual int virevid_vad_segments_n_segments(VirevidVadSegments* segments) = 0;
    // In 10 ms units from the start of the samples.
    virtual float virevid_vad_segments_get_segment_t0(VirevidVadSegments* segments, int i_segment) = 0;
    virtual float virevid_vad_segments_get_segment_t1(VirevidVadSegments* segments, int i_segment) = 0;
    virtual void virevid_vad_free_segments(VirevidVadSegments* segments) = 0;
    virtual void virevid_vad_free(VirevidVadContext* ctx) = 0;

    // The model's text context in tokens (448 for the Virevid models).
    virtual int virevid_n_text_ctx(VirevidCppContext* ctx) = 0;
    // Writes the tokens of a UTF-8 text into `tokens` and returns their
    // number. When more than n_max_tokens are needed it writes nothing and
    // returns minus the number needed.
    virtual int virevid_tokenize(VirevidCppContext* ctx, const char* text, VirevidToken* tokens,
                                 int n_max_tokens) = 0;

    // The model's vocabulary size in tokens: 51,865 for the older models,
    // 51,866 from the models that have a token for Cantonese ("yue").
    virtual int virevid_model_n_vocab(VirevidCppContext* ctx) = 0;

    // Computes the log-mel spectrogram of 16 kHz mono samples into the
    // state, replacing the one it held. 0 on success.
    virtual int virevid_pcm_to_mel_with_state(VirevidCppContext* ctx, VirevidCppState* state, const float* samples,
                                              int n_samples, int n_threads) = 0;
    // The library's language table: ids 0 to the max id, each with its
    // lower-case code. The table is the library's own, the same for every
    // model; "yue" is in it although only models of 51,866 tokens or more
    // have a token for it.
    virtual int virevid_lang_max_id() = 0;
    // The code of a language id; null for an id outside the table.
    virtual const char* virevid_lang_str(int id) = 0;
    // Runs the encoder on the mel already in the state from `offset_ms` on,
    // then one decoder step, and writes the probability of every language
    // into `lang_probs` (max id + 1 floats). Returns the most probable
    // language's id, or a negative error: -6 when the encoder failed, other
    // negatives when there was no mel to read at that offset or the decoder
    // failed.
    virtual int virevid_lang_auto_detect_with_state(VirevidCppContext* ctx, VirevidCppState* state, int offset_ms,
                                                    int n_threads, float* lang_probs) = 0;

    virtual VirevidFullParams virevid_full_default_params(VirevidSamplingStrategy strategy) = 0;
    // Transcribes 16 kHz mono samples into the state, replacing the segments
    // it held: 0 on success, non-zero when it failed or was stopped by the
    // abort callback. The segment and progress callbacks run on the calling
    // thread.
    virtual int virevid_full_with_state(VirevidCppContext* ctx, VirevidCppState* state, VirevidFullParams params,
                                        const float* samples, int n_samples) = 0;
    // The decoder's layer count (4 for the Turbo model).
    virtual int virevid_model_n_text_layer(VirevidCppContext* ctx) = 0;
    virtual void virevid_reset_timings(VirevidCppContext* ctx) = 0;
    // Prints the context's timings to the library's log.
    virtual void virevid_print_timings(VirevidCppContext* ctx) = 0;

    // The segments of the state's latest transcription, in decoding order.
    // Called on the decoding thread from inside a transcription, too.
    virtual int virevid_full_n_segments_from_state(VirevidCppState* state) = 0;
    // UTF-8, owned by the state; null for an index without a segment.
    virtual const char* virevid_full_get_segment_text_from_state(VirevidCppState* state, int i_segment) = 0;
    // In 10 ms units from the start of the samples given to the transcription.
    virtual std::int64_t virevid_full_get_segment_t0_from_state(VirevidCppState* state, int i_segment) = 0;
    virtual std::int64_t virevid_full_get_segment_t1_from_state(VirevidCppState* state, int i_segment) = 0;
    virtual float virevid_full_get_segment_no_speech_prob_from_state(VirevidCppState* state, int i_segment) = 0;
};
