#include "recognition/parakeet/chunks/ChunkProcessor.h"

#include "ChunkTestSupport.h"

#include <gtest/gtest.h>

// The layout of every run follows from the context, the model and the overlap.
TEST(ChunkProcessor, laysOutWindowsStrideContextAndPrefix) {
    struct Case {
        bool mel;
        bool v3;
        qint64 melContext;
        qint64 prefixFrames;
        double overlap;
        ChunkLayout expected;
    };
    const Case cases[] = {
        {true, true, 1'280, 0, 2.0, {238'080, 206'080, 1'280, 0}},
        {false, true, 1'280, 0, 2.0, {239'360, 207'360, 0, 0}},
        {false, true, 1'280, 3, 2.0, {239'360, 207'360, 0, 3'840}},
        // The prefix belongs to v3 without mel context only.
        {false, false, 1'280, 3, 2.0, {239'360, 207'360, 0, 0}},
        {true, true, 1'280, 3, 2.0, {238'080, 206'080, 1'280, 0}},
        // Context of a non-frame size still gives whole-frame windows.
        {true, true, 1'000, 0, 2.0, {238'080, 206'080, 1'000, 0}},
        // The overlap never exceeds half a window, and is cut to whole frames.
        {true, true, 1'280, 0, 100.0, {238'080, 119'040, 1'280, 0}},
        {true, true, 1'280, 0, 0.1, {238'080, 236'800, 1'280, 0}},
        // A context that leaves no room: one frame, one-frame stride.
        {true, true, 500'000, 0, 2.0, {1'280, 1'280, 500'000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mel << c.v3 << " context " << c.melContext << " prefix "
                                        << c.prefixFrames << " overlap " << c.overlap);
        ChunkProcessor processor;
        processor.melContextSamples = c.melContext;
        processor.noMelWarmupPrefixFrames = c.prefixFrames;
        processor.overlapSeconds = c.overlap;
        const ChunkLayout layout = processor.chunkLayout(c.mel, c.v3);
        EXPECT_EQ(layout.windowSamples, c.expected.windowSamples);
        EXPECT_EQ(layout.strideSamples, c.expected.strideSamples);
        EXPECT_EQ(layout.contextSamples, c.expected.contextSamples);
        EXPECT_EQ(layout.warmupPrefixSamples, c.expected.warmupPrefixSamples);
    }
}

TEST(ChunkProcessor, regularStartsRunOnTheStrideGridBelowTheEnd) {
    struct Case { qint64 total; std::vector<qint64> starts; };
    const Case cases[] = {
        {0, {0}},
        {kStride, {0}},
        {kStride + 1, {0, kStride}},
        {3 * kStride, {0, kStride, 2 * kStride}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        ChunkProcessor processor;
        processor.totalSamples = c.total;
        std::vector<qint64> starts;
        for (const ChunkStartDecision& decision : processor.regularChunkStarts(kStride)) {
            EXPECT_FALSE(decision.useWarmupPrefix);
            starts.push_back(decision.start);
        }
        EXPECT_EQ(starts, c.starts);
    }
}

namespace {

std::vector<ChunkStartDecision> lowEnergyStarts(const ParakeetTimeline& timeline, qint64 window, qint64 stride,
                                                bool warmup) {
    return processorOver(timeline).lowEnergyChunkStarts(window, stride, warmup);
}

constexpr qint64 kNoMelWindow = 239'360;
constexpr qint64 kNoMelStride = 207'360;

} // namespace

TEST(ChunkProcessor, lowEnergyStartsPreferTheEarliestClearlyQuietestFrame) {
    struct Case {
        const char* name;
        std::function<void(ParakeetTimeline&)> shape;
        qint64 expectedSecondStart;
        // The grid advances from the previous nominal start; the chosen start
        // bounds how late the next one may be.
        qint64 expectedThirdStart;
    };
    const Case cases[] = {
        {"no quiet frame: the grid", [](ParakeetTimeline&) {}, 162 * 1280, 324 * 1280},
        {"one quiet frame", [](ParakeetTimeline& t) { t.sound(140 * 1280, 142 * 1280, 0.0f); }, 141 * 1280, 322 * 1280},
        {"two equally quiet frames: the earlier",
         [](ParakeetTimeline& t) {
             t.sound(170 * 1280, 172 * 1280, 0.0f);
             t.sound(130 * 1280, 132 * 1280, 0.0f);
         },
         131 * 1280, 312 * 1280},
        // At 0.3 of the median, too loud for the wide search, quiet enough for the narrow one.
        {"a softer dip near the grid",
         [](ParakeetTimeline& t) { t.sound(158 * 1280, 160 * 1280, 0.05f * 0.55f); }, 159 * 1280, 324 * 1280},
        {"a softer dip far from the grid",
         [](ParakeetTimeline& t) { t.sound(140 * 1280, 142 * 1280, 0.05f * 0.55f); }, 162 * 1280, 324 * 1280},
        // All silent: the median is 0, and a best energy of exactly 0 is accepted.
        {"silence everywhere", [](ParakeetTimeline& t) { t.sound(0, 600'000, 0.0f); }, 112 * 1280, 274 * 1280},
        // A quiet frame after the latest allowed start is not a candidate.
        {"quiet only beyond the latest start",
         [](ParakeetTimeline& t) { t.sound(190 * 1280, 192 * 1280, 0.0f); }, 162 * 1280, 324 * 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParakeetTimeline timeline(600'000);
        c.shape(timeline);
        const std::vector<ChunkStartDecision> starts = lowEnergyStarts(timeline, kNoMelWindow, kNoMelStride, false);
        ASSERT_EQ(starts.size(), 3u);
        EXPECT_EQ(starts[0], (ChunkStartDecision{0, false}));
        EXPECT_EQ(starts[1], (ChunkStartDecision{c.expectedSecondStart, false}));
        EXPECT_EQ(starts[2], (ChunkStartDecision{c.expectedThirdStart, false}));
    }
}

TEST(ChunkProcessor, lowEnergyStartsDecideTheWarmupPrefix) {
    struct Case {
        const char* name;
        std::function<void(ParakeetTimeline&)> shape;
        ChunkStartDecision expected;
    };
    const Case cases[] = {
        // Speech follows the quiet frame; the grid start is quiet too: keep the prefix.
        {"speech follows",
         [](ParakeetTimeline& t) {
             t.sound(158 * 1280, 160 * 1280, 0.0f);
             t.sound(161 * 1280, 163 * 1280, 0.01f);
         },
         {159 * 1280, true}},
        // The grid start and the next window's tail are both loud: the grid start wins.
        {"loud grid start", [](ParakeetTimeline& t) { t.sound(158 * 1280, 160 * 1280, 0.0f); }, {162 * 1280, false}},
        // 0.2 s of silence follows the quiet frame: no prefix.
        {"silence follows", [](ParakeetTimeline& t) { t.sound(158 * 1280, 162 * 1280, 0.0f); }, {159 * 1280, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParakeetTimeline timeline(600'000);
        c.shape(timeline);
        const std::vector<ChunkStartDecision> starts = lowEnergyStarts(timeline, kNoMelWindow, kNoMelStride, true);
        ASSERT_GE(starts.size(), 2u);
        EXPECT_EQ(starts[1], c.expected);
    }
}

// With windows too short for the 0.48 s tail rule no frame is a candidate,
// and every start falls back to one stride after the previous one.
TEST(ChunkProcessor, lowEnergyStartAtOrBeforeThePreviousMovesOneStrideOn) {
    const ParakeetTimeline timeline(6'400);
    std::vector<qint64> starts;
    for (const ChunkStartDecision& decision : lowEnergyStarts(timeline, 1'280, 1'280, false))
        starts.push_back(decision.start);
    EXPECT_EQ(starts, (std::vector<qint64>{0, 1'280, 2'560, 3'840, 5'120}));
}

TEST(ChunkProcessor, lowEnergyStartsOfAShortInputAreTheFirstAlone) {
    const ParakeetTimeline timeline(kNoMelStride);
    EXPECT_EQ(lowEnergyStarts(timeline, kNoMelWindow, kNoMelStride, true),
              (std::vector<ChunkStartDecision>{{0, false}}));
}

TEST(ChunkProcessor, lowEnergySearchPassesOnTheSourcesFailure) {
    const ParakeetTimeline timeline(600'000);
    ChunkProcessor processor = processorOver(timeline);
    processor.sampleSource = [](qint64, std::span<float>) { throw std::runtime_error("unreadable"); };
    EXPECT_THROW(processor.lowEnergyChunkStarts(kNoMelWindow, kNoMelStride, false), std::runtime_error);
}

TEST(ChunkProcessor, speechFollowsUnlessASilenceOfAFifthOfASecondComesFirst) {
    ParakeetTimeline timeline(20'000, 0.0f);
    timeline.sound(10'000, 10'320, 0.1f);
    timeline.sound(12'000, 12'320, 0.0029f);
    const ChunkProcessor processor = processorOver(timeline);
    struct Case { qint64 position; bool expected; };
    const Case cases[] = {
        {10'000, true},
        // 3200 silent samples before the sound at 10000.
        {6'800, false},
        {6'801, true},
        // A block below 0.003 is silence.
        {12'000, false},
        // Near the end: true unless 3200 silent samples fit before it.
        {20'000 - 3'200, false},
        {20'000 - 3'199, true},
        {20'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(processor.speechFollows(c.position), c.expected);
    }
    EXPECT_DOUBLE_EQ(processor.meanSquareAround(20'000, 1'280), 0.0);
    EXPECT_NEAR(processor.meanSquareAround(10'160, 160), 0.01, 1e-9);
    EXPECT_NEAR(processor.meanSquareAround(10'160, 320), 0.005, 1e-9);
}
