#pragma once

#include <memory>
#include <span>
#include <vector>

class MonoResampler;

// Live samples from the device's rate to 16 kHz mono float, one converter
// for as long as the rate stays within 1 Hz, so that its filter state runs
// on from one block into the next. On the recorder's thread.
class AUHALLiveSampleConverter {
public:
    static constexpr double kOutputSampleRate = 16'000;

    AUHALLiveSampleConverter();
    ~AUHALLiveSampleConverter();

    // Empty when there is nothing to convert, the converter cannot be built
    // or the conversion failed (which is logged); the next block tries again.
    std::vector<float> convert(std::span<const float> samples, double sampleRate);
    double inputSampleRate() const { return m_inputSampleRate; }

private:
    double m_inputSampleRate = 0;
    std::unique_ptr<MonoResampler> m_converter;
};
