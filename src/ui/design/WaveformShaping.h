#pragma once

#include <span>
#include <vector>

// Levels of an audio waveform shaped for drawing: normalised against a high
// percentile rather than the peak (one loud click must not flatten the rest),
// raised to a power, cut below a floor and smoothed with a kernel. Fewer than
// three levels come back unchanged.
std::vector<float> shapeWaveformLevels(std::span<const float> levels, std::span<const float> kernel, float percentile,
                                       float exponent, float floor);
