#include "runtimes/virevid/UnavailableVirevidRuntime.h"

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
