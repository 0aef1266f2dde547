// The other applications' streams summed on the monotonic frame count, and
// given out as the stream's clock asks for its frames.

#include "platform/systemaudio/SystemAudioStreamMix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// `frames` stereo frames whose left value is `value` and right `-value`.
std::vector<float> frames(std::int64_t count, float value) {
    std::vector<float> out;
    for (std::int64_t i = 0; i < count; ++i) {
        out.push_back(value);
        out.push_back(-value);
    }
    return out;
}

std::vector<float> take(SystemAudioStreamMix& mix, std::int64_t first, std::int64_t count) {
    std::vector<float> out(std::size_t(count) * 2, 99.0f);
    mix.take(first, count, out.data());
    return out;
}

// The left channel of every frame.
std::vector<float> left(const std::vector<float>& interleaved) {
    std::vector<float> out;
    for (std::size_t i = 0; i < interleaved.size(); i += 2)
        out.push_back(interleaved[i]);
    return out;
}

} // namespace

TEST(SystemAudioStreamMix, streamsPlayingAtOnceAreSummedFrameByFrameAndSilenceFillsTheRest) {
    SystemAudioStreamMix mix(2, 100);
    mix.startAt(1000);
    mix.add(1002, frames(4, 0.25f));
    mix.add(1004, frames(4, 0.5f));
    const std::vector<float> out = take(mix, 1000, 10);
    EXPECT_EQ(left(out), (std::vector<float> {0, 0, 0.25f, 0.25f, 0.75f, 0.75f, 0.5f, 0.5f, 0, 0}));
    EXPECT_EQ(out[9], -0.75f) << "the channels are kept apart";
    EXPECT_EQ(mix.nextFrame(), 1010);
    // What was given out is gone: the same frames again are silence.
    EXPECT_EQ(left(take(mix, 1010, 2)), (std::vector<float> {0, 0}));
}

// A stream's frames for time already given out, or further ahead than the
// mix keeps, are lost; the rest of the run is kept.
TEST(SystemAudioStreamMix, framesForTimeGivenOutOrBeyondWhatIsKeptAreLost) {
    SystemAudioStreamMix mix(2, 8);
    mix.startAt(0);
    take(mix, 0, 4);
    mix.add(2, frames(4, 1.0f));
    mix.add(10, frames(4, 0.5f));
    EXPECT_EQ(left(take(mix, 4, 8)), (std::vector<float> {1, 1, 0, 0, 0, 0, 0.5f, 0.5f}));
}

// The clock skips ahead (a gap the stream gives out as silence it took from
// elsewhere): what was kept for the skipped frames is let go, not given out
// later in place of others.
TEST(SystemAudioStreamMix, framesKeptForTimeTheClockSkippedAreLetGo) {
    SystemAudioStreamMix mix(2, 8);
    mix.startAt(0);
    mix.add(0, frames(6, 1.0f));
    EXPECT_EQ(left(take(mix, 4, 4)), (std::vector<float> {1, 1, 0, 0}));
    // The slots of frames 0 to 3 now stand for 8 to 11.
    EXPECT_EQ(left(take(mix, 8, 4)), (std::vector<float> {0, 0, 0, 0}));
}

// Over many times its capacity, the mix gives each frame what was added for
// it and nothing of what an earlier turn of its slots held.
TEST(SystemAudioStreamMix, aLongRunGivesEveryFrameItsOwnSum) {
    SystemAudioStreamMix mix(2, 64);
    mix.startAt(5);
    std::int64_t next = 5;
    for (int round = 0; round < 50; ++round) {
        // Two streams, one a little ahead of the clock.
        std::vector<float> a;
        std::vector<float> b;
        for (std::int64_t frame = next; frame < next + 24; ++frame) {
            a.push_back(float(frame));
            a.push_back(0);
            b.push_back(0.5f);
            b.push_back(0);
        }
        mix.add(next, a);
        mix.add(next, b);
        const std::vector<float> out = left(take(mix, next, 24));
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], float(next + std::int64_t(i)) + 0.5f) << "frame " << next + std::int64_t(i);
        next += 24;
    }
}
