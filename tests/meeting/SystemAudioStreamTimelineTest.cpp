/*
 * Checks how a timeline decides, buffer by buffer, whether incoming audio is appended, appended
 * after padding, dropped or rejected. The core sequence is decide() for the written stream,
 * beginSegment() for a restarted one, then decide() again, which weighs the new stamp and arrival
 * against the remembered lastEnd and lastArrival. Most restart tests start from one fixture whose
 * written track ends at 10 s and arrived at uptime 100 s. The closing tests stretch the same
 * sequence over two hours of clock drift, once steered and once not.
 */
#include "meeting/capture/SystemAudioStreamTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace {

using Timeline = SystemAudioStreamTimeline;

// One third of rate48k, so a pad of 48 kHz frames comes out as a third as many normalized samples:
// 153600 frames give 51200.
constexpr std::int32_t normalizedRate = 16000;
constexpr std::int32_t rate48k = 48000;
constexpr std::int64_t bufferFrames = 1024;

// The count is a position or a length in units of 1/scale s, so frames(480000) is 10 s at the
// default scale.
MediaTime frames(std::int64_t count, std::int32_t scale = rate48k) {
    return MediaTime::make(count, scale);
}

// About 0.0213 s. Tests add it to an arrival because a buffer arrives once its last frame exists,
// one buffer length after the moment its stamp names.
double bufferSeconds() {
    return double(bufferFrames) / rate48k;
}

// A timeline that has written one buffer ending at 10 s, which arrived at
// uptime 100 s, and then adopted a restarted stream.
Timeline restartedAfterTenSeconds() {
    Timeline timeline;
    // The start is set back by one buffer length so that the end falls on exactly 480000 frames,
    // the 10 s mark the restart tests measure from.
    const auto first = timeline.decide(frames(480000 - bufferFrames), frames(bufferFrames), normalizedRate, 100.0,
                                       rate48k);
    EXPECT_EQ(first, Timeline::Decision(Timeline::Append{}));
    // The returned timeline is in its second segment, not yet placed, so the next decide() call
    // runs the restart test.
    timeline.beginSegment();
    return timeline;
}

bool isReject(const Timeline::Decision& d) {
    return std::holds_alternative<Timeline::Reject>(d);
}

// Gives an empty string for an append or a drop, so it can be used in failure messages without
// std::get throwing.
std::string rejectText(const Timeline::Decision& d) {
    return isReject(d) ? std::get<Timeline::Reject>(d).message.toStdString() : std::string();
}

} // namespace

TEST(MediaTime, comparesAndCombinesAcrossTimescales) {
    EXPECT_EQ(MediaTime::make(1, 2), MediaTime::make(24000, 48000));
    EXPECT_TRUE(MediaTime::make(44099, 44100) < MediaTime::make(1, 1));
    EXPECT_EQ(MediaTime::make(1, 2) + MediaTime::make(1, 3), MediaTime::make(5, 6));
    EXPECT_EQ((MediaTime::make(1, 1) - MediaTime::make(3, 2)).seconds(), -0.5);
    EXPECT_FALSE((MediaTime::invalidTime() - MediaTime::make(1, 1)).isNumeric());
    EXPECT_NE(MediaTime::invalidTime(), MediaTime::make(0, 1));
    // Conversion truncates toward zero, also for negative values.
    EXPECT_EQ(MediaTime::make(-3, 2).convertScale(1).value, -1);
    // 47999 frames at 48 kHz are 15999.67 at 16 kHz, and the fraction is cut off rather than
    // rounded up.
    EXPECT_EQ(MediaTime::make(47999, 48000).convertScale(16000).value, 15999);
}

TEST(SystemAudioStreamTimeline, startsWithOnePlacedSegmentAndNothingWritten) {
    const Timeline timeline;
    EXPECT_EQ(timeline.segments, 1);
    EXPECT_TRUE(timeline.segmentPlaced);
    EXPECT_FALSE(timeline.segmentRejected);
    EXPECT_FALSE(timeline.lastEnd.has_value());
    EXPECT_FALSE(timeline.lastArrival.has_value());
    EXPECT_EQ(timeline.droppedOverlapBuffers, 0);
}

TEST(SystemAudioStreamTimeline, appendsTheFirstBufferWithoutAnyTest) {
    Timeline timeline;
    // A stamp far from zero and a rate of 0 would both fail the restart test.
    const auto decision = timeline.decide(frames(-5'000'000), frames(bufferFrames), normalizedRate, 7.5, 0.0);
    EXPECT_EQ(decision, Timeline::Decision(Timeline::Append{}));
    ASSERT_TRUE(timeline.lastEnd.has_value());
    EXPECT_EQ(*timeline.lastEnd, frames(-5'000'000 + bufferFrames));
    EXPECT_EQ(timeline.lastArrival, 7.5);
}

// The written end and arrival have to survive because the next stream is measured against them.
// The count reaches 3 from the initial segment, the fixture's restart and the call here.
TEST(SystemAudioStreamTimeline, beginSegmentKeepsTheWrittenEndAndClearsTheSegmentState) {
    Timeline timeline = restartedAfterTenSeconds();
    timeline.droppedOverlapBuffers = 4;
    timeline.segmentRejected = true;
    timeline.beginSegment();
    EXPECT_EQ(timeline.segments, 3);
    EXPECT_FALSE(timeline.segmentPlaced);
    EXPECT_FALSE(timeline.segmentRejected);
    EXPECT_EQ(timeline.droppedOverlapBuffers, 0);
    EXPECT_EQ(timeline.lastEnd, frames(480000));
    EXPECT_EQ(timeline.lastArrival, 100.0);
}

// With nothing written there is no end to compare with, so an unplaced segment is placed without
// the gap test, even at a source rate of 0.
TEST(SystemAudioStreamTimeline, placesARestartedSegmentAfterAFirstBufferThatCameBeforeAnyStamp) {
    Timeline timeline;
    timeline.beginSegment();
    const auto decision = timeline.decide(frames(0), frames(bufferFrames), normalizedRate, 3.0, 0.0);
    EXPECT_EQ(decision, Timeline::Decision(Timeline::Append{}));
    EXPECT_TRUE(timeline.segmentPlaced);
    EXPECT_EQ(timeline.lastEnd, frames(bufferFrames));
}

struct RestartCase {
    const char* name;
    MediaTime presentationTime; // of the restarted stream's first buffer
    double arrival;             // the written buffer arrived at 100 s
    double sourceRate;
    Timeline::Decision expected;
};

class RestartedFirstBuffer : public testing::TestWithParam<RestartCase> {};

TEST_P(RestartedFirstBuffer, decidesByThePresentationAndArrivalGaps) {
    const RestartCase& c = GetParam();
    Timeline timeline = restartedAfterTenSeconds();
    const auto decision = timeline.decide(c.presentationTime, frames(bufferFrames), normalizedRate, c.arrival,
                                          c.sourceRate);
    if (isReject(c.expected)) {
        // rfind with position 0 tests for a prefix only. The gap figures differ per case, so the
        // message is not compared in full and the expected Reject can stay empty.
        EXPECT_EQ(rejectText(decision).rfind("timestamps do not line up (pts gap ", 0), 0u) << rejectText(decision);
        EXPECT_TRUE(timeline.segmentRejected);
        EXPECT_FALSE(timeline.segmentPlaced);
        // A refused buffer must not move the reference, or a later segment would be measured
        // against audio that was never written.
        EXPECT_EQ(timeline.lastEnd, frames(480000));
        EXPECT_EQ(timeline.lastArrival, 100.0);
    } else {
        EXPECT_EQ(decision, c.expected);
        EXPECT_TRUE(timeline.segmentPlaced);
        EXPECT_EQ(timeline.lastEnd, c.presentationTime + frames(bufferFrames));
        EXPECT_EQ(timeline.lastArrival, c.arrival);
    }
}

const Timeline::Decision rejected = Timeline::Reject{};

// The stamp gap is the stamp minus the written end, and the arrival gap is the time since the last
// arrival minus the buffer's length. A case is placed when the two roughly agree: 3.2 s of stamps
// against 3.0 s of arrival passes, 10 s against 5 s does not. Agreement is not enough by itself,
// since 200 s on both sides is still rejected for its size.
INSTANTIATE_TEST_SUITE_P(
    SystemAudioStreamTimeline, RestartedFirstBuffer,
    testing::Values(
        RestartCase{"atTheEndOneBufferLater", frames(480000), 100.0 + bufferSeconds(), rate48k, Timeline::Append{}},
        RestartCase{"afterAThreePointTwoSecondGap", frames(480000 + 153600), 100.0 + bufferSeconds() + 3.0, rate48k,
                    Timeline::Append{Timeline::Pad{frames(480000), 153600, 51200, 3.2}}},
        // Half a frame at 48 kHz, stamped on a finer clock.
        RestartCase{"lessThanOneFrameLater", MediaTime::make(960000 + 1, 96000), 100.0 + bufferSeconds(), rate48k,
                    Timeline::Append{}},
        // A fractional rate rounds to the nearest frame rate: 44100.5 → 44101.
        RestartCase{"atARoundedFractionalRate", MediaTime::make(10 * 44101 + 44101, 44101), 101.0 + bufferSeconds(),
                    44100.5, Timeline::Append{Timeline::Pad{frames(480000), 44101, 16000, 1.0}}},
        RestartCase{"whoseClockBeganAgain", frames(0), 100.0 + bufferSeconds(), rate48k, rejected},
        RestartCase{"twoHundredSecondsLater", frames(480000 + 200 * 48000), 300.0 + bufferSeconds(), rate48k,
                    rejected},
        RestartCase{"tenSecondsOfStampsInFiveOfTime", frames(480000 + 10 * 48000), 105.0 + bufferSeconds(),
                    rate48k, rejected},
        RestartCase{"withoutASourceRate", frames(480000), 100.0 + bufferSeconds(), 0.0, rejected},
        RestartCase{"withoutANumericStamp", MediaTime::invalidTime(), 100.0 + bufferSeconds(), rate48k, rejected},
        RestartCase{"withAnArrivalThatIsNotFinite", frames(480000), std::nan(""), rate48k, rejected}),
    [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// The stamp gap is 0 − 10 = −10 s. The arrival gap is exactly 0.5 s because the buffer's own
// length is taken off first.
TEST(SystemAudioStreamTimeline, rejectTextCarriesBothGaps) {
    Timeline timeline = restartedAfterTenSeconds();
    const auto decision = timeline.decide(frames(0), frames(bufferFrames), normalizedRate,
                                          100.0 + bufferSeconds() + 0.5, rate48k);
    EXPECT_EQ(rejectText(decision), "timestamps do not line up (pts gap -10.000000 s, arrival gap 0.500 s)");
}

// The reason is reported once, by the buffer that fails. Later ones get a plain Drop and leave the
// whole state unchanged, as the comparison with the copy shows, so the next segment can still line
// up with the 10 s end.
TEST(SystemAudioStreamTimeline, aRejectedSegmentDropsEveryBufferUntilTheNextSegment) {
    Timeline timeline = restartedAfterTenSeconds();
    ASSERT_TRUE(isReject(timeline.decide(frames(0), frames(bufferFrames), normalizedRate, 100.1, rate48k)));
    const Timeline before = timeline;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(timeline.decide(frames(i * bufferFrames), frames(bufferFrames), normalizedRate, 100.1 + i, rate48k),
                  Timeline::Decision(Timeline::Drop{}));
    }
    EXPECT_EQ(timeline, before);

    timeline.beginSegment();
    EXPECT_FALSE(timeline.segmentRejected);
    EXPECT_EQ(timeline.decide(frames(480000), frames(bufferFrames), normalizedRate, 100.0 + bufferSeconds(), rate48k),
              Timeline::Decision(Timeline::Append{}));
}

// The stamp and arrival here would line up, so the drop comes from rejectSegment() alone.
TEST(SystemAudioStreamTimeline, aSegmentTheCaptureRefusedDropsItsBuffers) {
    Timeline timeline = restartedAfterTenSeconds();
    timeline.rejectSegment();
    EXPECT_EQ(timeline.decide(frames(480000), frames(bufferFrames), normalizedRate, 100.1, rate48k),
              Timeline::Decision(Timeline::Drop{}));
}

TEST(SystemAudioStreamTimeline, dropsOverlappingFirstBuffersAndPlacesTheFirstThatNoLongerOverlaps) {
    Timeline timeline = restartedAfterTenSeconds();
    // 0.1 s before the written end: dropped, and the next buffer is tested again.
    std::int64_t start = 480000 - 4800;
    double arrival = 100.0 + bufferSeconds() - 0.1;
    // Starts run 475200, 476224, 477248, 478272 and 479296. The fifth buffer reaches 320 frames
    // past the written end but still starts before it, so it is dropped whole instead of being
    // trimmed.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(timeline.decide(frames(start), frames(bufferFrames), normalizedRate, arrival, rate48k),
                  Timeline::Decision(Timeline::Drop{}));
        EXPECT_EQ(timeline.droppedOverlapBuffers, i);
        EXPECT_FALSE(timeline.segmentPlaced);
        EXPECT_EQ(timeline.lastEnd, frames(480000));
        EXPECT_EQ(timeline.lastArrival, 100.0);
        start += bufferFrames;
        arrival += bufferSeconds();
    }
    // 5 × 1024 frames on from 4800 before the end: 320 frames past it.
    const auto placed = timeline.decide(frames(start), frames(bufferFrames), normalizedRate, arrival, rate48k);
    // 320 frames at 48 kHz are 106.67 samples at 16 kHz, and the pad takes the truncated 106.
    EXPECT_EQ(placed, Timeline::Decision(Timeline::Append{Timeline::Pad{frames(480000), 320, 106, 320.0 / 48000}}));
    EXPECT_TRUE(timeline.segmentPlaced);
    EXPECT_EQ(timeline.droppedOverlapBuffers, 0);
}

TEST(SystemAudioStreamTimeline, rejectsARestartedStreamThatKeepsOverlapping) {
    Timeline timeline = restartedAfterTenSeconds();
    const MediaTime early = frames(480000 - 4800);
    // The loop uses up one buffer less than the limit; the call after it is the one that turns
    // dropping into rejection.
    for (int i = 1; i < Timeline::overlapRejectLimit; ++i) {
        ASSERT_EQ(timeline.decide(early, frames(bufferFrames), normalizedRate, 100.0, rate48k),
                  Timeline::Decision(Timeline::Drop{}))
            << "buffer " << i;
    }
    const auto last = timeline.decide(early, frames(bufferFrames), normalizedRate, 100.0, rate48k);
    EXPECT_EQ(rejectText(last), "restarted stream keeps overlapping the written track");
    EXPECT_TRUE(timeline.segmentRejected);
    EXPECT_EQ(timeline.decide(frames(480000), frames(bufferFrames), normalizedRate, 100.0, rate48k),
              Timeline::Decision(Timeline::Drop{}));
}

TEST(SystemAudioStreamTimeline, aPlacedSegmentAppendsABufferWithoutStampAndKeepsTheEnd) {
    Timeline timeline = restartedAfterTenSeconds();
    // Set by hand to reach the path of an already placed segment, where buffers are appended
    // without the gap test.
    timeline.segmentPlaced = true;
    EXPECT_EQ(timeline.decide(MediaTime::invalidTime(), frames(bufferFrames), normalizedRate, 101.0, rate48k),
              Timeline::Decision(Timeline::Append{}));
    // Without a numeric stamp no new end can be computed, so the old one stands while the arrival
    // still advances.
    EXPECT_EQ(timeline.lastEnd, frames(480000));
    EXPECT_EQ(timeline.lastArrival, 101.0);
}

// This buffer ends at frame 1024, far before 480000. The written end never moves back, otherwise a
// following restart would be measured from too early a point.
TEST(SystemAudioStreamTimeline, aPlacedSegmentKeepsTheLaterEnd) {
    Timeline timeline = restartedAfterTenSeconds();
    timeline.segmentPlaced = true;
    EXPECT_EQ(timeline.decide(frames(0), frames(bufferFrames), normalizedRate, 101.0, rate48k),
              Timeline::Decision(Timeline::Append{}));
    EXPECT_EQ(timeline.lastEnd, frames(480000));
    EXPECT_EQ(timeline.lastArrival, 101.0);
}

// With no usable duration the end falls back to the buffer's start stamp, which gives a later
// restart something to be measured from.
TEST(SystemAudioStreamTimeline, aFirstBufferWithoutDurationStillMarksWhereTheTrackBegins) {
    Timeline timeline;
    EXPECT_EQ(timeline.decide(frames(2400), MediaTime::invalidTime(), normalizedRate, 1.0, rate48k),
              Timeline::Decision(Timeline::Append{}));
    EXPECT_EQ(timeline.lastEnd, frames(2400));
}

// A fake system-audio layer over two hours, run as fast as it computes: the
// card's clock runs off by `ppm`, and the layer steers each slice onto the
// monotonic clock so that the frames written so far always match the
// monotonic time passed. The stream then stops and a restarted one comes up
// 1.5 s later with stamps carrying on from the monotonic clock.
class AcceleratedDriftingStream : public testing::TestWithParam<double> {};

TEST_P(AcceleratedDriftingStream, staysOnTheMonotonicClockAndARestartAtTwoHoursLinesUp) {
    const double ppm = GetParam();
    const double startUptime = 500.0;
    const double span = 2.0 * 3600.0;
    // Slices of 1024 card frames arrive every 1024 / (48000 × (1 + ppm)) s.
    const double sliceSeconds = double(bufferFrames) / (rate48k * (1.0 + ppm * 1e-6));

    Timeline timeline;
    std::int64_t written = 0;
    double uptime = startUptime;
    while (uptime - startUptime < span) {
        uptime += sliceSeconds;
        const auto target = static_cast<std::int64_t>(std::llround((uptime - startUptime) * rate48k));
        // Taking the difference from the running total keeps rounding errors from adding up. At
        // +300 ppm a slice comes to 1023 or 1024 frames, at −300 ppm to 1024 or 1025.
        const std::int64_t steered = target - written;
        const auto decision = timeline.decide(frames(written), frames(steered), normalizedRate, uptime, rate48k);
        ASSERT_EQ(decision, Timeline::Decision(Timeline::Append{}));
        written += steered;
    }
    ASSERT_TRUE(timeline.lastEnd.has_value());
    EXPECT_NEAR(timeline.lastEnd->seconds(), uptime - startUptime, 0.05);
    // Left unsteered the card's frames would be 2.16 s off by now, more than
    // a restart may differ from the time that passed.
    EXPECT_GT(std::abs(ppm) * 1e-6 * span, 2.0);

    timeline.beginSegment();
    const double gap = 1.5;
    // The first restarted slice begins after the gap and arrives one slice later, so stamp gap and
    // arrival gap both come to about 1.5 s.
    const double restartArrival = uptime + gap + sliceSeconds;
    const auto restartStart = static_cast<std::int64_t>(std::llround((uptime + gap - startUptime) * rate48k));
    const auto decision = timeline.decide(frames(restartStart), frames(bufferFrames), normalizedRate, restartArrival,
                                          rate48k);
    ASSERT_TRUE(std::holds_alternative<Timeline::Append>(decision)) << rejectText(decision);
    const auto& pad = std::get<Timeline::Append>(decision).pad;
    ASSERT_TRUE(pad.has_value());
    EXPECT_EQ(pad->start, frames(written));
    EXPECT_NEAR(pad->seconds, gap, 0.05);
    // Integer division matches the truncation of the pad: about 72000 source frames give about
    // 24000 samples.
    EXPECT_EQ(pad->normalizedSamples, pad->sourceFrames / 3);
    EXPECT_NEAR(timeline.lastEnd->seconds(), restartArrival - startUptime + bufferSeconds() - sliceSeconds, 0.05);
}

// Test names may not hold a minus sign or a dot, so the sign of the drift is spelled out as a
// word.
INSTANTIATE_TEST_SUITE_P(SystemAudioStreamTimeline, AcceleratedDriftingStream, testing::Values(300.0, -300.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return std::string(info.param > 0 ? "fast" : "slow") + "Card";
                         });

// Without steering the restarted stream's stamps are off by the drift the
// card's clock gathered, and the restart is refused.
TEST(SystemAudioStreamTimeline, anUnsteeredTwoHourDriftDoesNotLineUp) {
    Timeline timeline;
    const double span = 7200.0;
    // One buffer two hours long stands in for the whole written stream, ending at 7200 s and
    // arriving at uptime 7200 s.
    ASSERT_EQ(timeline.decide(frames(0), frames(std::int64_t(span * rate48k)), normalizedRate, span, rate48k),
              Timeline::Decision(Timeline::Append{}));
    timeline.beginSegment();
    // The card ran 300 ppm fast: its stamps say 2.16 s more than passed.
    const double drift = 300e-6 * span;
    const auto restartStart = static_cast<std::int64_t>(std::llround((span + 1.0 + drift) * rate48k));
    const auto decision = timeline.decide(frames(restartStart), frames(bufferFrames), normalizedRate,
                                          span + 1.0 + bufferSeconds(), rate48k);
    // The stamps claim a gap of 3.16 s while 1.0 s passed by arrival. Together with the accepted
    // 0.2 s difference above, this puts the tolerance somewhere between 0.2 s and 2.16 s.
    EXPECT_TRUE(isReject(decision)) << "drift " << drift;
}
