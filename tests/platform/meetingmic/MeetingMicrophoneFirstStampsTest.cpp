// A new meeting microphone stream's first stamps. The age of a slice's
// newest frame from the stream's timing figures, and fresh streams on a
// private PulseAudio daemon whose pipe source holds a short backlog while
// nobody records (as a pipe source does; the source counts what waits in
// its pipe as its latency), with a tone fed at once after each connect.

#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"

#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseRecordConnection.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulsePipeSource.h"
#include "support/SpinUntil.h"

#include <pulse/def.h>
#include <pulse/sample.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct FrameAgeCase {
    const char* name;
    // What the figures said, and how long ago they were taken.
    double sourceLatency;
    double takenAgo;
    // Of the stream's bytes, in seconds of audio: what the server had sent
    // when the figures were taken, what the client has read since, and what
    // is queued now.
    double sentThen;
    double readSince;
    double queuedNow;
    bool indexCorrupt;
    double expectedAge;
};

void PrintTo(const FrameAgeCase& c, std::ostream* os) { *os << c.name; }

class NewestFrameAge : public ::testing::TestWithParam<FrameAgeCase> {};

// 16 kHz mono float: 64 000 bytes a second.
constexpr double kBytesPerSecond = 64'000;
constexpr double kTransport = 0.0002;

TEST_P(NewestFrameAge, countsTheSourcesLatencyOnlyForWhatHasNotReachedTheQueue) {
    const FrameAgeCase& c = GetParam();
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = 16'000;
    spec.channels = 1;
    pa_timing_info timing {};
    // Whole seconds and microseconds, as the figures carry them, so that
    // "now" is exactly `takenAgo` after them.
    const double takenAt = 1'800'000'000.25;
    timing.timestamp.tv_sec = time_t(std::floor(takenAt));
    timing.timestamp.tv_usec = suseconds_t((takenAt - std::floor(takenAt)) * 1e6);
    timing.source_usec = pa_usec_t(std::llround(c.sourceLatency * 1e6));
    timing.transport_usec = pa_usec_t(std::llround(kTransport * 1e6));
    timing.write_index = std::int64_t(std::llround(c.sentThen * kBytesPerSecond));
    timing.read_index = std::int64_t(std::llround((c.sentThen + c.readSince) * kBytesPerSecond));
    timing.write_index_corrupt = c.indexCorrupt;
    const std::size_t queued = std::size_t(std::llround(c.queuedNow * kBytesPerSecond));
    // Now is given: read from the wall clock, the case's own time ran on
    // while it was computed, 7 ms once on two busy cores.
    EXPECT_NEAR(PulseRecordConnection::newestFrameAge(timing, queued, spec, takenAt + c.takenAgo),
                c.expectedAge + kTransport, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, NewestFrameAge,
    ::testing::Values(
        // The figures came while the source's 50 ms backlog still waited in
        // it; by the first read it is all in the queue, and the source has
        // recorded 2 ms more since.
        FrameAgeCase {"backlogAlreadyQueued", 0.05, 0.002, 0.0, 0.0, 0.05, false, 0.002},
        // Only part of the backlog has come over yet.
        FrameAgeCase {"backlogPartlyQueued", 0.05, 0.0, 0.0, 0.0, 0.03, false, 0.02},
        // A source that records in real time sends what time brought: its
        // latency stands.
        FrameAgeCase {"liveSource", 0.02, 0.3, 1.0, 0.29, 0.01, false, 0.02},
        FrameAgeCase {"nothingSentSince", 0.02, 0.3, 1.0, 0.0, 0.0, false, 0.02},
        // Indices that cannot be trusted leave the figures as they are.
        FrameAgeCase {"corruptIndex", 0.05, 0.0, 0.0, 0.0, 0.05, true, 0.05},
        FrameAgeCase {"noSourceLatency", 0.0, 0.0, 0.0, 0.0, 0.05, false, 0.0}),
    [](const ::testing::TestParamInfo<FrameAgeCase>& info) { return std::string(info.param.name); });

// The tap's buffers as the capture sees them: where each starts on the
// monotonic clock, and where in it the tone first sounds.
class FirstStampsLog {
public:
    MeetingMicrophoneStream::Tap tap() {
        return [this](const MeetingMicrophoneTapBuffer& buffer) {
            Seen seen {buffer.hostTime.value_or(NAN), -1};
            const int channels = std::max(1, buffer.format.channels);
            for (std::int64_t i = 0; i < buffer.frameCount; ++i) {
                if (std::abs(buffer.samples[std::size_t(i * channels)]) > 0.05f) {
                    seen.firstSound = i;
                    break;
                }
            }
            std::lock_guard guard(m_lock);
            m_seen.push_back(seen);
        };
    }
    // CLOCK_MONOTONIC seconds of the first buffer, and of the tone's first
    // loud frame; absent before they came.
    std::optional<double> firstBufferAt() {
        std::lock_guard guard(m_lock);
        return m_seen.empty() ? std::nullopt : std::optional<double>(m_seen.front().hostTime);
    }
    std::optional<double> toneAt(int rate) {
        std::lock_guard guard(m_lock);
        for (const Seen& seen : m_seen) {
            if (seen.firstSound >= 0)
                return seen.hostTime + double(seen.firstSound) / rate;
        }
        return std::nullopt;
    }

private:
    struct Seen {
        double hostTime = NAN;
        std::int64_t firstSound = -1;
    };
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

class MeetingMicrophoneFirstStampsOnDaemon : public ::testing::Test {
protected:
    MeetingMicrophoneFirstStampsOnDaemon() {
        daemon.loadModule(u"module-null-sink"_s, {u"sink_name=speakers"_s});
        daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
    }

    AudioDeviceId sourceId(const QString& name) {
        AudioDeviceId id = 0;
        spinUntil([&] {
            for (const AudioDeviceInfo& source : devices.snapshot().sources) {
                if (source.serverName == name)
                    id = source.id;
            }
            return id != 0;
        });
        return id;
    }

    PrivatePulseAudio daemon;
    PulseAudioDevices devices {daemon.server()};
    PulseMeetingMicrophoneStreams streams {devices};
};

// Each round is a stream on a source of its own that has held its backlog
// for a while. The first frame may lie no earlier than that backlog before
// the start, and a tone fed as soon as the stream runs lies at the moment it
// was fed, both within 20 ms (the feeder writes 10 ms blocks on its own
// pace). A stream whose figures counted the backlog twice put both about
// 50 ms early.
TEST_F(MeetingMicrophoneFirstStampsOnDaemon, aNewStreamsFirstStampsAreWhenTheSoundWasFed) {
    constexpr int kRate = 16'000;
    constexpr double kBacklog = 0.05;
    constexpr double kBound = 0.02;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        PulsePipeSource headset(
            daemon, {u"headset%1"_s.arg(round), kRate, 1, 1.0, {u"source_properties=device.bus=usb"_s}, false});
        const AudioDeviceId id = sourceId(headset.name());
        ASSERT_NE(id, 0u);
        const std::int64_t due = headset.framesDue();
        ASSERT_TRUE(spinUntil([&] { return headset.framesDue() >= due + kRate / 4; }));
        FirstStampsLog log;
        const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
        ASSERT_EQ(stream->bind(id), 0);
        stream->installTap(160, log.tap());
        const double startCalled = PulsePipeSource::monotonicNow();
        stream->start();
        headset.startTone();
        ASSERT_TRUE(spinUntil([&] { return log.toneAt(kRate).has_value(); }));
        const std::optional<double> first = log.firstBufferAt();
        ASSERT_TRUE(first.has_value());
        EXPECT_GE(*first, startCalled - kBacklog - kBound);
        ASSERT_TRUE(headset.toneDueAt().has_value());
        EXPECT_NEAR(*log.toneAt(kRate), *headset.toneDueAt(), kBound);
        stream->stop();
    }
}

} // namespace
