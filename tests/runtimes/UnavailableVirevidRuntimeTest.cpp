#include "runtimes/virevid/UnavailableVirevidRuntime.h"
#include "runtimes/virevid/VirevidRuntimeError.h"

#include <gtest/gtest.h>

#include <vector>

// Where the library is not built, every caller must end on its own "could
// not be created" path, and the clean-up calls it makes on the way must be
// harmless.
TEST(UnavailableVirevidRuntime, createsNothingAndTakesEveryCleanUpCall) {
    UnavailableVirevidRuntime runtime;
    const VirevidVadContextParams contextParams = runtime.virevid_vad_default_context_params();
    EXPECT_EQ(contextParams.n_threads, 4);
    EXPECT_FALSE(contextParams.use_gpu);
    EXPECT_EQ(runtime.virevid_vad_init_from_file_with_params("/nonexistent/model.bin", contextParams), nullptr);

    const VirevidVadParams params = runtime.virevid_vad_default_params();
    EXPECT_FLOAT_EQ(params.threshold, 0.5f);
    EXPECT_FLOAT_EQ(params.samples_overlap, 0.1f);
    const std::vector<float> samples(16'000, 0.0f);
    VirevidVadSegments* segments =
        runtime.virevid_vad_segments_from_samples(nullptr, params, samples.data(), static_cast<int>(samples.size()));
    EXPECT_EQ(segments, nullptr);
    EXPECT_EQ(runtime.virevid_vad_segments_n_segments(nullptr), 0);
    runtime.virevid_vad_free_segments(nullptr);
    runtime.virevid_vad_free(nullptr);
}

// No model context or decoding state is ever made, so a caller that asks
// anyway learns of no text context, no tokens and no segments.
TEST(UnavailableVirevidRuntime, answersAsAModelThatKnowsNoTextAndAStateWithoutSegments) {
    UnavailableVirevidRuntime runtime;
    EXPECT_EQ(runtime.virevid_n_text_ctx(nullptr), 0);
    std::vector<VirevidToken> tokens(4, 7);
    EXPECT_EQ(runtime.virevid_tokenize(nullptr, "alpha, beta", tokens.data(), 4), 0);
    EXPECT_EQ(tokens, std::vector<VirevidToken>(4, 7));
    EXPECT_EQ(runtime.virevid_full_n_segments_from_state(nullptr), 0);
    EXPECT_EQ(runtime.virevid_full_get_segment_text_from_state(nullptr, 0), nullptr);
    EXPECT_EQ(runtime.virevid_full_get_segment_t0_from_state(nullptr, 0), 0);
    EXPECT_EQ(runtime.virevid_full_get_segment_t1_from_state(nullptr, 0), 0);
    EXPECT_EQ(runtime.virevid_full_get_segment_no_speech_prob_from_state(nullptr, 0), 0.0f);
}

// A build without the library must not look like a damaged model file: the
// load throws the persistent unavailable error instead of answering null,
// and the clean-up calls a caller makes on the way are harmless.
TEST(UnavailableVirevidRuntime, refusesEveryModelLoadAsUnavailable) {
    UnavailableVirevidRuntime runtime;
    const VirevidContextParams params = runtime.virevid_context_default_params();
    try {
        runtime.virevid_init_from_file_with_params_no_state("/nonexistent/ggml-small.bin", params);
        FAIL() << "the load must throw";
    } catch (const VirevidRuntimeError& error) {
        EXPECT_EQ(error.kind(), VirevidRuntimeError::Kind::runtimeUnavailable);
        EXPECT_EQ(error.code(), QStringLiteral("runtime_unavailable"));
        EXPECT_FALSE(error.userText().isEmpty());
    }
    EXPECT_EQ(runtime.virevid_init_state(nullptr), nullptr);
    EXPECT_FALSE(runtime.virevid_ctx_ggml_encoder_skipped(nullptr));
    runtime.virevid_free_state(nullptr);
    runtime.virevid_free(nullptr);
}

// Without the library no mel is computed and no language is ever named, so
// a pre-detection on this build always ends on its "no language" path and
// the probabilities handed in stay as they were.
TEST(UnavailableVirevidRuntime, computesNoMelAndNamesNoLanguage) {
    UnavailableVirevidRuntime runtime;
    const std::vector<float> samples(16'000, 0.0f);
    EXPECT_NE(runtime.virevid_pcm_to_mel_with_state(nullptr, nullptr, samples.data(),
                                                    static_cast<int>(samples.size()), 1),
              0);
    EXPECT_LE(runtime.virevid_lang_max_id(), 0);
    EXPECT_EQ(runtime.virevid_lang_str(0), nullptr);
    std::vector<float> probabilities(4, 0.25f);
    EXPECT_LT(runtime.virevid_lang_auto_detect_with_state(nullptr, nullptr, 0, 1, probabilities.data()), 0);
    EXPECT_EQ(probabilities, std::vector<float>(4, 0.25f));
    EXPECT_EQ(runtime.virevid_model_n_vocab(nullptr), 0);
}
