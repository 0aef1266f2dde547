// The microphone stream's delivery path without a sound server: stamped
// slices of fake sound cards in, fixed-size stamped buffers out.

#include "platform/meetingmic/MeetingMicrophoneDelivery.h"

#include "platform/systemaudio/SystemAudioClockSteering.h"

#include "fakes/platform/FakeSoundCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// What came out of the delivery: each buffer's place, time and sound.
struct MicDeliveryRecord {
    std::int64_t frameCount = 0;
    std::optional<std::int64_t> sampleTime;
    std::optional<double> hostTime;
    float peak = 0;
    bool channelsKept = true;
};

struct MicDeliveryLog {
    std::vector<MicDeliveryRecord> buffers;
    std::vector<float> firstChannel;
    bool keepSamples = false;
    bool wellFormed = true;
    // Interleaved values of each channel, when the test fed one constant per
    // channel.
    std::vector<float> channelValues;

    MeetingMicrophoneDelivery::BufferSink sink() {
        return [this](const MeetingMicrophoneTapBuffer& buffer) {
            const int channels = buffer.format.channels;
            wellFormed = wellFormed && channels > 0
                         && std::int64_t(buffer.samples.size()) == buffer.frameCount * channels;
            MicDeliveryRecord record {buffer.frameCount, buffer.sampleTime, buffer.hostTime, 0, true};
            for (std::size_t i = 0; i < buffer.samples.size(); ++i) {
                record.peak = std::max(record.peak, std::abs(buffer.samples[i]));
                if (!channelValues.empty() && !buffers.empty()
                    && std::abs(buffer.samples[i] - channelValues[i % std::size_t(channels)]) > 0.01f)
                    record.channelsKept = false;
                if (keepSamples && i % std::size_t(channels) == 0)
                    firstChannel.push_back(buffer.samples[i]);
            }
            buffers.push_back(record);
        };
    }

    // The monotonic second where the last buffer ends.
    double end(int rate) const {
        const MicDeliveryRecord& last = buffers.back();
        return *last.hostTime + double(last.frameCount) / rate;
    }
};

// Buffers follow one another: each starts where the one before ended, in
// stream frames and on the clock.
void expectMicBuffersJoin(const std::vector<MicDeliveryRecord>& buffers, int rate) {
    ASSERT_FALSE(buffers.empty());
    ASSERT_EQ(buffers.front().sampleTime, 0);
    for (std::size_t i = 1; i < buffers.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(buffers[i].sampleTime && buffers[i].hostTime);
        ASSERT_EQ(*buffers[i].sampleTime, *buffers[i - 1].sampleTime + buffers[i - 1].frameCount);
        ASSERT_NEAR(*buffers[i].hostTime, *buffers[i - 1].hostTime + double(buffers[i - 1].frameCount) / rate, 1e-6);
    }
}

// The card's next slice: `slice` frames, or fewer so that it ends on the
// monotonic second `end` (0 once it is there).
int micSliceTowards(const FakeSoundCard& card, double ppm, double end, int slice) {
    const double left = (end - card.trueTime()) * card.rate() * (1 + ppm / 1e6);
    return int(std::clamp<double>(std::llround(left), 0, slice));
}

// Two hours of two cards at +300 and −300 ppm (4.3 s apart uncorrected):
// the microphone's card through this path in 4096-frame buffers, the other
// through the system audio's steering as its monitor stream uses it (its
// output begins at the stream's start). Both lengths stay within 0.05 s of
// the monotonic span and of each other. The cards run at 1 kHz in quarter-
// second slices, which makes two hours quick: the steering counts time, not
// samples.
TEST(MeetingMicrophoneDelivery, twoDriftingCardsStayOnTheMonotonicClockAndTogetherForTwoHours) {
    constexpr int kRate = 1'000;
    constexpr int kSlice = 250;
    constexpr double kSeconds = 2 * 3600;
    constexpr double kFastPpm = 300;
    constexpr double kSlowPpm = -300;
    const double start = 7321.125;
    const double end = start + kSeconds;
    FakeSoundCard micCard(kRate, 1, kFastPpm, start);
    FakeSoundCard systemCard(kRate, 1, kSlowPpm, start);
    MeetingMicrophoneDelivery mic({double(kRate), 1}, 4096);
    SystemAudioClockSteering system(kRate, 1);
    system.startAt(start);
    std::int64_t systemFrames = 0;
    const SystemAudioClockSteering::RunSink systemSink = [&](const SystemAudioClockSteering::Run& run) {
        systemFrames += run.frames;
    };
    MicDeliveryLog log;
    const auto micSink = log.sink();
    // A constant slice: the cards' sine costs more than the steering.
    const std::vector<float> sound(kSlice, 0.25f);
    double worstMic = 0;
    double worstSystem = 0;
    for (;;) {
        const int micFrames = micSliceTowards(micCard, kFastPpm, end, kSlice);
        const int systemSliceFrames = micSliceTowards(systemCard, kSlowPpm, end, kSlice);
        if (micFrames == 0 && systemSliceFrames == 0)
            break;
        if (micFrames > 0) {
            mic.push(sound.data(), micFrames, micCard.stamp(), micSink);
            micCard.advance(micFrames);
        }
        if (systemSliceFrames > 0) {
            system.push(sound.data(), systemSliceFrames, systemCard.stamp(), systemSink);
            systemCard.advance(systemSliceFrames);
        }
        if (micCard.trueTime() > start + 10 && !log.buffers.empty()) {
            const double micPosition = log.end(kRate) + double(mic.heldFrames()) / kRate;
            worstMic = std::max(worstMic, std::abs(micPosition - micCard.trueTime()));
            worstSystem = std::max(worstSystem, std::abs(double(system.nextFrame()) / kRate - systemCard.trueTime()));
        }
    }
    ASSERT_NEAR(micCard.trueTime(), end, 0.002);
    ASSERT_NEAR(systemCard.trueTime(), end, 0.002);
    EXPECT_GT(double(micCard.played() - systemCard.played()) / kRate, 4.3) << "the fake cards drift as real ones do";
    expectMicBuffersJoin(log.buffers, kRate);
    EXPECT_TRUE(log.wellFormed);
    EXPECT_NEAR(*log.buffers.front().hostTime, start, 0.01);
    const double micLength = log.end(kRate) + double(mic.heldFrames()) / kRate - *log.buffers.front().hostTime;
    const double systemLength = double(systemFrames) / kRate;
    EXPECT_NEAR(micLength, kSeconds, 0.05);
    EXPECT_NEAR(systemLength, kSeconds, 0.05);
    EXPECT_NEAR(micLength, systemLength, 0.05);
    EXPECT_LT(worstMic, 0.05);
    EXPECT_LT(worstSystem, 0.05);
}

struct MicSliceCase {
    const char* name;
    int rate;
    int channels;
    int sliceFrames;
};

void PrintTo(const MicSliceCase& c, std::ostream* out) { *out << c.name; }

class MeetingMicrophoneDeliverySlices : public ::testing::TestWithParam<MicSliceCase> {};

// Whatever the slices' size, the buffers have exactly the tap's size, begin
// at stream frame 0 at the first slice's time, follow one another, and keep
// each channel's sound in its place.
TEST_P(MeetingMicrophoneDeliverySlices, buffersHaveTheTapSizeAndFollowTheFirstSlicesTime) {
    const MicSliceCase& c = GetParam();
    MeetingMicrophoneDelivery delivery({double(c.rate), c.channels}, 4096);
    MicDeliveryLog log;
    for (int channel = 0; channel < c.channels; ++channel)
        log.channelValues.push_back(channel == 0 ? 0.25f : -0.5f);
    const auto sink = log.sink();
    std::vector<float> slice(std::size_t(c.sliceFrames) * std::size_t(c.channels));
    for (std::size_t i = 0; i < slice.size(); ++i)
        slice[i] = log.channelValues[i % std::size_t(c.channels)];
    FakeSoundCard card(c.rate, c.channels, 0, 812.5);
    const double firstStamp = card.stamp();
    delivery.push(slice.data(), c.sliceFrames, firstStamp, sink);
    card.advance(c.sliceFrames);
    while (card.trueTime() < 812.5 + 3) {
        delivery.push(slice.data(), c.sliceFrames, card.stamp(), sink);
        card.advance(c.sliceFrames);
    }
    ASSERT_GE(log.buffers.size(), 2u);
    expectMicBuffersJoin(log.buffers, c.rate);
    for (const MicDeliveryRecord& buffer : log.buffers)
        EXPECT_EQ(buffer.frameCount, 4096);
    EXPECT_TRUE(log.wellFormed);
    EXPECT_NEAR(*log.buffers.front().hostTime, firstStamp, 1.0 / c.rate);
    // All but the first buffer, where the resampler's filter starts up.
    for (std::size_t i = 1; i < log.buffers.size(); ++i)
        EXPECT_TRUE(log.buffers[i].channelsKept) << i;
    EXPECT_EQ(delivery.deliveredFrames(), std::int64_t(log.buffers.size()) * 4096);
    EXPECT_LT(delivery.heldFrames(), 4096);
}

INSTANTIATE_TEST_SUITE_P(Formats, MeetingMicrophoneDeliverySlices,
                         ::testing::Values(MicSliceCase {"stereo44100In441", 44'100, 2, 441},
                                           MicSliceCase {"mono16000In160", 16'000, 1, 160},
                                           MicSliceCase {"mono16000InBurstsOf10000", 16'000, 1, 10'000},
                                           MicSliceCase {"stereo48000InOddSlices", 48'000, 2, 1'237}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stretch without slices inside a running stream becomes silence of its
// length once the next slice shows it; the buffers go on without a break in
// their numbering and the stream stays on the clock.
TEST(MeetingMicrophoneDelivery, aHoleInTheSlicesComesOutAsSilenceWhenTheyResume) {
    constexpr int kRate = 16'000;
    FakeSoundCard card(kRate, 1, 0, 50);
    MeetingMicrophoneDelivery delivery({double(kRate), 1}, 4096);
    MicDeliveryLog log;
    log.keepSamples = true;
    const auto sink = log.sink();
    const auto play = [&](double seconds) {
        const double until = card.trueTime() + seconds;
        while (card.trueTime() < until) {
            delivery.push(card.slice(160).data(), 160, card.stamp(), sink);
            card.advance(160);
        }
    };
    play(2);
    const std::size_t before = log.buffers.size();
    card.pause(1.5);
    EXPECT_EQ(log.buffers.size(), before) << "nothing comes while no slice arrives";
    play(2);
    expectMicBuffersJoin(log.buffers, kRate);
    const double position = log.end(kRate) + double(delivery.heldFrames()) / kRate;
    EXPECT_NEAR(position, card.trueTime(), 0.05);
    // The longest run of silence is the hole.
    std::int64_t longest = 0;
    std::int64_t run = 0;
    for (float value : log.firstChannel) {
        run = value == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_NEAR(double(longest) / kRate, 1.5, 0.05);
}

// A new tap size takes effect from the next buffer, with the frames already
// held; the numbering goes on.
TEST(MeetingMicrophoneDelivery, aNewTapSizeCutsTheNextBuffers) {
    constexpr int kRate = 16'000;
    FakeSoundCard card(kRate, 1, 0, 10);
    MeetingMicrophoneDelivery delivery({double(kRate), 1}, 4096);
    MicDeliveryLog log;
    const auto sink = log.sink();
    while (log.buffers.size() < 2) {
        delivery.push(card.slice(480).data(), 480, card.stamp(), sink);
        card.advance(480);
    }
    delivery.setBufferFrames(1000);
    while (log.buffers.size() < 8) {
        delivery.push(card.slice(480).data(), 480, card.stamp(), sink);
        card.advance(480);
    }
    expectMicBuffersJoin(log.buffers, kRate);
    EXPECT_EQ(log.buffers[1].frameCount, 4096);
    for (std::size_t i = 2; i < log.buffers.size(); ++i)
        EXPECT_EQ(log.buffers[i].frameCount, 1000) << i;
    EXPECT_THROW(delivery.setBufferFrames(0), MeetingMicrophoneStreamError);
    EXPECT_EQ(delivery.bufferFrames(), 1000);
}

// Only a format the steering can take, and a positive tap size, make a path.
TEST(MeetingMicrophoneDelivery, anUnusableFormatOrSizeIsRefused) {
    struct Case {
        double rate;
        int channels;
        std::int64_t bufferFrames;
        bool usable;
    };
    const Case cases[] = {
        {48'000, 2, 4096, true}, {16'000, 1, 1, true},  {0, 1, 4096, false},
        {16'000, 0, 4096, false}, {44'100.5, 2, 4096, false}, {-8'000, 1, 4096, false},
        {16'000, 1, 0, false},   {16'000, 1, -4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.bufferFrames);
        if (c.usable) {
            EXPECT_NO_THROW(MeetingMicrophoneDelivery({c.rate, c.channels}, c.bufferFrames));
        } else {
            try {
                MeetingMicrophoneDelivery delivery({c.rate, c.channels}, c.bufferFrames);
                ADD_FAILURE() << "made a path";
            } catch (const MeetingMicrophoneStreamError& error) {
                EXPECT_NE(error.status(), 0);
            }
        }
    }
}

} // namespace
