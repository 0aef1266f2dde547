/*
 * Scales the levels by a value picked from a sorted copy, raises them to a power, then smooths
 * them with a weighted mean that leaves levels below the floor at zero.
 */
#include "ui/design/WaveformShaping.h"

#include <algorithm>
#include <cmath>

std::vector<float> shapeWaveformLevels(std::span<const float> levels, std::span<const float> kernel, float percentile,
                                       float exponent, float floor) {
    const std::size_t n = levels.size();
    if (n < 3)
        return {levels.begin(), levels.end()};

    std::vector<float> sorted(levels.begin(), levels.end());
    std::sort(sorted.begin(), sorted.end());
    // A percentile outside 0...1 (or not a number) must not index out of range.
    const double position = std::isfinite(percentile) ? std::trunc(double(percentile) * double(n - 1)) : 0.0;
    // With 11 levels and a percentile of 0.95, 9.5 truncates to index 9, the second largest level.
    const std::size_t at = position <= 0 ? 0 : std::min(n - 1, static_cast<std::size_t>(position));
    // The lower bound keeps an all-zero waveform from dividing by zero.
    const float divisor = std::max(sorted[at], 0.000001f);

    std::vector<float> normalised(n);
    std::vector<float> powered(n);
    for (std::size_t i = 0; i < n; ++i) {
        normalised[i] = std::min(levels[i] / divisor, 1.0f);
        powered[i] = normalised[i] < floor ? 0.0f : std::pow(normalised[i], exponent);
    }

    const auto half = static_cast<std::ptrdiff_t>(kernel.size() / 2);
    std::vector<float> shaped(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Quiet levels stay zero even beside loud ones, so smoothing does not fill the gaps.
        if (normalised[i] < floor) {
            shaped[i] = 0;
            continue;
        }
        float sum = 0;
        float weights = 0;
        for (std::size_t m = 0; m < kernel.size(); ++m) {
            const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(m) - half;
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(n))
                continue;
            sum += kernel[m] * powered[static_cast<std::size_t>(j)];
            weights += kernel[m];
        }
        // Only weights inside the range count: kernel {1, 2, 1} divides by 3 at the first level,
        // not 4, so the ends do not fade.
        shaped[i] = weights > 0 ? sum / weights : powered[i];
    }
    return shaped;
}
