#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

// The amplitude of the `frequency` component of 16 kHz samples (Goertzel
// over half a second from the first quarter), so a test can tell which source
// channels reached the mono output and how loud.
inline double toneAmplitude(std::span<const float> samples, double frequency, double rate = 16'000.0) {
    const size_t begin = samples.size() / 4;
    // Half a second: every tone on a 2 Hz grid is orthogonal to the others.
    const size_t length = static_cast<size_t>(rate / 2);
    if (begin + length > samples.size() || length == 0)
        return -1;
    double re = 0, im = 0;
    for (size_t i = 0; i < length; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        re += samples[begin + i] * std::cos(phase);
        im += samples[begin + i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(length);
}

// Decoded audio against ffmpeg's own decode of the same file: the same
// length give or take a few samples of converter delay (a missing codec
// frame is hundreds), and the same values.
inline void expectMatchesReference(std::span<const float> decoded, std::span<const float> reference) {
    ASSERT_FALSE(reference.empty());
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(reference.size()), 16.0);
    const size_t common = std::min(decoded.size(), reference.size());
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < common; ++i) {
        const double difference = std::abs(double(decoded[i]) - double(reference[i]));
        if (difference > worst) {
            worst = difference;
            worstAt = i;
        }
    }
    EXPECT_LT(worst, 1e-3) << "at sample " << worstAt << " of " << common;
}
