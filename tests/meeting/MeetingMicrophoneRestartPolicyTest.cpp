/*
 * Checks the restart policy's arithmetic and decisions as plain functions of their arguments, with
 * no clock or device. Tables of inputs and expected results run through a loop, and the streamed
 * input names the row that failed. Limits are probed on both sides: the shortest and longest
 * padded gap, the last allowed episode and the rate tolerance of an in-place restart.
 */
#include "meeting/capture/MeetingMicrophoneRestartPolicy.h"

#include <gtest/gtest.h>

#include <limits>

namespace Policy = MeetingMicrophoneRestartPolicy;
using std::chrono::milliseconds;

namespace {

TEST(MeetingMicrophoneRestartPolicy, PadsGapsByTheRule) {
    struct Case {
        double gap;
        qint64 frames;
        bool truncated;
    };
    // Frames count at 16 kHz, so 2.5 s gives 40000. A gap of 0.00999 s would round to 160 frames;
    // its zero shows that the 10 ms floor is tested on the gap, not on the rounded count. Exactly
    // 1800 s is not yet truncated, and infinity gives no pad instead of the capped one.
    const Case cases[] = {
        {-1, 0, false},
        {0, 0, false},
        {0.005, 0, false},
        {0.00999, 0, false},
        {0.01, 160, false},
        {2.5, 40000, false},
        // 0.5 frame rounds away from zero.
        {1.0 + 1.5 / 16000, 16002, false},
        {1800, 28'800'000, false},
        {1800.01, 28'800'000, true},
        {3600, 28'800'000, true},
        {std::numeric_limits<double>::infinity(), 0, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, false},
    };
    for (const Case& c : cases) {
        const Policy::SilencePad pad = Policy::silencePad(c.gap);
        EXPECT_EQ(pad.frames, c.frames) << c.gap;
        EXPECT_EQ(pad.truncated, c.truncated) << c.gap;
    }
    EXPECT_DOUBLE_EQ(Policy::silencePad(3600).seconds(), 1800.0);
    EXPECT_DOUBLE_EQ(Policy::silencePad(2.5).seconds(), 2.5);
}

TEST(MeetingMicrophoneRestartPolicy, AllowsThirtyEpisodesAndRefusesTheNext) {
    // Counting starts at zero, so 0 to 29 are the thirty allowed values.
    EXPECT_TRUE(Policy::episodeAllowed(0));
    EXPECT_TRUE(Policy::episodeAllowed(29));
    EXPECT_FALSE(Policy::episodeAllowed(30));
    EXPECT_FALSE(Policy::episodeAllowed(31));
    EXPECT_EQ(Policy::kAttemptsPerEpisode, 5);
}

TEST(MeetingMicrophoneRestartPolicy, BacksOffDoublingUpToTheBuiltInAttempt) {
    // The delay starts at 600 ms and doubles per further failure: six give 600 * 32 = 19200 ms.
    // Nine would give 153600 ms but stay at that ceiling.
    const std::pair<int, milliseconds> cases[] = {
        {0, milliseconds{0}},    {1, milliseconds{600}},   {2, milliseconds{1200}},
        {3, milliseconds{2400}}, {6, milliseconds{19200}}, {9, milliseconds{19200}},
    };
    for (const auto& [failed, delay] : cases)
        EXPECT_EQ(Policy::backoffAfterFailedRebuilds(failed), delay) << failed;
    EXPECT_EQ(Policy::backoffAfterFailedRebuilds(Policy::kRebuildAttemptsBeforeBuiltIn), milliseconds{2400});
}

TEST(MeetingMicrophoneRestartPolicy, RestartsInPlaceOnlyForAnUnchangedFormatOnTheSameDevice) {
    using Reason = MeetingMicrophoneRestartReason;
    struct Case {
        Reason reason;
        bool sameDevice;
        double rate;
        qint64 channels;
        bool allowed;
    };
    // Rates less than 1 Hz away from 48000 count as unchanged, a full 1 Hz does not. In the last
    // three rows device and format match, so the reason alone refuses.
    const Case cases[] = {
        {Reason::configurationChange, true, 48000, 1, true},
        {Reason::configurationChange, true, 48000.9, 1, true},
        {Reason::configurationChange, true, 47999.1, 1, true},
        {Reason::configurationChange, true, 48001, 1, false},
        {Reason::configurationChange, true, 44100, 1, false},
        {Reason::configurationChange, true, 48000, 2, false},
        {Reason::configurationChange, false, 48000, 1, false},
        {Reason::deviceDied, true, 48000, 1, false},
        {Reason::stalled, true, 48000, 1, false},
        {Reason::defaultInputChanged, true, 48000, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Policy::inPlaceRestartAllowed(c.reason, c.sameDevice, 48000, 1, c.rate, c.channels), c.allowed)
            << rawText(c.reason).toStdString() << ' ' << c.sameDevice << ' ' << c.rate << ' ' << c.channels;
    }
}

} // namespace
