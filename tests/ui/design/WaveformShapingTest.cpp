/*
 * Checks how raw waveform levels become bounded heights: levels are divided by a percentile of the
 * whole set and capped at 1, an exponent bends them, levels under a floor drop to zero, and a
 * kernel averages neighbours by weight. Several tests pass neutral arguments to switch stages off,
 * so that one stage can be checked by hand.
 */
#include "ui/design/WaveformShaping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Levels = std::vector<float>;
const Levels kPlayerKernel{1, 2, 1};
std::vector<float> shapedForPlayer(const std::vector<float>& levels) {
    return shapeWaveformLevels(levels, kPlayerKernel, 0.98f, 0.75f, 0.04f);
}
} // namespace

TEST(WaveformShaping, returnsFewerThanThreeLevelsUnchanged) {
    EXPECT_EQ(shapedForPlayer({}), std::vector<float>{});
    // Shaping would cap 9.0 at 1, so its survival shows that short input skips normalisation as
    // well as smoothing.
    EXPECT_EQ(shapedForPlayer({0.5f, 9.0f}), (std::vector<float>{0.5f, 9.0f}));
}

TEST(WaveformShaping, silenceStaysSilentWithTheTinyDivisor) {
    EXPECT_EQ(shapedForPlayer({0, 0, 0, 0}), (std::vector<float>{0, 0, 0, 0}));
}

TEST(WaveformShaping, aLevelBelowTheFloorIsZeroBesideLoudNeighbours) {
    const std::vector<float> shaped = shapedForPlayer({1.0f, 0.01f, 1.0f, 1.0f});
    EXPECT_EQ(shaped[1], 0.0f);
    // The neighbours smooth over the silent level: (2·1 + 1·0) / 3 at the
    // left edge, whose kernel tap outside the range is skipped.
    EXPECT_NEAR(shaped[0], 2.0f / 3.0f, 1e-6);
}

TEST(WaveformShaping, normalisesAgainstThePercentileSoOnePeakDoesNotFlattenTheRest) {
    std::vector<float> levels(100, 0.1f);
    levels[50] = 10.0f;
    // The 0.98 percentile of 100 levels is the sorted element at index 97: 0.1.
    const std::vector<float> shaped = shapeWaveformLevels(levels, Levels{}, 0.98f, 1.0f, 0.04f);
    // With exponent 1 and no kernel, 0.1 / 0.1 gives 1, and the peak's 10 / 0.1 = 100 is capped to
    // the same 1.
    EXPECT_FLOAT_EQ(shaped[10], 1.0f);
    EXPECT_FLOAT_EQ(shaped[50], 1.0f);
}

TEST(WaveformShaping, appliesTheExponentAndAWeightedKernel) {
    // Divisor: percentile 0 picks the smallest level, 0.25.
    const std::vector<float> shaped = shapeWaveformLevels(Levels{0.25f, 0.25f, 0.25f}, Levels{1, 2, 1}, 0.0f, 0.5f, 0.0f);
    for (float level : shaped)
        EXPECT_FLOAT_EQ(level, 1.0f);
    // Percentile 1 makes the divisor 1.0, so the middle level becomes 0.25^0.5 = 0.5, and the
    // one-tap kernel mixes in no neighbour.
    const std::vector<float> powered = shapeWaveformLevels(Levels{1.0f, 0.25f, 1.0f}, Levels{1}, 1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(powered[1], 0.5f);
}

TEST(WaveformShaping, anEmptyKernelOrOneWithoutWeightKeepsThePoweredLevel) {
    const std::vector<float> empty = shapeWaveformLevels(Levels{1.0f, 0.25f, 1.0f}, Levels{}, 1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(empty[1], 0.5f);
    // These weights sum to 0, so a weighted average would be 0 / 0; the level has to pass through
    // unsmoothed instead.
    const std::vector<float> weightless = shapeWaveformLevels(Levels{1.0f, 0.25f, 1.0f}, Levels{0, 0, 0}, 1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(weightless[1], 0.5f);
}
