#pragma once

#include <limits>

// The Virevid inference library as the program calls it: the library's own
// functions under their own names, so that each caller reads as the library
// is documented. The implementation over the library comes with the
// library's build; until then the program holds the unavailable one, and
// tests script a fake.

// The library's handles; only the implementation that made one knows what
// it points to.
struct VirevidVadContext;
struct VirevidVadSegments;

struct VirevidVadContextParams {
    int n_threads = 4;
    bool use_gpu = false;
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

// Every function may be called from any thread; a context and its segments
// are used by one thread at a time.
class VirevidRuntime {
public:
    virtual ~VirevidRuntime() = default;

    virtual VirevidVadContextParams virevid_vad_default_context_params() = 0;
    // Null when the model cannot be loaded.
    virtual VirevidVadContext* virevid_vad_init_from_file_with_params(const char* path_model,
                                                                      VirevidVadContextParams params) = 0;
    virtual VirevidVadParams virevid_vad_default_params() = 0;
    // Null when the detection fails. 16 kHz mono samples.
    virtual VirevidVadSegments* virevid_vad_segments_from_samples(VirevidVadContext* vctx, VirevidVadParams params,
                                                                  const float* samples, int n_samples) = 0;
    virtual int virevid_vad_segments_n_segments(VirevidVadSegments* segments) = 0;
    virtual void virevid_vad_free_segments(VirevidVadSegments* segments) = 0;
    virtual void virevid_vad_free(VirevidVadContext* ctx) = 0;
};
