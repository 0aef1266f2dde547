// The monitor's frames steered onto CLOCK_MONOTONIC, with a fake card whose
// clock runs fast or slow: slices and stamps in, numbered frames out.

#include "platform/systemaudio/SystemAudioClockSteering.h"
#include "platform/systemaudio/SystemAudioSliceRing.h"

#include "fakes/platform/FakeSoundCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// What came out: runs must join without a hole or overlap.
struct Collected {
    std::int64_t first = -1;
    std::int64_t end = 0;
    std::int64_t frames = 0;
    std::int64_t zeroFrames = 0;
    bool contiguous = true;
    std::vector<float> kept;
    bool keep = false;

    SystemAudioClockSteering::RunSink sink() {
        return [this](const SystemAudioClockSteering::Run& run) {
            if (first < 0)
                first = run.firstFrame;
            else if (run.firstFrame != end)
                contiguous = false;
            end = run.firstFrame + run.frames;
            frames += run.frames;
            for (float value : run.samples)
                zeroFrames += value == 0.0f ? 1 : 0;
            if (keep)
                kept.insert(kept.end(), run.samples.begin(), run.samples.end());
        };
    }
};

struct DriftCase {
    const char* name;
    double ppm;
};

void PrintTo(const DriftCase& drift, std::ostream* out) { *out << drift.name; }

class SystemAudioClockSteeringDrift : public ::testing::TestWithParam<DriftCase> {};

// Two hours at ±300 ppm: 2.16 s uncorrected; steered, the output's length
// stays within 0.05 s of the monotonic span all along. The span runs at
// 8 kHz mono, which makes the two hours quick; the steering counts time, not
// samples.
TEST_P(SystemAudioClockSteeringDrift, twoHoursStayWithinFiftyMillisecondsOfTheMonotonicClock) {
    constexpr int kRate = 8'000;
    constexpr int kSlice = 800;
    constexpr double kSeconds = 2 * 3600;
    const double start = 5000.25;
    FakeSoundCard card(kRate, 1, GetParam().ppm, start);
    SystemAudioClockSteering steering(kRate, 1);
    Collected out;
    const auto sink = out.sink();
    double worst = 0;
    while (card.trueTime() < start + kSeconds) {
        const double stamp = card.stamp();
        steering.push(card.slice(kSlice).data(), kSlice, stamp, sink);
        card.advance(kSlice);
        // Where the output stands against where the card's last frame is on
        // the monotonic clock.
        const double error = double(steering.nextFrame()) / kRate - card.trueTime();
        if (card.trueTime() > start + 10)
            worst = std::max(worst, std::abs(error));
    }
    const double uncorrected = double(card.played()) / kRate - kSeconds;
    EXPECT_GT(std::abs(uncorrected), 2.1) << "the fake card drifts as a real one does";
    EXPECT_LT(worst, 0.05);
    EXPECT_NEAR(double(out.end - out.first) / kRate, card.trueTime() - start, 0.05);
    EXPECT_TRUE(out.contiguous);
}

INSTANTIATE_TEST_SUITE_P(Cards, SystemAudioClockSteeringDrift,
                         ::testing::Values(DriftCase {"fast", 300}, DriftCase {"slow", -300}),
                         [](const auto& info) { return std::string(info.param.name); });

// At the stream's own format the sound passes at its level: the steering
// stretches time, it does not colour the audio.
TEST(SystemAudioClockSteering, theStreamFormatKeepsItsFramesAndLevel) {
    FakeSoundCard card(48'000, 2, 300, 100);
    SystemAudioClockSteering steering(48'000, 2);
    Collected out;
    out.keep = true;
    const auto sink = out.sink();
    for (int i = 0; i < 1000; ++i) {
        steering.push(card.slice(480).data(), 480, card.stamp(), sink);
        card.advance(480);
    }
    EXPECT_TRUE(out.contiguous);
    EXPECT_NEAR(double(out.first) / 48'000, 100, 0.004);
    EXPECT_NEAR(double(out.frames) / 48'000, 10, 0.01);
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t i = 4800; i < out.kept.size(); i += 2) {
        EXPECT_EQ(out.kept[i], out.kept[i + 1]);
        sum += double(out.kept[i]) * out.kept[i];
        ++counted;
    }
    EXPECT_NEAR(std::sqrt(sum / double(counted)), 0.5 / std::sqrt(2.0), 0.01);
}

struct StepCase {
    const char* name;
    // How the stamps jump between two stretches of ten seconds: a pause of
    // the card (positive) or slices for time already given out (negative).
    double jump;
    double wantedSilence;
};

void PrintTo(const StepCase& step, std::ostream* out) { *out << step.name; }

class SystemAudioClockSteeringSteps : public ::testing::TestWithParam<StepCase> {};

// A stretch without data comes out as silence of its length; audio for time
// already given out is dropped; either way the output stays on the clock.
TEST_P(SystemAudioClockSteeringSteps, aJumpOfTheStampsKeepsTheOutputOnTheClock) {
    constexpr int kRate = 8'000;
    FakeSoundCard card(kRate, 1, 0, 10);
    SystemAudioClockSteering steering(kRate, 1);
    Collected out;
    const auto sink = out.sink();
    const auto play = [&](double seconds) {
        for (int i = 0; i < int(seconds * 10); ++i) {
            steering.push(card.slice(800).data(), 800, card.stamp(), sink);
            card.advance(800);
        }
    };
    play(10);
    const std::int64_t zerosBefore = out.zeroFrames;
    card.pause(GetParam().jump);
    play(10);
    EXPECT_TRUE(out.contiguous);
    EXPECT_NEAR(double(steering.nextFrame()) / kRate, card.trueTime(), 0.05);
    EXPECT_NEAR(double(out.zeroFrames - zerosBefore) / kRate, GetParam().wantedSilence, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Jumps, SystemAudioClockSteeringSteps,
                         ::testing::Values(StepCase {"suspendedFiveSeconds", 5.0, 5.0},
                                           StepCase {"switchGapOfAFifth", 0.2, 0.2},
                                           StepCase {"jitterSizedStep", 0.02, 0.0},
                                           StepCase {"overlapOfASecond", -1.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// While no slice comes, time is given out as silence up to the moment asked;
// nothing before the first slice, and nothing for less than a step.
TEST(SystemAudioClockSteering, quietTimeIsFilledWithSilenceOnlyOnceStarted) {
    SystemAudioClockSteering steering(8'000, 1);
    Collected out;
    const auto sink = out.sink();
    steering.fillSilenceUntil(50, sink);
    EXPECT_FALSE(steering.hasStarted());
    EXPECT_EQ(out.frames, 0);
    const std::vector<float> slice(800, 0.25f);
    steering.push(slice.data(), 800, 20.0, sink);
    steering.fillSilenceUntil(20.1 + 0.01, sink);
    EXPECT_NEAR(double(steering.nextFrame()) / 8'000, 20.1, 0.005);
    steering.fillSilenceUntil(23.1, sink);
    EXPECT_NEAR(double(steering.nextFrame()) / 8'000, 23.1, 0.005);
    // Later slices for the time already filled are dropped.
    steering.push(slice.data(), 800, 20.1, sink);
    EXPECT_NEAR(double(steering.nextFrame()) / 8'000, 23.1, 0.005);
    EXPECT_TRUE(out.contiguous);
}

// A stream that starts before its sink sends: the wait is silence, and audio
// recorded before the start is not given out.
TEST(SystemAudioClockSteering, theOutputBeginsAtTheStartWhateverTheSinkSends) {
    SystemAudioClockSteering steering(8'000, 1);
    Collected out;
    const auto sink = out.sink();
    steering.startAt(10.0);
    const std::vector<float> slice(800, 0.25f);
    // Recorded a second before the start.
    steering.push(slice.data(), 800, 9.0, sink);
    EXPECT_EQ(out.frames, 0);
    steering.push(slice.data(), 800, 12.0, sink);
    EXPECT_EQ(out.first, 80'000);
    EXPECT_NEAR(double(out.zeroFrames) / 8'000, 2.0, 0.01);
    EXPECT_NEAR(double(steering.nextFrame()) / 8'000, 12.1, 0.01);
    EXPECT_TRUE(out.contiguous);
}

TEST(SystemAudioSliceRing, slicesComeOutInOrderAcrossTheWrapAndAFullRingDropsWholeSlices) {
    SystemAudioSliceRing ring(2, 10, 4);
    const float a[] = {1, 2, 3, 4, 5, 6};
    const float b[] = {7, 8, 9, 10, 11, 12};
    const float c[] = {13, 14, 15, 16};
    ring.deliver(1, a, 3, 1.5, 1.0);
    SystemAudioSliceRing::Slice slice;
    ASSERT_TRUE(ring.peek(slice));
    EXPECT_EQ(slice.connection, 1u);
    EXPECT_EQ(slice.frames, 3u);
    EXPECT_EQ(slice.arrival, 1.5);
    EXPECT_EQ(slice.firstFrameTime, 1.0);
    float out[6] = {};
    ring.take(slice, out);
    EXPECT_EQ(std::vector<float>(out, out + 6), std::vector<float>(a, a + 6));
    // b wraps around the end of the storage, c fills it, and a slice that
    // finds no room is dropped whole.
    ring.deliver(2, b, 3, 2.5, 2.0);
    ring.deliver(3, c, 2, 3.5, 3.0);
    ring.deliver(4, a, 1, 4.5, 4.0);
    EXPECT_EQ(ring.droppedSliceCount(), 1u);
    ASSERT_TRUE(ring.peek(slice));
    EXPECT_EQ(slice.connection, 2u);
    ring.take(slice, out);
    EXPECT_EQ(std::vector<float>(out, out + 6), std::vector<float>(b, b + 6));
    ASSERT_TRUE(ring.peek(slice));
    EXPECT_EQ(slice.connection, 3u);
    ring.take(slice, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(c, c + 4));
    EXPECT_FALSE(ring.peek(slice));
}

} // namespace
