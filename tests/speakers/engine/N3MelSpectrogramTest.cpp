#include "speakers/engine/N3MelSpectrogram.h"

#include "support/FloatWavFile.h"
#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

using MelPadding = N3MelSpectrogram::PaddingMode;
using MelFloor = N3MelSpectrogram::LogFloorMode;

// A noisy rising chirp as 32-bit floats, made by sox in repeatable mode;
// empty when sox fails.
std::vector<float> melNoisyChirp(const TempDir& dir) {
    const QString path = dir.file(u"chirp.f32"_s);
    QProcess sox;
    sox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sox.start(u"sox"_s, {u"-R"_s, u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"32"_s, u"-e"_s,
                         u"floating-point"_s, u"-t"_s, u"raw"_s, path, u"synth"_s, u"1.5"_s, u"sine"_s,
                         u"60-7900"_s, u"synth"_s, u"1.5"_s, u"whitenoise"_s, u"mix"_s, u"vol"_s, u"0.5"_s});
    if (!sox.waitForFinished(kHangBoundMs) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return {};
    return readRawFloatSamples(path);
}

// The diarizer's log-mel frames worked out in double precision, straight
// from their definition: pre-emphasis with a zero predecessor, 256 zeros on
// both sides, the symmetric 400-point Hann window centred in a naive
// 512-point DFT, |X|^2 of bins 0 to 256, the Slaney filters (200/3 Hz per
// mel below 1 kHz, ln 6.4 / 27 per mel above) from 0 to 8 kHz, ln(e + 2^-24).
std::vector<double> melReference(const std::vector<float>& x, qint64 frames) {
    constexpr int nFFT = 512, hop = 160, win = 400, bins = 257, mels = 128, pad = 256, offset = 56;
    const double pi = std::numbers::pi;
    const auto toMel = [](double f) {
        return f < 1000.0 ? f / (200.0 / 3.0) : 15.0 + std::log(f / 1000.0) / (std::log(6.4) / 27.0);
    };
    const auto toHz = [](double m) {
        return m < 15.0 ? m * (200.0 / 3.0) : 1000.0 * std::exp((m - 15.0) * (std::log(6.4) / 27.0));
    };
    std::vector<double> edges(mels + 2);
    for (int i = 0; i < mels + 2; ++i)
        edges[i] = toHz(toMel(8000.0) * i / (mels + 1));
    std::vector<double> filters(std::size_t(mels) * bins, 0.0);
    for (int i = 0; i < mels; ++i) {
        const double lower = edges[i], centre = edges[i + 1], upper = edges[i + 2];
        for (int j = 0; j < bins; ++j) {
            const double b = 16000.0 * j / nFFT;
            double w = 0.0;
            if (lower <= b && b < centre)
                w = (b - lower) / (centre - lower);
            else if (centre <= b && b <= upper)
                w = (upper - b) / (upper - centre);
            filters[std::size_t(i) * bins + j] = w * 2.0 / (upper - lower);
        }
    }
    std::vector<double> y(x.size() + 2 * pad, 0.0);
    for (std::size_t k = 0; k < x.size(); ++k)
        y[pad + k] = double(x[k]) - (k == 0 ? 0.0 : 0.97 * double(x[k - 1]));
    std::vector<double> cosines(nFFT), sines(nFFT);
    for (int n = 0; n < nFFT; ++n) {
        cosines[n] = std::cos(2.0 * pi * n / nFFT);
        sines[n] = std::sin(2.0 * pi * n / nFFT);
    }
    std::vector<double> out(std::size_t(frames) * mels);
    std::vector<double> frame(nFFT), power(bins);
    for (qint64 t = 0; t < frames; ++t) {
        std::fill(frame.begin(), frame.end(), 0.0);
        for (int k = 0; k < win; ++k) {
            const std::size_t at = std::size_t(t * hop + offset + k);
            if (at < y.size())
                frame[offset + k] = y[at] * 0.5 * (1.0 - std::cos(2.0 * pi * k / (win - 1)));
        }
        for (int j = 0; j < bins; ++j) {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < nFFT; ++n) {
                re += frame[n] * cosines[(j * n) % nFFT];
                im -= frame[n] * sines[(j * n) % nFFT];
            }
            power[j] = re * re + im * im;
        }
        for (int m = 0; m < mels; ++m) {
            double e = 0.0;
            for (int j = 0; j < bins; ++j)
                e += filters[std::size_t(m) * bins + j] * power[j];
            out[std::size_t(t) * mels + m] = std::log(e + std::ldexp(1.0, -24));
        }
    }
    return out;
}

std::vector<float> melRandomSamples(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float& sample : samples)
        sample = noise(generator);
    return samples;
}

} // namespace

// A wrong window, a shifted bin, a missing pre-emphasis or a scaled DFT each
// move many values by far more than the tolerance; single precision stays
// well inside it.
TEST(N3MelSpectrogram, matchesADoublePrecisionReferenceOnANoisyChirp) {
    REQUIRE_TOOLS(u"sox"_s);
    const TempDir dir;
    const std::vector<float> chirp = melNoisyChirp(dir);
    ASSERT_EQ(chirp.size(), 24000u);

    const std::unique_ptr<N3MelSpectrogram> mel = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    const N3MelSpectrogram::Result result = mel->compute(chirp, MelPadding::center, std::nullopt, 0.0f);
    ASSERT_EQ(result.frameCount, 151);
    ASSERT_EQ(result.paddedFrameCount, 151);
    ASSERT_EQ(result.features.size(), 151u * 128u);
    const std::vector<double> reference = melReference(chirp, result.frameCount);

    double worst = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        worst = std::max(worst, std::abs(double(result.features[i]) - reference[i]));
    EXPECT_LT(worst, 2e-3);
}

// Frame counts, the empty result and the zero padding frames.
TEST(N3MelSpectrogram, countsFramesAndPadsAsItsModeSays) {
    struct Case {
        qint64 samples;
        MelPadding padding;
        std::optional<qint64> frameCount;
        qint64 padTo;
        qint64 expectedFrames;
        qint64 expectedPadded;
    };
    const Case cases[] = {
        {16000, MelPadding::center, std::nullopt, 1, 101, 101},
        {16050, MelPadding::center, std::nullopt, 1, 102, 102},
        {1, MelPadding::center, std::nullopt, 1, 1, 1},
        {0, MelPadding::center, std::nullopt, 1, 0, 1},
        {0, MelPadding::prePadded, std::nullopt, 1, 0, 1},
        {352, MelPadding::prePadded, std::nullopt, 1, 0, 1},
        {353, MelPadding::prePadded, std::nullopt, 1, 1, 1},
        {511, MelPadding::prePadded, std::nullopt, 1, 1, 1},
        {512, MelPadding::prePadded, std::nullopt, 1, 1, 1},
        {672, MelPadding::prePadded, std::nullopt, 1, 2, 2},
        {16000, MelPadding::center, std::nullopt, 0, 101, 101},
        {16000, MelPadding::center, std::nullopt, 4, 101, 104},
        {16000, MelPadding::center, 7, 1, 7, 7},
        {16000, MelPadding::center, 0, 1, 0, 1},
        {16000, MelPadding::center, -3, 1, 0, 1},
        {0, MelPadding::center, 5, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, padTo " << c.padTo);
        N3MelSpectrogram mel(16000, 128, 512, 160, 400, c.padTo, MelFloor::additive, false, 0.97f,
                             5.9604645e-8f);
        const std::vector<float> samples = melRandomSamples(std::size_t(c.samples), 3);
        const N3MelSpectrogram::Result result = mel.compute(samples, c.padding, c.frameCount, 0.0f);
        EXPECT_EQ(result.frameCount, c.expectedFrames);
        EXPECT_EQ(result.paddedFrameCount, c.expectedPadded);
        if (c.expectedFrames == 0) {
            EXPECT_EQ(result.features, std::vector<float>(128, 0.0f));
            continue;
        }
        ASSERT_EQ(result.features.size(), std::size_t(c.expectedPadded * 128));
        // Real frames carry at least the log floor (about -16.6); the
        // padding frames are plain zeros.
        for (qint64 t = 0; t < c.expectedPadded; ++t) {
            const auto first = result.features.begin() + t * 128;
            const bool allZero = std::all_of(first, first + 128, [](float v) { return v == 0.0f; });
            EXPECT_EQ(allZero, t >= c.expectedFrames) << "frame " << t;
        }
    }
}

// The one frame of a 353..511-sample pre-padded input has its window cut at
// the end of the input: it equals the frame of the same samples followed by
// zeros, and does not read past them.
TEST(N3MelSpectrogram, cutsTheWindowOfAShortPrePaddedInputAtItsEnd) {
    const std::unique_ptr<N3MelSpectrogram> mel = N3MelSpectrogram::makeDiarizerInstance(0.0f);
    for (const qint64 n : {353, 400, 456, 511}) {
        SCOPED_TRACE(n);
        const std::vector<float> samples = melRandomSamples(std::size_t(n), 5);
        std::vector<float> extended = samples;
        extended.resize(512, 0.0f);
        const N3MelSpectrogram::Result cut = mel->compute(samples, MelPadding::prePadded);
        const N3MelSpectrogram::Result whole = mel->compute(extended, MelPadding::prePadded);
        ASSERT_EQ(cut.frameCount, 1);
        ASSERT_EQ(whole.frameCount, 1);
        for (std::size_t i = 0; i < 128; ++i)
            EXPECT_NEAR(cut.features[i], whole.features[i], 1e-5) << "band " << i;
    }
}

// The previous sample is the predecessor of the first one under
// pre-emphasis, the rest of the input pre-emphasised against itself.
TEST(N3MelSpectrogram, preEmphasisesTheFirstSampleAgainstThePreviousOne) {
    const std::unique_ptr<N3MelSpectrogram> mel = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    const std::unique_ptr<N3MelSpectrogram> plain = N3MelSpectrogram::makeDiarizerInstance(0.0f);
    const std::vector<float> samples = melRandomSamples(1000, 9);
    const std::span<const float> tail = std::span(samples).subspan(1);
    const N3MelSpectrogram::Result withPrevious = mel->compute(tail, MelPadding::center, std::nullopt, samples[0]);
    const N3MelSpectrogram::Result withZero = mel->compute(tail, MelPadding::center, std::nullopt, 0.0f);
    std::vector<float> manual(tail.size());
    for (std::size_t k = 0; k < tail.size(); ++k)
        manual[k] = tail[k] - 0.97f * (k == 0 ? samples[0] : tail[k - 1]);
    const N3MelSpectrogram::Result expected = plain->compute(manual, MelPadding::center, std::nullopt, 0.0f);
    ASSERT_EQ(withPrevious.frameCount, 7);
    ASSERT_EQ(expected.frameCount, 7);
    double differenceFromZero = 0.0;
    for (std::size_t i = 0; i < expected.features.size(); ++i) {
        EXPECT_NEAR(withPrevious.features[i], expected.features[i], 1e-4) << i;
        differenceFromZero = std::max(differenceFromZero,
                                      std::abs(double(withPrevious.features[i]) - withZero.features[i]));
    }
    EXPECT_GT(differenceFromZero, 1e-3);
}

// Additive: e + floor; clamped: max(e, floor). Compared in the linear
// domain, on noise whose band energies fall on both sides of the floor.
TEST(N3MelSpectrogram, clampedFloorTakesTheLargerOfEnergyAndFloor) {
    const float floor = 1e-3f;
    N3MelSpectrogram additive(16000, 128, 512, 160, 400, 1, MelFloor::additive, false, 0.0f, floor);
    N3MelSpectrogram clamped(16000, 128, 512, 160, 400, 1, MelFloor::clamped, false, 0.0f, floor);
    std::vector<float> quiet = melRandomSamples(3200, 11);
    for (float& sample : quiet)
        sample *= 0.02f;
    const N3MelSpectrogram::Result a = additive.compute(quiet, MelPadding::center);
    const N3MelSpectrogram::Result c = clamped.compute(quiet, MelPadding::center);
    ASSERT_EQ(a.frameCount, 21);
    int above = 0, below = 0;
    for (std::size_t i = 0; i < a.features.size(); ++i) {
        const double plus = std::exp(double(a.features[i]));
        const double larger = std::exp(double(c.features[i]));
        if (larger > floor * 1.001) {
            ++above;
            EXPECT_NEAR(plus, larger + floor, 1e-4 * plus) << i;
        } else {
            ++below;
            EXPECT_NEAR(larger, floor, 1e-6) << i;
            EXPECT_GE(plus, floor * 0.9999) << i;
            EXPECT_LE(plus, 2.0 * floor * 1.0001) << i;
        }
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

TEST(N3MelSpectrogram, melMajorIsTheTransposeOfTheCentredFrames) {
    N3MelSpectrogram mel(16000, 128, 512, 160, 400, 4, MelFloor::additive, false, 0.97f, 5.9604645e-8f);
    const std::vector<float> samples = melRandomSamples(16000, 13);
    const N3MelSpectrogram::Result frames = mel.compute(samples, MelPadding::center, std::nullopt, 0.5f);
    const N3MelSpectrogram::Result bands = mel.computeMelMajor(samples, 0.5f);
    ASSERT_EQ(bands.frameCount, 101);
    ASSERT_EQ(bands.paddedFrameCount, 104);
    ASSERT_EQ(bands.features.size(), frames.features.size());
    for (qint64 t = 0; t < 104; ++t) {
        for (qint64 m = 0; m < 128; ++m)
            ASSERT_EQ(bands.features[std::size_t(m * 104 + t)], frames.features[std::size_t(t * 128 + m)]);
    }
    const N3MelSpectrogram::Result empty = mel.computeMelMajor({}, 0.0f);
    EXPECT_EQ(empty.frameCount, 0);
    EXPECT_EQ(empty.paddedFrameCount, 1);
    EXPECT_EQ(empty.features, std::vector<float>(128, 0.0f));
}

// The nested variant places the window at the start of the DFT buffer and
// ignores pre-emphasis; a window placed 56 samples later is a circular shift
// of it with the same power spectrum.
TEST(N3MelSpectrogram, nestedFramesAreUnpaddedAndNotPreEmphasised) {
    const std::unique_ptr<N3MelSpectrogram> emphasised = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    const std::unique_ptr<N3MelSpectrogram> plain = N3MelSpectrogram::makeDiarizerInstance(0.0f);
    const std::vector<float> samples = melRandomSamples(1280, 17);
    const auto nested = emphasised->computeNested(samples);
    const qint64 frames = (1280 - 400) / 160 + 1;
    ASSERT_EQ(nested.size(), 1u);
    ASSERT_EQ(nested[0].size(), 128u);
    std::vector<float> shifted(56, 0.0f);
    shifted.insert(shifted.end(), samples.begin(), samples.end());
    const N3MelSpectrogram::Result expected = plain->compute(shifted, MelPadding::prePadded, frames, 0.0f);
    for (qint64 m = 0; m < 128; ++m) {
        ASSERT_EQ(qint64(nested[0][std::size_t(m)].size()), frames);
        for (qint64 t = 0; t < frames; ++t)
            EXPECT_NEAR(nested[0][std::size_t(m)][std::size_t(t)], expected.features[std::size_t(t * 128 + m)], 1e-4);
    }

    for (const qint64 n : {0, 200, 240}) {
        SCOPED_TRACE(n);
        const auto none = plain->computeNested(melRandomSamples(std::size_t(n), 19));
        ASSERT_EQ(none.size(), 1u);
        ASSERT_EQ(none[0].size(), 128u);
        EXPECT_TRUE(none[0][0].empty());
    }
    // 241 to 399 samples give one frame by the truncating division; its
    // window stops at the end of the input.
    const std::vector<float> shortInput = melRandomSamples(300, 23);
    const auto one = plain->computeNested(shortInput);
    std::vector<float> padded = shortInput;
    padded.resize(400, 0.0f);
    const auto full = plain->computeNested(padded);
    ASSERT_EQ(one[0][0].size(), 1u);
    for (std::size_t m = 0; m < 128; ++m)
        EXPECT_NEAR(one[0][m][0], full[0][m][0], 1e-5);
}

TEST(N3MelSpectrogram, hannWindowsAreSymmetricOrPeriodic) {
    struct Case {
        qint64 n;
        bool periodic;
        std::vector<std::pair<std::size_t, float>> values;
    };
    const Case cases[] = {
        {0, false, {}},
        {0, true, {}},
        {1, false, {{0, 1.0f}}},
        {1, true, {{0, 0.0f}}},
        {5, false, {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}, {3, 0.5f}, {4, 0.0f}}},
        {4, true, {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}, {3, 0.5f}}},
        {400, false, {{0, 0.0f}, {399, 0.0f}, {1, 0.5f * (1.0f - std::cos(6.283185f / 399.0f))}}},
        {400, true, {{0, 0.0f}, {200, 1.0f}, {1, 0.5f * (1.0f - std::cos(6.283185f / 400.0f))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.periodic ? " periodic" : " symmetric"));
        const std::vector<float> window = N3MelSpectrogram::makeHannWindow(c.n, c.periodic);
        ASSERT_EQ(qint64(window.size()), c.n);
        for (const auto& [at, value] : c.values)
            EXPECT_NEAR(window[at], value, 1e-6) << "at " << at;
    }
    const std::vector<float> symmetric = N3MelSpectrogram::makeHannWindow(400, false);
    for (std::size_t i = 0; i < 200; ++i)
        EXPECT_NEAR(symmetric[i], symmetric[399 - i], 1e-6) << i;
}

// A geometry where edges fall on bins: 2 kHz, an 8-point DFT (bins 0, 250,
// 500, 750, 1000 Hz), three bands from 0 to 1 kHz, so the last filter's
// upper edge is exactly the 1 kHz bin and the first filter's lower edge is
// 0 Hz.
TEST(N3MelSpectrogram, filterEdgesAndHeightsFollowTheSlaneyScale) {
    const auto filters = N3MelSpectrogram::makeMelFilterbank(8, 3, 2000, 0.0f, 1000.0f);
    ASSERT_EQ(filters.size(), 3u);
    for (const auto& row : filters)
        ASSERT_EQ(row.size(), 5u);
    // Edges: 0, 250, 500, 750 (within single-precision rounding), 1000.
    EXPECT_EQ(filters[0][0], 0.0f);                       // the first filter starts at 0 Hz
    EXPECT_NEAR(filters[0][1], 2.0f / 500.0f, 1e-7);      // its peak: height 2 / (upper - lower)
    EXPECT_EQ(filters[2][4], 0.0f);                       // a bin exactly at an upper edge
    EXPECT_NEAR(filters[2][3], 2.0f / 500.0f, 1e-7);
    EXPECT_NEAR(filters[1][2], 2.0f / 500.0f, 1e-7);
    EXPECT_NEAR(filters[1][1], 0.0f, 1e-7);
    EXPECT_EQ(filters[0][3], 0.0f);
    EXPECT_EQ(filters[0][4], 0.0f);

    // Area normalisation on a fine DFT: every filter integrates to 1 and
    // starts where the one before peaks.
    const qint64 nFFT = 16384;
    const double binHz = 16000.0 / nFFT;
    const auto fine = N3MelSpectrogram::makeMelFilterbank(nFFT, 128, 16000, 0.0f, 8000.0f);
    ASSERT_EQ(fine.size(), 128u);
    EXPECT_EQ(fine[0][0], 0.0f);
    EXPECT_GT(fine[0][1], 0.0f);
    for (std::size_t i = 0; i < fine.size(); ++i) {
        double area = 0.0;
        for (const float w : fine[i])
            area += double(w) * binHz;
        EXPECT_NEAR(area, 1.0, 0.03) << "filter " << i;
    }

    // The diarizer's filterbank: 128 rows of 257 bins, the flat copy row after row.
    const std::unique_ptr<N3MelSpectrogram> mel = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    ASSERT_EQ(mel->melFilterbankFlat().size(), 32896u);
    EXPECT_EQ(mel->fMax(), 8000.0f);
    EXPECT_EQ(mel->fMin(), 0.0f);
    for (std::size_t i = 0; i < 128; ++i) {
        for (std::size_t j = 0; j < 257; ++j)
            ASSERT_EQ(mel->melFilterbankFlat()[i * 257 + j], mel->melFilterbank()[i][j]);
    }
}

TEST(N3MelSpectrogram, rejectsGeometriesNoBufferFits) {
    const auto make = [](qint64 sampleRate, qint64 nMels, qint64 nFFT, qint64 hop, qint64 win) {
        N3MelSpectrogram mel(sampleRate, nMels, nFFT, hop, win, 1, MelFloor::additive, false, 0.0f, 1e-6f);
    };
    EXPECT_THROW(make(16000, 128, 512, 0, 400), std::length_error);
    EXPECT_THROW(make(16000, 128, 512, 160, 513), std::length_error);
    EXPECT_THROW(make(16000, 128, 512, 160, -1), std::length_error);
    EXPECT_THROW(make(16000, 0, 512, 160, 400), std::length_error);
    EXPECT_THROW(make(16000, 128, 0, 160, 0), std::length_error);
    EXPECT_THROW(make(16000, qint64(1) << 40, 512, 160, 400), std::length_error);
    EXPECT_NO_THROW(make(16000, 40, 256, 100, 256));

    const std::unique_ptr<N3MelSpectrogram> mel = N3MelSpectrogram::makeDiarizerInstance(0.97f);
    const std::vector<float> samples(1000, 0.1f);
    EXPECT_THROW(mel->compute(samples, MelPadding::center, qint64(1) << 60), std::length_error);
}
