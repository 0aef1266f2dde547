#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// A sound card whose clock runs away from the machine's: it plays
// `rate × (1 + ppm/10⁶)` frames per monotonic second, read in slices whose
// stamps jitter by a few milliseconds, as a loaded machine's callbacks do.
class FakeSoundCard {
public:
    FakeSoundCard(int rate, int channels, double ppm, double startTime)
        : m_rate(rate), m_channels(channels), m_actualRate(rate * (1 + ppm / 1e6)), m_start(startTime) {}

    // The next slice of a 440 Hz sine at half scale.
    const std::vector<float>& slice(int frames) {
        m_samples.resize(std::size_t(frames) * std::size_t(m_channels));
        for (int i = 0; i < frames; ++i) {
            const float value =
                0.5f * float(std::sin(2 * std::numbers::pi * 440 * double(m_played + i) / m_actualRate));
            for (int c = 0; c < m_channels; ++c)
                m_samples[std::size_t(i * m_channels + c)] = value;
        }
        return m_samples;
    }
    // The monotonic time of the next slice's first frame, jittered by up to
    // ±3 ms (a fixed sequence, the same every run).
    double stamp() {
        m_noise = m_noise * 1103515245u + 12345u;
        const double jitter = (double((m_noise >> 8) % 6001) - 3000) / 1e6;
        return trueTime() + jitter;
    }
    double trueTime() const { return m_start + double(m_played) / m_actualRate; }
    void advance(int frames) { m_played += frames; }
    // Time passes without frames (a suspended sink).
    void pause(double seconds) { m_start += seconds; }
    std::int64_t played() const { return m_played; }
    int rate() const { return m_rate; }

private:
    int m_rate;
    int m_channels;
    double m_actualRate;
    double m_start;
    std::int64_t m_played = 0;
    std::uint32_t m_noise = 1;
    std::vector<float> m_samples;
};
