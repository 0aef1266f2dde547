/*
 * Drives a fallback registry on a fake clock and checks what it reports back: its current mode,
 * the lines it logs and the summary it builds. A registry starts in the standard mode, an
 * activation moves it to the GPU mode, and recorded events gather under the summary's heading with
 * the clock's time on them. The last test ties the mode values to their raw texts in both
 * directions.
 */
#include "models/CoreMLFallbackRegistry.h"

#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 2026-01-31T09:15:02Z.
constexpr double kStart = 1769850902.0;

TEST(CoreMLFallbackRegistryTest, theFallbackIsOneWayAndASecondActivationSaysSo) {
    FakeClock clock(kStart);
    CoreMLFallbackRegistry registry(clock);
    LogCapture log;
    EXPECT_EQ(registry.summary(),
              QStringList({u"Core ML fallback (this launch): parakeet=cpuAndNeuralEngine (default) "
                           u"virevid_coreml_prediction_errors=not_observable"_s}));

    registry.activateParakeetFallback(u"load"_s, u"com.apple.CoreML#0"_s);
    // The summary prints whole seconds with the fraction dropped: 09:15:02 plus 1.25 s is 03.25,
    // shown as 09:15:03Z. The log lines carry no time.
    clock.advance(1.25);
    registry.activateParakeetFallback(u"prediction"_s, u"com.apple.CoreML#0"_s);

    // The second activation leaves the mode as it was, yet it is still logged and kept as an
    // event, marked as already active.
    EXPECT_EQ(registry.parakeetMode(), ParakeetComputeUnitsMode::gpuFallback);
    EXPECT_EQ(log.lines(),
              QStringList({u"[CoreMLFallback] event=parakeet_fallback_active trigger=load error=com.apple.CoreML#0"_s,
                           u"[CoreMLFallback] event=parakeet_fallback_active trigger=prediction "
                           u"error=com.apple.CoreML#0 (already active)"_s}));
    EXPECT_EQ(registry.summary(),
              QStringList({u"Core ML fallback (this launch): parakeet=cpuAndGPU (fallback after Core ML execution "
                           u"failure) virevid_coreml_prediction_errors=not_observable"_s,
                           u"  2026-01-31T09:15:02Z parakeet_fallback_active trigger=load error=com.apple.CoreML#0"_s,
                           u"  2026-01-31T09:15:03Z parakeet_fallback_active trigger=prediction "
                           u"error=com.apple.CoreML#0 (already active)"_s}));
}

TEST(CoreMLFallbackRegistryTest, thirteenEventsKeepTheLastTwelveOldestFirst) {
    FakeClock clock(kStart);
    CoreMLFallbackRegistry registry(clock);
    for (int i = 1; i <= 13; ++i) {
        registry.recordEvent(u"event-%1"_s.arg(i));
        clock.advance(60.0);
    }

    const QStringList summary = registry.summary();
    // One heading plus the twelve events kept. Events are a minute apart, so event-2 falls 60 s
    // after the start (09:16:02) and event-13 720 s after it (09:27:02); event-1 has been dropped.
    ASSERT_EQ(summary.size(), 13);
    EXPECT_EQ(summary[1], u"  2026-01-31T09:16:02Z event-2"_s);
    EXPECT_EQ(summary[12], u"  2026-01-31T09:27:02Z event-13"_s);
    // Recording events does not change the mode; that takes an activation.
    EXPECT_EQ(registry.parakeetMode(), ParakeetComputeUnitsMode::standard);
}

TEST(CoreMLFallbackRegistryTest, modeRawTexts) {
    EXPECT_EQ(parakeetComputeUnitsModeRawText(ParakeetComputeUnitsMode::standard), u"cpuAndNeuralEngine"_s);
    EXPECT_EQ(parakeetComputeUnitsModeRawText(ParakeetComputeUnitsMode::gpuFallback), u"cpuAndGPU"_s);
    EXPECT_EQ(parakeetComputeUnitsModeFromRaw(u"cpuAndGPU"), ParakeetComputeUnitsMode::gpuFallback);
    EXPECT_EQ(parakeetComputeUnitsModeFromRaw(u"cpuAndNeuralEngine"), ParakeetComputeUnitsMode::standard);
    // The enumerator's own name is not a raw text, so it parses to nothing rather than to a
    // default mode.
    EXPECT_EQ(parakeetComputeUnitsModeFromRaw(u"gpuFallback"), std::nullopt);
}

} // namespace
