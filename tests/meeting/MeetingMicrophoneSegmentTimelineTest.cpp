/*
 * Drives the timeline that turns a segment's raw buffer times into positions on one continuous
 * track. A test opens a segment with a wall time, places buffers by raw start, wall start and
 * duration, then checks the returned pad and source start along with the timeline's public fields.
 * beginSegment comes before the segment's buffers, because the first one placed fixes the raw
 * origin and source base that later ones are measured from. The placed ends outlive a segment and
 * give the next one its gap.
 */
#include "meeting/capture/MeetingMicrophoneSegmentTimeline.h"

#include <gtest/gtest.h>

#include <limits>

using Placement = MeetingMicrophoneSegmentTimeline::Placement;
using SilencePad = MeetingMicrophoneRestartPolicy::SilencePad;

namespace {

// A capture whose first segment started at wall 100 and placed two one-second
// buffers, raw 0 and 1: the placed audio ends at source 2, wall 102.
class MeetingMicrophoneSegmentTimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        timeline.beginSegment(100);
        EXPECT_EQ(timeline.place(0, 100, 1), (Placement{{}, 0}));
        EXPECT_EQ(timeline.place(1, 101, 1), (Placement{{}, 1}));
    }

    MeetingMicrophoneSegmentTimeline timeline;
};

TEST(MeetingMicrophoneSegmentTimeline, StartsEmptyAndResetsToTheStartState) {
    MeetingMicrophoneSegmentTimeline timeline;
    EXPECT_FALSE(timeline.lastSourceEnd);
    EXPECT_FALSE(timeline.lastWallEnd);
    EXPECT_FALSE(timeline.segmentRawOrigin);
    EXPECT_EQ(timeline.segmentSourceBase, 0);
    EXPECT_FALSE(timeline.firstSegmentStartWall);
    EXPECT_EQ(timeline.segmentsStarted, 0);

    timeline.beginSegment(5);
    // Placing a buffer also fills the optional ends and the raw origin, so the reset has more to
    // undo than the segment's start.
    timeline.place(40, 6, 0.5);
    EXPECT_NE(timeline, MeetingMicrophoneSegmentTimeline{});
    timeline.reset();
    EXPECT_EQ(timeline, MeetingMicrophoneSegmentTimeline{});
}

TEST(MeetingMicrophoneSegmentTimeline, FirstSegmentStartsAtItsOwnRawTimeWithoutPad) {
    MeetingMicrophoneSegmentTimeline timeline;
    timeline.beginSegment(50);
    EXPECT_EQ(timeline.place(812.25, 51, 0.02), (Placement{{}, 812.25}));
    EXPECT_EQ(timeline.place(812.27, 51.02, 0.02), (Placement{{}, 812.27}));
    EXPECT_EQ(timeline.segmentsStarted, 1);
    EXPECT_EQ(timeline.firstSegmentStartWall, 50);
    EXPECT_DOUBLE_EQ(*timeline.lastSourceEnd, 812.29);
    EXPECT_DOUBLE_EQ(*timeline.lastWallEnd, 51.04);
}

TEST_F(MeetingMicrophoneSegmentTimelineTest, RestartAfterAGapIsPaddedAndContinuesTheTrack) {
    struct Case {
        double gap;
        SilencePad pad;
    };
    // Pads count 16000 frames per second: 2.5 s gives 40000. A gap of 0.005 s would be 80 frames
    // but gets none, and 3600 s would be 57,600,000 but stops at 28,800,000 with the flag set.
    const Case cases[] = {
        {2.5, {40000, false}},
        {0.005, {0, false}},
        {3600, {28'800'000, true}},
        // A segment whose audio starts before the old one ended overlaps it:
        // no pad, and the track continues right at its end.
        {-0.3, {0, false}},
    };
    // Wall times are sums of seconds, so the expected starts hold to within rounding.
    for (const Case& c : cases) {
        // Each case works on a copy, so every gap is measured from the same placed end at source
        // 2, wall 102.
        MeetingMicrophoneSegmentTimeline t = timeline;
        t.beginSegment(102.1);
        const double wall = 102 + c.gap;
        const Placement first = t.place(5000, wall, 0.5);
        EXPECT_EQ(first.pad, c.pad) << c.gap;
        // The base moves by the whole gap even where the pad was cut or left out: 3600 s gives
        // 3602, while −0.3 s is clamped and gives 2.
        const double base = 2 + std::max(c.gap, 0.0);
        EXPECT_NEAR(first.sourceStart, base, 1e-9) << c.gap;
        EXPECT_NEAR(t.segmentSourceBase, base, 1e-9) << c.gap;
        EXPECT_EQ(t.segmentRawOrigin, 5000) << c.gap;

        // Later buffers of the segment follow its raw clock and get no pad.
        const Placement second = t.place(5000.5, wall + 0.5, 0.5);
        EXPECT_EQ(second.pad, SilencePad{}) << c.gap;
        EXPECT_NEAR(second.sourceStart, base + 0.5, 1e-9) << c.gap;
        EXPECT_NEAR(*t.lastSourceEnd, base + 1, 1e-9) << c.gap;
        EXPECT_EQ(t.segmentsStarted, 2) << c.gap;
        EXPECT_EQ(t.firstSegmentStartWall, 100) << c.gap;
    }
}

TEST_F(MeetingMicrophoneSegmentTimelineTest, SegmentsThatDeliverNothingLeaveThePlacedEndAndArePaddedOver) {
    timeline.beginSegment(103);
    timeline.beginSegment(105);
    EXPECT_EQ(timeline.lastSourceEnd, 2);
    EXPECT_EQ(timeline.lastWallEnd, 102);
    EXPECT_FALSE(timeline.segmentRawOrigin);

    // The gap runs from the placed end at wall 102, not from the starts at 103 or 105: 4 s are
    // 64000 frames, and the source start is 2 + 4.
    const Placement first = timeline.place(9, 106, 1);
    EXPECT_EQ(first.pad, (SilencePad{64000, false}));
    EXPECT_DOUBLE_EQ(first.sourceStart, 6);
    EXPECT_EQ(timeline.segmentsStarted, 3);
}

TEST(MeetingMicrophoneSegmentTimeline, CaptureWhoseFirstEngineNeverDeliveredIsPaddedFromItsStart) {
    MeetingMicrophoneSegmentTimeline timeline;
    timeline.beginSegment(10);
    timeline.beginSegment(12.5);
    EXPECT_EQ(timeline.firstSegmentStartWall, 10);

    // With no placed end to measure from, the pad counts from the first start: 14 − 10 is 4 s, or
    // 64000 frames. Counting from 12.5 would give 24000. The source start stays at the raw time.
    const Placement first = timeline.place(77, 14, 0.1);
    EXPECT_EQ(first.pad, (SilencePad{64000, false}));
    EXPECT_DOUBLE_EQ(first.sourceStart, 77);

    // The capture's only segment has nothing to pad from, however late.
    MeetingMicrophoneSegmentTimeline single;
    single.beginSegment(10);
    EXPECT_EQ(single.place(77, 14, 0.1), (Placement{{}, 77}));
}

TEST_F(MeetingMicrophoneSegmentTimelineTest, PlacedEndsOnlyGrowAndIgnoreNegativeDurations) {
    // A late buffer that ends before the placed end does not pull it back.
    EXPECT_DOUBLE_EQ(timeline.place(0.5, 100.5, 0.2).sourceStart, 0.5);
    // The buffer would end at source 0.7 and wall 100.7, both before the ends already reached.
    EXPECT_EQ(timeline.lastSourceEnd, 2);
    EXPECT_EQ(timeline.lastWallEnd, 102);

    // Added as given, the duration would put the source end at −2.
    EXPECT_DOUBLE_EQ(timeline.place(2, 102, -4).sourceStart, 2);
    EXPECT_EQ(timeline.lastSourceEnd, 2);
    EXPECT_EQ(timeline.lastWallEnd, 102);

    timeline.place(3, 103, 0.25);
    EXPECT_DOUBLE_EQ(*timeline.lastSourceEnd, 3.25);
    EXPECT_DOUBLE_EQ(*timeline.lastWallEnd, 103.25);
}

TEST_F(MeetingMicrophoneSegmentTimelineTest, GapThatIsNotANumberNeitherPadsNorCorruptsTheBase) {
    timeline.beginSegment(103);
    // The gap computed from this wall time is not a number either, so the base falls back to the
    // placed end at 2.
    const Placement first = timeline.place(40, std::numeric_limits<double>::quiet_NaN(), 0.5);
    EXPECT_EQ(first.pad, SilencePad{});
    EXPECT_DOUBLE_EQ(first.sourceStart, 2);
    EXPECT_DOUBLE_EQ(timeline.segmentSourceBase, 2);
}

TEST_F(MeetingMicrophoneSegmentTimelineTest, EqualityComparesEveryFieldAndAbsence) {
    const MeetingMicrophoneSegmentTimeline copy = timeline;
    EXPECT_EQ(copy, timeline);
    // Every change starts from a fresh copy, so each inequality comes from one field alone.
    MeetingMicrophoneSegmentTimeline other = timeline;
    other.segmentRawOrigin.reset();
    EXPECT_NE(other, timeline);
    other = timeline;
    other.segmentsStarted = 2;
    EXPECT_NE(other, timeline);
    other = timeline;
    other.lastWallEnd.reset();
    EXPECT_NE(other, timeline);
    other = timeline;
    other.segmentSourceBase = 0.5;
    EXPECT_NE(other, timeline);
    other = timeline;
    other.firstSegmentStartWall = 99;
    EXPECT_NE(other, timeline);
}

} // namespace
