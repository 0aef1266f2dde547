/*
 * Puts the manager of a build without the Parakeet toolkit through its plain queries, then through
 * six inference calls. The calls sit as closures in one array, so a single loop holds all of them
 * to the same exception type, kind, code and log prefix.
 */
#include "runtimes/parakeet/UnavailableParakeetAsrManager.h"

#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Where the toolkit is not built, the manager holds no models and every call
// that needs the toolkit fails with the one clear error.
TEST(UnavailableParakeetAsrManager, holdsNoModelsAndFailsEveryInference) {
    UnavailableParakeetAsrManager manager;
    EXPECT_EQ(manager.config(), ParakeetAsrConfig{});
    EXPECT_EQ(manager.config().parallelChunkConcurrency, 4);
    EXPECT_TRUE(manager.config().melContextEnabled);
    EXPECT_FALSE(manager.config().dualDecodeArbitrationEnabled);
    EXPECT_EQ(manager.loadedModelVersion(), std::nullopt);
    EXPECT_TRUE(manager.vocabulary().isEmpty());
    ASSERT_NE(manager.makeManagerSharingModels(), nullptr);

    const std::vector<float> window(240'000, 0.0f);
    // makeDecoderState throws on this manager, so inferWindow gets a decoder state defined here,
    // just to have something to bind to its parameter.
    struct StubState final : ParakeetDecoderState {
        void reset() override {}
    } state;
    const std::function<void()> calls[] = {
        [&] { manager.makeDecoderState(2); },
        [&] {
            ParakeetWindowInput input;
            input.samples = window;
            input.validSampleCount = 240'000;
            input.framesToDecode = 188;
            manager.inferWindow(input, state, {});
        },
        [&] { manager.tokensToText({1, 2}); },
        [&] { manager.tokenTimings({1}, {0}, {0.5f}, {1}); },
        [&] { manager.overallConfidence(1, false, {0.5f}); },
        [&] { runTask(manager.transcribeWithDualDecodeArbitration({})); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Reached only when a call returns normally. ADD_FAILURE records that and lets the
            // loop go on, so one call that wrongly succeeds does not hide the others.
            ADD_FAILURE() << "the call did not fail";
        } catch (const ParakeetRuntimeError& error) {
            EXPECT_EQ(error.kind(), ParakeetRuntimeError::Kind::runtimeUnavailable);
            EXPECT_EQ(error.code(), u"runtime_unavailable"_s);
            EXPECT_TRUE(error.logDetail().startsWith(u"runtime unavailable: "_s));
        }
    }
}
