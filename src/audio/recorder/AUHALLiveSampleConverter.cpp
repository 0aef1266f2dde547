/*
 * Resamples live blocks through one MonoResampler, built on the first usable block and replaced
 * when the rate moves, and copies each result into a vector the caller owns.
 */
#include "audio/recorder/AUHALLiveSampleConverter.h"

#include "core/Log.h"
#include "platform/recording/MonoResampler.h"

#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

// Defaulted here because the unique_ptr needs the complete MonoResampler type to destroy it.
AUHALLiveSampleConverter::AUHALLiveSampleConverter() = default;
AUHALLiveSampleConverter::~AUHALLiveSampleConverter() = default;

std::vector<float> AUHALLiveSampleConverter::convert(std::span<const float> samples, double sampleRate) {
    if (samples.empty() || !(sampleRate > 0))
        return {};
    // Compared with the rate the converter was built for, not the last block's, so slow drift adds
    // up: built at 48,000 Hz, it stays at 48,000.8 and is replaced at 48,001.5.
    if (!m_converter || std::abs(m_inputSampleRate - sampleRate) > 1.0) {
        try {
            m_converter = std::make_unique<MonoResampler>(sampleRate, kOutputSampleRate, MonoResampler::Format::float32);
        } catch (const MonoResamplerError&) {
            // Drops a converter for the old rate too, so the next block has to build one.
            m_converter.reset();
            m_inputSampleRate = 0;
            return {};
        }
        m_inputSampleRate = sampleRate;
    }
    try {
        const std::span<const std::byte> bytes = m_converter->convert(samples.data(), int(samples.size()));
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    } catch (const MonoResamplerError& error) {
        logLine(u"AUHALRecorder: Live 16 kHz conversion failed: "_s + error.logDetail());
        return {};
    }
}
