#include "meeting/capture/SystemAudioSampleNormalizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// `seconds` of a stereo (or wider) tone at `hz`, both channels alike, fed in
// 10 ms buffers; the 16 kHz output after the filter has settled.
std::vector<float> normalizedTone(double rate, int channels, double hz, double amplitude, double seconds) {
    SystemAudioSampleNormalizer normalizer;
    const auto total = std::int64_t(std::llround(rate * seconds));
    const auto slice = std::int64_t(std::llround(rate / 100));
    std::vector<float> out;
    std::vector<float> buffer;
    for (std::int64_t at = 0; at < total; at += slice) {
        const std::int64_t frames = std::min(slice, total - at);
        buffer.resize(std::size_t(frames * channels));
        for (std::int64_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                buffer[std::size_t(f * channels + c)] =
                    float(amplitude * std::sin(2 * std::numbers::pi * hz * double(at + f) / rate));
        const std::vector<float>& converted = normalizer.convert(buffer, frames, channels, rate);
        out.insert(out.end(), converted.begin(), converted.end());
    }
    return out;
}

double normalizedRmsAfter(const std::vector<float>& samples, std::size_t skip) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = skip; i < samples.size(); ++i, ++n)
        sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

double normalizedDecibels(double ratio) {
    return 20 * std::log10(std::max(ratio, 1e-12));
}

} // namespace

// Speech frequencies pass at their level (the channels' mean, not their
// sum); what lies above 8 kHz does not fold back, as keeping every third
// frame would fold 12 kHz onto 4 kHz at full level.
TEST(SystemAudioSampleNormalizer, passesSpeechAndStopsWhatWouldAlias) {
    struct Case { double rate; int channels; double hz; double lowestDb; double highestDb; };
    const Case cases[] = {
        {48'000, 2, 1'000, -0.2, 0.2},
        {48'000, 2, 7'000, -1.0, 0.2},
        {48'000, 2, 12'000, -300, -60},
        {44'100, 2, 1'000, -0.2, 0.2},
        {44'100, 2, 11'000, -300, -60},
        {16'000, 2, 1'000, -0.2, 0.2},
        {48'000, 1, 1'000, -0.2, 0.2},
    };
    const double amplitude = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, tone " << c.hz);
        const std::vector<float> out = normalizedTone(c.rate, c.channels, c.hz, amplitude, 0.5);
        const double level = normalizedDecibels(normalizedRmsAfter(out, 800) / (amplitude / std::sqrt(2.0)));
        EXPECT_GE(level, c.lowestDb);
        EXPECT_LE(level, c.highestDb);
    }
}

// The output is 16 kHz whatever the input rate: a 44.1 kHz second is 16000
// samples, not the 14700 of a 3-frame step.
TEST(SystemAudioSampleNormalizer, givesSixteenThousandSamplesPerSecondAtEveryRate) {
    for (const double rate : {48'000.0, 44'100.0, 32'000.0, 16'000.0}) {
        SCOPED_TRACE(rate);
        const std::vector<float> out = normalizedTone(rate, 2, 440, 0.1, 2.0);
        // What the filter still holds at the end is a few milliseconds.
        EXPECT_NEAR(double(out.size()), 32'000, 64);
        EXPECT_LE(out.size(), 32'000u);
    }
}

TEST(SystemAudioSampleNormalizer, givesNothingForBuffersItCannotRead) {
    SystemAudioSampleNormalizer normalizer;
    const std::vector<float> samples(960, 0.5f);
    EXPECT_TRUE(normalizer.convert(samples, 480, 2, 0).empty());
    EXPECT_TRUE(normalizer.convert(samples, 480, 2, std::nan("")).empty());
    EXPECT_TRUE(normalizer.convert(samples, 0, 2, 48'000).empty());
    // Frames beyond the data are not read.
    EXPECT_LE(normalizer.convert(std::span<const float>(samples).first(10), 480, 2, 48'000).size(), 2u);
}
