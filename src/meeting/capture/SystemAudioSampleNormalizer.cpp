/*
 * Averages each frame's channels into a mono buffer, then runs it through a resampler kept between
 * calls.
 */
#include "meeting/capture/SystemAudioSampleNormalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const std::vector<float>& SystemAudioSampleNormalizer::convert(std::span<const float> interleaved,
                                                               std::int64_t frames, int channels, double rate) {
    m_output.clear();
    channels = std::max(channels, 1);
    // Claimed frames are capped by what the span holds: 1000 values at 2 channels give at most 500
    // frames, so the loop never reads past the end.
    frames = std::min<std::int64_t>(frames, std::int64_t(interleaved.size()) / channels);
    // The negated test also catches NaN, for which every comparison is false.
    if (!(rate > 0) || !std::isfinite(rate) || frames <= 0)
        return m_output;
    if (!m_resampler || rate != m_rate) {
        m_resampler = std::make_unique<MonoResampler>(rate, double(outputRate), MonoResampler::Format::float32);
        m_rate = rate;
    }
    m_mono.resize(std::size_t(frames));
    const float scale = 1.0f / float(channels);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const float* values = interleaved.data() + frame * channels;
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel)
            sum += values[channel];
        m_mono[std::size_t(frame)] = sum * scale;
    }
    const std::span<const std::byte> converted = m_resampler->convert(m_mono.data(), int(frames));
    m_output.resize(converted.size() / sizeof(float));
    if (!converted.empty())
        std::memcpy(m_output.data(), converted.data(), m_output.size() * sizeof(float));
    return m_output;
}
