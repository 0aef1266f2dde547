#include "audio/chunks/BoundedChunkPlanner.h"

#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Loud, never silent noise that the same seed repeats.
std::vector<float> noise(qint64 count, std::uint32_t seed = 1) {
    std::vector<float> samples(static_cast<size_t>(count));
    for (float& sample : samples) {
        seed = seed * 1'664'525u + 1'013'904'223u;
        sample = 0.2f + 0.6f * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
    return samples;
}

void silence(std::vector<float>& samples, qint64 from, qint64 to) {
    std::fill(samples.begin() + from, samples.begin() + to, 0.0f);
}

} // namespace

TEST(BoundedChunkPlanner, keepsShortAudioInOneChunk) {
    const std::vector<float> samples = noise(4'800'000);
    EXPECT_EQ(planBoundedASRChunks(4'800'000, samples, BoundedChunkSettings::parakeet()),
              (std::vector<BoundedChunk>{{0, 4'800'000}}));
    EXPECT_EQ(planBoundedASRChunks(1, samples, BoundedChunkSettings::parakeet()), (std::vector<BoundedChunk>{{0, 1}}));
}

// Among equal energies the earliest window wins, so silence is cut at the
// centre of each search region's first window.
TEST(BoundedChunkPlanner, cutsSilenceAtTheFirstWindowOfEachRegion) {
    const std::vector<float> samples(12'000'000, 0.0f);
    EXPECT_EQ(planBoundedASRChunks(12'000'000, samples, BoundedChunkSettings::parakeet()),
              (std::vector<BoundedChunk>{{0, 4'721'600}, {4'721'600, 9'443'200}, {9'443'200, 12'000'000}}));
}

TEST(BoundedChunkPlanner, cutsAtTheQuietestWindow) {
    std::vector<float> samples = noise(1'120'000);
    // 27.0 s to 27.2 s is window 20 of the first region (25 s to 30 s).
    silence(samples, 432'000, 435'200);
    const std::vector<BoundedChunk> plan = planBoundedASRChunks(1'120'000, samples, BoundedChunkSettings::senseVoice());
    ASSERT_GE(plan.size(), 2u);
    EXPECT_EQ(plan[0], (BoundedChunk{0, 433'600}));
}

// 300.1 s with the quietest point at the very end of the region would leave
// a rest of 0.2 s; the cut moves back so the rest has the minimum 0.3 s.
TEST(BoundedChunkPlanner, movesTheLastCutSoTheRestIsNotTooShort) {
    std::vector<float> samples = noise(4'801'600);
    silence(samples, 4'796'800, 4'800'000);
    EXPECT_EQ(planBoundedASRChunks(4'801'600, samples, BoundedChunkSettings::parakeet()),
              (std::vector<BoundedChunk>{{0, 4'796'800}, {4'796'800, 4'801'600}}));
}

// Every cut of noisy audio falls 25.1 s to 29.9 s into its chunk, the
// centres of the region's windows; the chunks cover the audio without gaps.
TEST(BoundedChunkPlanner, coversLongAudioWithBoundedContiguousChunks) {
    const qint64 total = 16'000LL * 200 + 123;
    const std::vector<float> samples = noise(total, 7);
    const std::vector<BoundedChunk> plan = planBoundedASRChunks(total, samples, BoundedChunkSettings::senseVoice());
    ASSERT_GE(plan.size(), 7u);
    EXPECT_EQ(plan.front().start, 0);
    EXPECT_EQ(plan.back().end, total);
    for (size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_EQ(plan[i].start, plan[i - 1].end);
        }
        EXPECT_LE(plan[i].end - plan[i].start, 480'000);
        if (i + 1 < plan.size()) {
            EXPECT_GE(plan[i].end - plan[i].start, 401'600);
            EXPECT_LE(plan[i].end - plan[i].start, 478'400);
        }
    }
}

TEST(BoundedChunkPlanner, plansNothingForSettingsOrAudioItCannotCover) {
    const std::vector<float> samples = noise(1'000'000);
    BoundedChunkSettings minimumAboveMaximum = BoundedChunkSettings::senseVoice();
    minimumAboveMaximum.minimumSeconds = 31;
    BoundedChunkSettings noRate = BoundedChunkSettings::senseVoice();
    noRate.sampleRate = 0;
    BoundedChunkSettings noMaximum = BoundedChunkSettings::senseVoice();
    noMaximum.maximumSeconds = 0;
    EXPECT_TRUE(planBoundedASRChunks(1'000'000, samples, minimumAboveMaximum).empty());
    EXPECT_TRUE(planBoundedASRChunks(1'000'000, samples, noRate).empty());
    EXPECT_TRUE(planBoundedASRChunks(1'000'000, samples, noMaximum).empty());
    EXPECT_TRUE(planBoundedASRChunks(0, samples, BoundedChunkSettings::senseVoice()).empty());
    // A total beyond the samples: a search region reaches past their end.
    EXPECT_TRUE(planBoundedASRChunks(2'000'000, samples, BoundedChunkSettings::senseVoice()).empty());
}

// The mapped form reads the same regions from the file and plans the same;
// a file that ends before a search region does plans nothing.
TEST(BoundedChunkPlanner, plansAMappedFileAsItsSamples) {
    TempDir dir;
    std::vector<float> samples = noise(1'500'000, 3);
    silence(samples, 440'000, 443'200);
    const QString path = dir.file(u"normalized.f32"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 4));
    file.close();
    const MappedNormalizedAudioSource mapped = MappedNormalizedAudioSource::map(path, 1'500'000);

    const std::vector<BoundedChunk> fromFile = planBoundedASRChunks(1'500'000, mapped, BoundedChunkSettings::senseVoice());
    EXPECT_EQ(fromFile, planBoundedASRChunks(1'500'000, samples, BoundedChunkSettings::senseVoice()));
    ASSERT_FALSE(fromFile.empty());
    EXPECT_EQ(fromFile.front(), (BoundedChunk{0, 441'600}));
    EXPECT_TRUE(planBoundedASRChunks(3'000'000, mapped, BoundedChunkSettings::senseVoice()).empty());
}
