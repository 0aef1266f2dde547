#pragma once

#include "platform/recording/MonoResampler.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Turns the system stream's interleaved float buffers into the 16 kHz mono
// samples of the recovery copy and the live transcript: the channels' mean
// (libswresample's own stereo-to-mono matrix would add 3 dB), then a
// band-limited resampler whose state runs on from buffer to buffer, so that
// nothing above 8 kHz folds back into speech. A rate change starts a new
// filter. After the first buffers of a size nothing is allocated. One thread
// at a time (the capture's audio queue).
class SystemAudioSampleNormalizer {
public:
    static constexpr int outputRate = 16'000;

    // The 16 kHz samples of `frames` frames of `channels` interleaved
    // values at `rate`; valid until the next call. Empty for a rate that is
    // not positive or a buffer without frames. Throws MonoResamplerError.
    const std::vector<float>& convert(std::span<const float> interleaved, std::int64_t frames, int channels,
                                      double rate);

private:
    std::unique_ptr<MonoResampler> m_resampler;
    double m_rate = 0;
    std::vector<float> m_mono;
    std::vector<float> m_output;
};
