#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// Where the sound is in a 16 kHz mono signal, in seconds from its start,
// judged by the RMS of its windows of 10 ms.
class Loudness {
public:
    static constexpr int kRate = 16'000;
    static constexpr int kWindowSamples = 160;
    // A window of speech reaches this RMS; a silent one stays under the other.
    static constexpr float kSpeechLevel = 0.02f;
    static constexpr float kSilenceLevel = 1e-3f;

    explicit Loudness(std::span<const float> samples) {
        for (std::size_t at = 0; at + kWindowSamples <= samples.size(); at += kWindowSamples) {
            double sum = 0;
            for (std::size_t i = at; i < at + kWindowSamples; ++i)
                sum += double(samples[i]) * double(samples[i]);
            m_windows.push_back(float(std::sqrt(sum / kWindowSamples)));
        }
    }

    // The start of the first loud window at or after `from`.
    std::optional<double> onset(double from = 0) const {
        for (std::size_t w = windowAt(from); w < m_windows.size(); ++w)
            if (m_windows[w] >= kSpeechLevel)
                return seconds(w);
        return std::nullopt;
    }
    // The end of the last loud window before `to`.
    std::optional<double> offset(double to = std::numeric_limits<double>::max()) const {
        for (std::size_t w = windowAt(to); w > 0; --w)
            if (m_windows[w - 1] >= kSpeechLevel)
                return seconds(w);
        return std::nullopt;
    }
    // The loudest window from the one `from` falls in up to the one `to`
    // falls in, that one left out.
    float loudest(double from, double to) const {
        float peak = 0;
        for (std::size_t w = windowAt(from); w < windowAt(to); ++w)
            peak = std::max(peak, m_windows[w]);
        return peak;
    }
    // The RMS over the same windows.
    double level(double from, double to) const {
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t w = windowAt(from); w < windowAt(to); ++w, ++count)
            sum += double(m_windows[w]) * m_windows[w];
        return count ? std::sqrt(sum / double(count)) : 0;
    }
    // The length the windows cover.
    double seconds() const { return seconds(m_windows.size()); }

private:
    static double seconds(std::size_t window) { return double(window * kWindowSamples) / kRate; }
    // The window `time` falls in, or the end.
    std::size_t windowAt(double time) const {
        if (time <= 0)
            return 0;
        return std::size_t(std::min(std::floor(time * kRate / kWindowSamples), double(m_windows.size())));
    }

    std::vector<float> m_windows;
};
