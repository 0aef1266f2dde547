#include "voicetyping/LivePreviewPlanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace livepreviewplannertest {

constexpr int kFrame = 320;
// Marks a stretch of digital silence rather than a tone.
constexpr float kDigitalSilence = -1000.0f;

// A stretch of audio at one loudness, in 20 ms frames.
struct Stretch {
    int frames = 0;
    float levelDB = kDigitalSilence;
};

// A 400 Hz tone whose RMS is the given level: 40 samples a period, so every
// 20 ms frame holds the same samples and measures the same level exactly.
std::vector<float> audio(std::initializer_list<Stretch> stretches) {
    std::vector<float> samples;
    for (const Stretch& stretch : stretches) {
        const double amplitude =
            stretch.levelDB == kDigitalSilence ? 0.0 : std::sqrt(2.0) * std::pow(10.0, stretch.levelDB / 20.0);
        for (int i = 0; i < stretch.frames * kFrame; ++i)
            samples.push_back(static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * (i % 40) / 40.0)));
    }
    return samples;
}

std::vector<float> repeated(int count, float level) {
    return std::vector<float>(static_cast<size_t>(count), level);
}

std::vector<float> joined(std::vector<float> first, const std::vector<float>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// 10 s of a quiet room, as the history of sealed audio.
const std::vector<float> kQuietHistory = repeated(500, -90.0f);

TEST(LivePreviewSegmenter, measuresWholeFramesFlooredAtMinusHundred) {
    const LivePreviewSegmenter segmenter;
    struct Case {
        std::string name;
        std::vector<float> samples;
        qint64 from;
        qint64 to;
        std::vector<float> expected;
    };
    const std::vector<float> tone = audio({{3, -20.0f}});
    const Case cases[] = {
        {"tone at -20 dB", tone, 0, 960, repeated(3, -20.0f)},
        {"partial frame at the end ignored", tone, 0, 959, repeated(2, -20.0f)},
        {"less than one frame", tone, 100, 419, {}},
        {"reversed bounds", tone, 640, 320, {}},
        {"digital silence", audio({{2, kDigitalSilence}}), 0, 640, repeated(2, -100.0f)},
        {"quieter than the floor", audio({{1, -130.0f}}), 0, 320, repeated(1, -100.0f)},
        {"full scale", std::vector<float>(320, 1.0f), 0, 320, repeated(1, 0.0f)},
        {"bounds past the end", tone, 320, 5000, repeated(2, -20.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> levels = segmenter.frameLevels(c.samples, c.from, c.to);
        ASSERT_EQ(levels.size(), c.expected.size());
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(levels[i], c.expected[i], 1e-3);
    }
}

TEST(LivePreviewSegmenter, takesTheNoiseFloorAndUpperLevelAsTruncatedPercentiles) {
    const LivePreviewSegmenter segmenter;
    using NoiseFloor = LivePreviewSegmenter::NoiseFloor;
    struct Case {
        std::string name;
        std::vector<float> levels;
        std::vector<float> history;
        NoiseFloor expected;
    };
    const Case cases[] = {
        {"empty inputs", {}, {}, {-100.0f, -100.0f}},
        {"a single entry", {-42.0f}, {}, {-42.0f, -42.0f}},
        {"a single history entry", {}, {-37.0f}, {-37.0f, -37.0f}},
        // Sorted: -100, -90, ..., -10; index 1 (1.5 truncated) and index 9.
        {"ten levels unsorted",
         {-10.0f, -50.0f, -100.0f, -20.0f, -60.0f},
         {-90.0f, -30.0f, -70.0f, -40.0f, -80.0f},
         {-90.0f, -10.0f}},
        {"quiet history under speech", joined(repeated(220, -20.0f), repeated(30, -90.0f)), kQuietHistory,
         {-90.0f, -20.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segmenter.noiseFloor(c.levels, c.history), c.expected);
    }
}

TEST(LivePreviewSegmenter, cutsInsideTheLatestPauseOrByForceAtTheLongestSegment) {
    const LivePreviewSegmenter segmenter;
    using Cut = LivePreviewSegmenter::Cut;
    struct Case {
        std::string name;
        std::vector<float> samples;
        std::vector<float> history;
        std::optional<Cut> expected;
    };
    const Case cases[] = {
        {"1.9 s of speech is below the shortest segment", audio({{95, -20.0f}}), kQuietHistory, std::nullopt},
        // Threshold -90 + 10: the pause at 3.0 s to 3.6 s holds the cut 15 frames in.
        {"a 0.6 s pause", audio({{150, -20.0f}, {30, -90.0f}, {70, -20.0f}}), kQuietHistory,
         Cut{52'800, false, true}},
        {"a 0.4 s pause is too short", audio({{150, -20.0f}, {20, -90.0f}, {80, -20.0f}}), kQuietHistory,
         std::nullopt},
        {"the later of two pauses wins",
         audio({{150, -20.0f}, {30, -90.0f}, {220, -20.0f}, {30, -90.0f}, {70, -20.0f}}), kQuietHistory,
         Cut{132'800, false, true}},
        {"a pause from 1.5 s does not qualify however long", audio({{75, -20.0f}, {125, -90.0f}, {50, -20.0f}}),
         kQuietHistory, std::nullopt},
        // A pause still going on counts up to the last frame; half of 26 frames is 13.
        {"a pause reaching the end", audio({{150, -20.0f}, {26, -90.0f}}), kQuietHistory,
         Cut{163 * 320, false, true}},
        // All sums tie, so the first window searched wins: 550 + 5 / 2.
        {"14 s of speech without a pause", audio({{700, -20.0f}}), {}, Cut{176'640, true, true}},
        {"13.9 s of speech waits for more", audio({{695, -20.0f}}), {}, std::nullopt},
        {"14 s of digital silence", audio({{700, kDigitalSilence}}), {}, Cut{176'640, true, false}},
        // The quietest 0.1 s of the last 3 s before the maximum.
        {"a forced cut finds the quietest window",
         audio({{600, -20.0f}, {5, -40.0f}, {95, -20.0f}}), {}, Cut{602 * 320, true, true}},
        // Four loud frames are not speech yet.
        {"four loud frames before the cut", audio({{4, -20.0f}, {696, kDigitalSilence}}), {},
         Cut{176'640, true, false}},
        {"five loud frames before the cut", audio({{5, -20.0f}, {695, kDigitalSilence}}), {},
         Cut{176'640, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> levels = segmenter.frameLevels(c.samples);
        EXPECT_EQ(segmenter.findCut(levels, c.history), c.expected);
    }
}

TEST(LivePreviewSegmenter, keepsTheControllersSegmentLengthWithinBounds) {
    struct Case {
        double configured;
        double expected;
    };
    const Case cases[] = {
        {14.0, 14.0}, {10.0, 10.0}, {20.0, 20.0}, {2.0, 3.0}, {-5.0, 3.0},
        {std::numeric_limits<double>::quiet_NaN(), 14.0}, {std::numeric_limits<double>::infinity(), 14.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        const LivePreviewSegmenter::Config config = LivePreviewSegmenter::configurationFor(c.configured);
        EXPECT_EQ(config.maxSegmentSeconds, c.expected);
        LivePreviewSegmenter::Config expected;
        expected.maxSegmentSeconds = c.expected;
        EXPECT_EQ(config, expected);
    }
}

TEST(LivePreviewSegmenter, hearsSpeechInMoreThanFourFramesAboveTheSpeechLevel) {
    const LivePreviewSegmenter segmenter;
    struct Case {
        const char* name;
        std::vector<float> levels;
        bool speech;
    };
    const std::vector<float> fiveAtTheLevel = repeated(5, -75.0f);
    std::vector<float> fiveAmongQuiet = repeated(40, -90.0f);
    for (const size_t at : {3, 9, 17, 25, 39})
        fiveAmongQuiet[at] = -74.9f;
    const Case cases[] = {
        {"none", {}, false},
        {"four loud frames", repeated(4, -20.0f), false},
        {"five loud frames", repeated(5, -20.0f), true},
        {"five exactly at the speech level", fiveAtTheLevel, false},
        {"five just above it among quiet ones", fiveAmongQuiet, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segmenter.holdsSpeech(c.levels), c.speech);
    }
}

TEST(LivePreviewPlanner, sealsAtThePauseAndKeepsTheRestOpen) {
    LivePreviewPlanner planner;
    // A quiet room first: sealed by force at 11.04 s, not worth recognising.
    planner.appendOpen(audio({{700, -90.0f}}));
    const std::optional<LivePreviewPlanner::Seal> quiet = planner.takeSeal();
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->transcribe);
    EXPECT_TRUE(quiet->forced);
    EXPECT_EQ(quiet->samples.size(), 176'640u);
    EXPECT_EQ(planner.history().size(), 552u);
    EXPECT_FALSE(planner.takeSeal());
    planner.clearOpen();

    const std::vector<float> tail = audio({{150, -20.0f}, {30, -90.0f}, {70, -20.0f}});
    planner.appendOpen(tail);
    const std::optional<LivePreviewPlanner::Seal> seal = planner.takeSeal();
    ASSERT_TRUE(seal);
    EXPECT_TRUE(seal->transcribe);
    EXPECT_FALSE(seal->forced);
    EXPECT_EQ(seal->contextCount, 0);
    EXPECT_EQ(seal->samples, std::vector<float>(tail.begin(), tail.begin() + 52'800));
    EXPECT_EQ(planner.open(), std::vector<float>(tail.begin() + 52'800, tail.end()));
    EXPECT_EQ(planner.history().size(), 552u + 165u);
    EXPECT_NEAR(planner.history().back(), -90.0f, 1e-3);
    EXPECT_FALSE(planner.takeSeal());
    // Context is off: nothing sealed is kept for it.
    EXPECT_TRUE(planner.recent().empty());
}

TEST(LivePreviewPlanner, sealsDigitalSilenceWithoutRecognisingIt) {
    LivePreviewPlanner planner;
    planner.appendOpen(audio({{700, kDigitalSilence}}));
    const std::optional<LivePreviewPlanner::Seal> seal = planner.takeSeal();
    ASSERT_TRUE(seal);
    EXPECT_EQ(*seal, (LivePreviewPlanner::Seal{std::vector<float>(176'640, 0.0f), 0, false, true}));
    EXPECT_EQ(planner.open().size(), 224'000u - 176'640u);
    EXPECT_EQ(planner.history(), repeated(552, -100.0f));
}

// Shorter segments than the controller's, so that a seal with speech can
// stay under 0.3 s: 10 loud frames, then a pause holding the cut.
TEST(LivePreviewPlanner, recognisesOnlySealsOfAtLeastThreeTenthsOfASecond) {
    LivePreviewSegmenter::Config config;
    config.minSegmentSeconds = 0.2;
    config.minSilenceSeconds = 0.1;
    struct Case {
        int pauseFrames;
        size_t expectedSamples;
        bool expectedTranscribe;
    };
    const Case cases[] = {
        {6, 13 * 320, false},   // 4,160 samples
        {10, 15 * 320, true},   // 4,800 samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pauseFrames);
        LivePreviewPlanner planner{LivePreviewSegmenter(config)};
        planner.appendOpen(audio({{10, -20.0f}, {c.pauseFrames, -90.0f}}));
        const std::optional<LivePreviewPlanner::Seal> seal = planner.takeSeal();
        ASSERT_TRUE(seal);
        EXPECT_EQ(seal->samples.size(), c.expectedSamples);
        EXPECT_EQ(seal->transcribe, c.expectedTranscribe);
        EXPECT_FALSE(seal->forced);
    }
}

TEST(LivePreviewPlanner, putsTheLatestSealedAudioInFrontAsContextWhenOn) {
    struct Case {
        qint64 contextMaxSamples;
        qint64 expectedContext;
    };
    const Case cases[] = {{0, 0}, {48'000, 48'000}, {-1, 0}};
    // Each ends in a pause long enough to set the noise floor on its own.
    const std::vector<float> first = audio({{150, -20.0f}, {100, -90.0f}});
    const std::vector<float> second = audio({{150, -30.0f}, {100, -90.0f}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contextMaxSamples);
        LivePreviewPlanner planner(LivePreviewSegmenter(), c.contextMaxSamples);
        planner.appendOpen(first);
        const std::optional<LivePreviewPlanner::Seal> firstSeal = planner.takeSeal();
        ASSERT_TRUE(firstSeal);
        EXPECT_EQ(firstSeal->contextCount, 0);
        EXPECT_EQ(planner.recent().size(), static_cast<size_t>(c.expectedContext));

        planner.clearOpen();
        planner.appendOpen(second);
        const std::optional<LivePreviewPlanner::Seal> secondSeal = planner.takeSeal();
        ASSERT_TRUE(secondSeal);
        ASSERT_TRUE(secondSeal->transcribe);
        EXPECT_EQ(secondSeal->contextCount, c.expectedContext);
        std::vector<float> expected(first.begin() + 52'800 - c.expectedContext, first.begin() + 52'800);
        expected.insert(expected.end(), second.begin(), second.begin() + 52'800);
        EXPECT_EQ(secondSeal->samples, expected);
        // The segment itself becomes the context of the next one.
        const std::vector<float> recent(second.begin() + 52'800 - c.expectedContext, second.begin() + 52'800);
        EXPECT_EQ(planner.recent(), recent);
    }
}

TEST(LivePreviewPlanner, keepsContextAndAudioWithinOneCallsCap) {
    LivePreviewPlanner planner(LivePreviewSegmenter(), 48'000);
    planner.appendRecent(audio({{200, -20.0f}}));
    ASSERT_EQ(planner.recent().size(), 48'000u);
    EXPECT_EQ(planner.contextPrefix(0).size(), 48'000u);
    EXPECT_EQ(planner.contextPrefix(230'000).size(), 2'000u);
    EXPECT_EQ(planner.contextPrefix(232'000).size(), 0u);
    EXPECT_EQ(planner.contextPrefix(232'001).size(), 0u);
    EXPECT_EQ(planner.contextPrefix(230'000),
              std::vector<float>(planner.recent().end() - 2'000, planner.recent().end()));
}

// A configured maximum above 14.5 s still sends at most one call's worth:
// the end of the segment, without context.
TEST(LivePreviewPlanner, sendsOnlyTheLastCallsWorthOfALongSegment) {
    LivePreviewPlanner planner(LivePreviewSegmenter(LivePreviewSegmenter::configurationFor(20.0)), 48'000);
    planner.appendRecent(audio({{200, -20.0f}}));
    const std::vector<float> speech = audio({{1'000, -20.0f}});
    planner.appendOpen(speech);
    const std::optional<LivePreviewPlanner::Seal> seal = planner.takeSeal();
    ASSERT_TRUE(seal);
    // Forced at 852 frames: 850 + 5 / 2.
    constexpr qint64 cut = 852 * 320;
    EXPECT_TRUE(seal->transcribe);
    EXPECT_TRUE(seal->forced);
    EXPECT_EQ(seal->contextCount, 0);
    EXPECT_EQ(seal->samples, std::vector<float>(speech.begin() + cut - 232'000, speech.begin() + cut));
    // Recent audio keeps the whole segment's end.
    EXPECT_EQ(planner.recent(), std::vector<float>(speech.begin() + cut - 48'000, speech.begin() + cut));
}

TEST(LivePreviewPlanner, capsTheLoudnessHistoryAtThirtySeconds) {
    LivePreviewPlanner planner;
    for (int round = 0; round < 3; ++round) {
        planner.appendOpen(audio({{700, round == 2 ? -60.0f : kDigitalSilence}}));
        ASSERT_TRUE(planner.takeSeal());
        planner.clearOpen();
    }
    ASSERT_EQ(planner.history().size(), 1'500u);
    // The oldest levels went: 1,656 sealed, the last 552 of them at -60 dB.
    EXPECT_EQ(planner.history().front(), -100.0f);
    EXPECT_NEAR(planner.history()[1'500 - 552], -60.0f, 1e-3);
    EXPECT_EQ(planner.history()[1'500 - 553], -100.0f);
}

TEST(LivePreviewPlanner, handsOutProvisionalAudioForOneToFourteenAndAHalfSecondsWithSpeech) {
    struct Case {
        std::string name;
        std::vector<float> open;
        bool expected;
    };
    const std::vector<float> second = audio({{50, -20.0f}});
    std::vector<float> justOver = audio({{725, -20.0f}});
    justOver.push_back(0.0f);
    std::vector<float> justUnder = second;
    justUnder.pop_back();
    const Case cases[] = {
        {"exactly 1 s with speech", second, true},
        {"just under 1 s", justUnder, false},
        {"exactly 14.5 s", audio({{725, -20.0f}}), true},
        {"232,001 samples", justOver, false},
        {"digital silence", audio({{100, kDigitalSilence}}), false},
        {"four loud frames", audio({{4, -20.0f}, {96, -90.0f}}), false},
        {"five loud frames", audio({{5, -20.0f}, {95, -90.0f}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePreviewPlanner planner;
        planner.appendOpen(c.open);
        const std::optional<LivePreviewPlanner::ProvisionalAudio> provisional = planner.provisionalAudio();
        if (c.expected)
            EXPECT_EQ(provisional, (LivePreviewPlanner::ProvisionalAudio{c.open, 0}));
        else
            EXPECT_FALSE(provisional);
        EXPECT_EQ(planner.open(), c.open);
    }
}

TEST(LivePreviewPlanner, putsContextBeforeProvisionalAudio) {
    LivePreviewPlanner planner(LivePreviewSegmenter(), 48'000);
    const std::vector<float> earlier = audio({{200, -30.0f}});
    planner.appendRecent(earlier);
    const std::vector<float> open = audio({{100, -20.0f}});
    planner.appendOpen(open);
    const std::optional<LivePreviewPlanner::ProvisionalAudio> provisional = planner.provisionalAudio();
    ASSERT_TRUE(provisional);
    EXPECT_EQ(provisional->contextCount, 48'000);
    std::vector<float> expected(earlier.end() - 48'000, earlier.end());
    expected.insert(expected.end(), open.begin(), open.end());
    EXPECT_EQ(provisional->samples, expected);
}

} // namespace livepreviewplannertest
