// The meeting microphone's streams on a private PulseAudio daemon: pipe
// sources fed by the test stand in for microphones (one marked USB by its
// properties), a sine source marked internal for the built-in one, a null
// sink for the default output. The read callback's allocations are counted.

#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"

#include "platform/pulse/PulseAudioDevices.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientThreadAllocations.h"
#include "support/PulsePipeSource.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <pulse/def.h>

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct MicStreamBuffer {
    MeetingMicrophoneStreamFormat format;
    std::int64_t frameCount = 0;
    std::size_t values = 0;
    std::optional<std::int64_t> sampleTime;
    std::optional<double> hostTime;
    // The first frame whose first channel is louder than a whisper; -1 when none.
    std::int64_t firstSound = -1;
    std::thread::id thread;
    bool onClientThread = false;
};

// The capture's side of the seam: buffers and events as they came.
class MicStreamLog {
public:
    MeetingMicrophoneStream::Tap tap() {
        return [this](const MeetingMicrophoneTapBuffer& buffer) { record(buffer); };
    }
    MeetingMicrophoneStream::Observer observer() {
        return [this](MeetingMicrophoneStreamEvent event) {
            std::lock_guard guard(m_lock);
            m_events.push_back(event);
        };
    }
    void record(const MeetingMicrophoneTapBuffer& buffer) {
        MicStreamBuffer seen {buffer.format, buffer.frameCount, buffer.samples.size(), buffer.sampleTime,
                              buffer.hostTime, -1, std::this_thread::get_id(), false};
        const int channels = std::max(1, buffer.format.channels);
        for (std::int64_t i = 0; i < buffer.frameCount && std::size_t(i * channels) < buffer.samples.size(); ++i) {
            if (std::abs(buffer.samples[std::size_t(i * channels)]) > 0.05f) {
                seen.firstSound = i;
                break;
            }
        }
        char name[16] = {};
        ::prctl(PR_GET_NAME, name, 0, 0, 0);
        seen.onClientThread = std::strcmp(name, "murmur-pulse") == 0;
        std::lock_guard guard(m_lock);
        m_buffers.push_back(seen);
        for (std::size_t i = 0; i < buffer.samples.size(); i += std::size_t(channels))
            m_firstChannel.push_back(buffer.samples[i]);
    }
    // The longest run of exact zeros in the first channel, in frames.
    std::int64_t longestSilence() {
        std::lock_guard guard(m_lock);
        std::int64_t longest = 0;
        std::int64_t run = 0;
        for (float value : m_firstChannel) {
            run = value == 0.0f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }
    std::vector<MicStreamBuffer> buffers() {
        std::lock_guard guard(m_lock);
        return m_buffers;
    }
    std::size_t count() {
        std::lock_guard guard(m_lock);
        return m_buffers.size();
    }
    std::vector<MeetingMicrophoneStreamEvent> events() {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    bool sawEvent(MeetingMicrophoneStreamEvent event) {
        const std::vector<MeetingMicrophoneStreamEvent> seen = events();
        return std::find(seen.begin(), seen.end(), event) != seen.end();
    }

private:
    std::mutex m_lock;
    std::vector<MicStreamBuffer> m_buffers;
    std::vector<float> m_firstChannel;
    std::vector<MeetingMicrophoneStreamEvent> m_events;
};

class PulseMeetingMicrophoneStreamsOnDaemon : public ::testing::Test {
protected:
    PulseMeetingMicrophoneStreamsOnDaemon() {
        daemon.loadModule(u"module-null-sink"_s, {u"sink_name=speakers"_s});
        daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
        daemon.loadModule(u"module-sine-source"_s,
                          {u"source_name=builtin"_s, u"source_properties=device.form_factor=internal"_s});
        daemon.pactl({u"set-default-source"_s, u"builtin"_s});
    }

    void SetUp() override {
        ASSERT_TRUE(spinUntil([&] {
            const AudioDeviceSnapshot snapshot = devices.snapshot();
            const AudioDeviceInfo* source = snapshot.source(snapshot.defaultSourceId);
            return snapshot.reachable && source && source->serverName == u"builtin"_s;
        }));
    }

    // A pipe source marked as a USB microphone.
    PulsePipeSource& feed(const QString& name, int rate = 16'000, int channels = 1) {
        feeders.push_back(std::make_unique<PulsePipeSource>(
            daemon, PulsePipeSource::Options {name, rate, channels, 1.0, {u"source_properties=device.bus=usb"_s},
                                              false}));
        return *feeders.back();
    }

    // The device table's id of the source the server names `name`, once
    // the table has it.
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

    QString sourceOutputs() { return daemon.pactl({u"list"_s, u"short"_s, u"source-outputs"_s}); }

    // Runs the event loop until the feeder has written `seconds` more.
    bool feedFor(const PulsePipeSource& feeder, double seconds) {
        const std::int64_t until = feeder.framesWritten() + std::int64_t(seconds * feeder.rate());
        return spinUntil([&] { return feeder.framesWritten() >= until; });
    }

    PrivatePulseAudio daemon;
    PulseAudioDevices devices {daemon.server()};
    std::vector<std::unique_ptr<PulsePipeSource>> feeders;
    PulseMeetingMicrophoneStreams streams {devices};
    MicStreamLog log;
};

struct MicFormatCase {
    const char* name;
    int rate;
    int channels;
};

void PrintTo(const MicFormatCase& c, std::ostream* out) { *out << c.name; }

class PulseMeetingMicrophoneStreamsFormats : public PulseMeetingMicrophoneStreamsOnDaemon,
                                             public ::testing::WithParamInterface<MicFormatCase> {};

// The stream reads the source in its own format and hands the tap buffers
// of exactly the asked size, numbered from 0 and timed one after another,
// on its own thread; the read callback allocates nothing.
TEST_P(PulseMeetingMicrophoneStreamsFormats, buffersComeInTheSourcesOwnFormatAndTheTapsSizeOffTheClientThread) {
    const MicFormatCase& c = GetParam();
    PulsePipeSource& headset = feed(u"headset"_s, c.rate, c.channels);
    const AudioDeviceId id = sourceId(u"headset"_s);
    ASSERT_NE(id, 0u);
    // The counter sees what the device table's updates allocate there.
    g_clientThreadAllocations = 0;
    g_countAllocations = true;
    daemon.pactl({u"set-default-source"_s, u"headset"_s});
    ASSERT_TRUE(spinUntil([&] { return devices.snapshot().defaultSourceId == id; }));
    g_countAllocations = false;
    ASSERT_GT(g_clientThreadAllocations.load(), 0);

    const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
    ASSERT_EQ(stream->bind(id), 0);
    const MeetingMicrophoneStreamFormat expected {double(c.rate), c.channels};
    EXPECT_EQ(stream->format(), expected);
    stream->installTap(4096, log.tap());
    stream->start();
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(stream->currentDevice(), std::optional<AudioDeviceId>(id));
    ASSERT_TRUE(spinUntil([&] { return log.count() >= 1; }));
    g_clientThreadAllocations = 0;
    g_countAllocations = true;
    ASSERT_TRUE(feedFor(headset, 0.5));
    ASSERT_TRUE(spinUntil([&] { return log.count() >= 3; }));
    g_countAllocations = false;
    EXPECT_EQ(g_clientThreadAllocations.load(), 0);

    const std::vector<MicStreamBuffer> buffers = log.buffers();
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        SCOPED_TRACE(i);
        const MicStreamBuffer& buffer = buffers[i];
        EXPECT_EQ(buffer.format, expected);
        EXPECT_EQ(buffer.frameCount, 4096);
        EXPECT_EQ(buffer.values, std::size_t(4096 * c.channels));
        EXPECT_EQ(buffer.sampleTime, std::optional<std::int64_t>(std::int64_t(i) * 4096));
        ASSERT_TRUE(buffer.hostTime.has_value());
        if (i > 0) {
            EXPECT_NEAR(*buffer.hostTime - *buffers[i - 1].hostTime, 4096.0 / c.rate, 1e-6);
        }
        EXPECT_FALSE(buffer.onClientThread);
        EXPECT_EQ(buffer.thread, buffers.front().thread);
        EXPECT_NE(buffer.thread, std::this_thread::get_id());
    }
    // The table knows the microphone by the category its properties give.
    const AudioDeviceSnapshot snapshot = devices.snapshot();
    ASSERT_NE(snapshot.source(id), nullptr);
    EXPECT_EQ(snapshot.source(id)->transportType, kTransportUSB);
}

INSTANTIATE_TEST_SUITE_P(Daemon, PulseMeetingMicrophoneStreamsFormats,
                         ::testing::Values(MicFormatCase {"stereo44100", 44'100, 2},
                                           MicFormatCase {"mono16000", 16'000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// What bind answers for each kind of source, and which source the running
// stream then reads: the chosen one, or the default input (the built-in
// microphone here) when the choice cannot be bound or none was made.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, bindReadsTheChosenSourceOrFallsBackToTheDefaultInput) {
    feed(u"headset"_s);
    const AudioDeviceId headset = sourceId(u"headset"_s);
    const AudioDeviceId builtIn = sourceId(u"builtin"_s);
    const AudioDeviceId monitor = sourceId(u"speakers.monitor"_s);
    ASSERT_NE(headset, 0u);
    ASSERT_NE(builtIn, 0u);
    ASSERT_NE(monitor, 0u);
    ASSERT_EQ(devices.snapshot().source(builtIn)->transportType, kTransportBuiltIn);
    struct Case {
        const char* name;
        std::optional<AudioDeviceId> bound;
        int status;
        AudioDeviceId reads;
        MeetingMicrophoneStreamFormat format;
    };
    const Case cases[] = {
        {"chosen", headset, 0, headset, {16'000, 1}},
        {"unknown", AudioDeviceId(987'654), PA_ERR_NOENTITY, builtIn, {44'100, 1}},
        {"monitor", monitor, PA_ERR_NOENTITY, builtIn, {44'100, 1}},
        {"nothing", std::nullopt, 0, builtIn, {44'100, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
        if (c.bound) {
            EXPECT_EQ(stream->bind(*c.bound), c.status);
        }
        EXPECT_EQ(stream->currentDevice(), std::nullopt);
        EXPECT_EQ(stream->format(), c.format);
        stream->installTap(4096, [](const MeetingMicrophoneTapBuffer&) {});
        stream->start();
        EXPECT_EQ(stream->currentDevice(), std::optional<AudioDeviceId>(c.reads));
        EXPECT_EQ(stream->format(), c.format);
        stream->stop();
        EXPECT_EQ(stream->currentDevice(), std::nullopt);
        EXPECT_FALSE(stream->isRunning());
    }
}

struct MicEndCase {
    const char* name;
    void (*end)(PrivatePulseAudio& daemon, PulsePipeSource& feeder);
    bool serverStays;
};

void PrintTo(const MicEndCase& c, std::ostream* out) { *out << c.name; }

class PulseMeetingMicrophoneStreamsEnds : public PulseMeetingMicrophoneStreamsOnDaemon,
                                          public ::testing::WithParamInterface<MicEndCase> {};

// A stream whose source or server goes away reports its end once and does
// not move to another source (the built-in one is there to take it).
TEST_P(PulseMeetingMicrophoneStreamsEnds, theObserverHearsTheEndAndTheStreamDoesNotMove) {
    PulsePipeSource& headset = feed(u"headset"_s);
    const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
    ASSERT_EQ(stream->bind(sourceId(u"headset"_s)), 0);
    stream->installTap(4096, log.tap());
    stream->setObserver(log.observer());
    stream->start();
    ASSERT_TRUE(spinUntil([&] { return log.count() >= 1; }));
    GetParam().end(daemon, headset);
    ASSERT_TRUE(spinUntil([&] { return log.sawEvent(MeetingMicrophoneStreamEvent::ended); }));
    EXPECT_FALSE(stream->isRunning());
    EXPECT_EQ(stream->currentDevice(), std::nullopt);
    if (GetParam().serverStays) {
        EXPECT_TRUE(sourceOutputs().isEmpty()) << sourceOutputs().toStdString();
    }
    stream->stop();
    EXPECT_EQ(log.events(), std::vector<MeetingMicrophoneStreamEvent> {MeetingMicrophoneStreamEvent::ended});
}

INSTANTIATE_TEST_SUITE_P(
    Daemon, PulseMeetingMicrophoneStreamsEnds,
    ::testing::Values(MicEndCase {"sourceUnloaded",
                                  [](PrivatePulseAudio&, PulsePipeSource& feeder) { feeder.unload(); }, true},
                      MicEndCase {"serverKilled", [](PrivatePulseAudio& daemon, PulsePipeSource&) { daemon.kill(); },
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The server suspending the source and resuming it is told in that order,
// and the stream goes on.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, suspendingAndResumingTheSourceIsTold) {
    PulsePipeSource& headset = feed(u"headset"_s);
    const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
    ASSERT_EQ(stream->bind(sourceId(u"headset"_s)), 0);
    stream->installTap(4096, log.tap());
    stream->setObserver(log.observer());
    stream->start();
    ASSERT_TRUE(spinUntil([&] { return log.count() >= 1; }));
    daemon.pactl({u"suspend-source"_s, u"headset"_s, u"1"_s});
    ASSERT_TRUE(spinUntil([&] { return log.sawEvent(MeetingMicrophoneStreamEvent::suspended); }));
    daemon.pactl({u"suspend-source"_s, u"headset"_s, u"0"_s});
    ASSERT_TRUE(spinUntil([&] { return log.sawEvent(MeetingMicrophoneStreamEvent::resumed); }));
    const std::size_t before = log.count();
    ASSERT_TRUE(feedFor(headset, 0.3));
    EXPECT_TRUE(spinUntil([&] { return log.count() > before; }));
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(log.events(), (std::vector<MeetingMicrophoneStreamEvent> {MeetingMicrophoneStreamEvent::suspended,
                                                                        MeetingMicrophoneStreamEvent::resumed}));
}

// No tap call follows removeTap, though the stream reads on (a new tap gets
// buffers again); none follows stop, which also leaves the server without
// the stream and reports no end, while the source goes on.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, removeTapAndStopEndDelivery) {
    PulsePipeSource& headset = feed(u"headset"_s);
    const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
    ASSERT_EQ(stream->bind(sourceId(u"headset"_s)), 0);
    std::atomic<bool> removed = false;
    std::atomic<int> late = 0;
    std::atomic<int> calls = 0;
    stream->installTap(4096, [&](const MeetingMicrophoneTapBuffer&) {
        late += removed.load() ? 1 : 0;
        ++calls;
    });
    stream->setObserver(log.observer());
    stream->start();
    ASSERT_TRUE(spinUntil([&] { return calls.load() >= 2; }));
    stream->removeTap();
    removed = true;
    ASSERT_TRUE(feedFor(headset, 0.6));
    EXPECT_EQ(late.load(), 0);
    EXPECT_TRUE(stream->isRunning());

    stream->installTap(4096, log.tap());
    ASSERT_TRUE(spinUntil([&] { return log.count() >= 1; }));
    // The stream's numbering went on while no tap listened.
    EXPECT_GT(log.buffers().front().sampleTime.value_or(0), 4096);
    stream->stop();
    const std::size_t stopped = log.count();
    EXPECT_FALSE(stream->isRunning());
    EXPECT_TRUE(spinUntil([&] { return sourceOutputs().isEmpty(); }));
    // The source goes on: another stream on it gets buffers, the stopped one none.
    MicStreamLog other;
    const std::unique_ptr<MeetingMicrophoneStream> next = streams.makeStream();
    ASSERT_EQ(next->bind(sourceId(u"headset"_s)), 0);
    next->installTap(4096, other.tap());
    next->start();
    ASSERT_TRUE(spinUntil([&] { return other.count() >= 2; }));
    EXPECT_EQ(log.count(), stopped);
    EXPECT_TRUE(log.events().empty());
    EXPECT_THROW(stream->start(), MeetingMicrophoneStreamError);
}

// While the source sends nothing no buffer comes (that absence is how the
// capture sees a stall); when it sends again, the time it was quiet comes
// out as silence of its length and the numbering goes on.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, aQuietSourceGivesNoBuffersAndItsHoleComesOutAsSilence) {
    feeders.push_back(
        std::make_unique<PulsePipeSource>(daemon, PulsePipeSource::Options {u"headset"_s, 16'000, 1, 1.0, {}, true}));
    PulsePipeSource& headset = *feeders.back();
    const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
    ASSERT_EQ(stream->bind(sourceId(u"headset"_s)), 0);
    stream->installTap(4096, log.tap());
    stream->setObserver(log.observer());
    stream->start();
    ASSERT_TRUE(spinUntil([&] { return log.count() >= 2; }));
    ASSERT_EQ(log.longestSilence(), 0) << "the tone has no hole of its own";
    const double pausedAt = PulsePipeSource::monotonicNow();
    headset.setPaused(true);
    const std::size_t paused = log.count();
    const std::int64_t due = headset.framesDue();
    ASSERT_TRUE(spinUntil([&] { return headset.framesDue() >= due + 16'000; }));
    // What was already on its way may complete one buffer.
    EXPECT_LE(log.count(), paused + 1);
    const std::size_t quiet = log.count();
    headset.setPaused(false);
    const double resumedAt = PulsePipeSource::monotonicNow();
    ASSERT_TRUE(spinUntil([&] { return log.count() >= quiet + 5; }));
    const std::vector<MicStreamBuffer> buffers = log.buffers();
    for (std::size_t i = 1; i < buffers.size(); ++i)
        ASSERT_EQ(buffers[i].sampleTime, std::optional<std::int64_t>(std::int64_t(i) * 4096)) << i;
    EXPECT_NEAR(double(log.longestSilence()) / 16'000, resumedAt - pausedAt, 0.05);
    EXPECT_TRUE(log.events().empty());
}

// Whether the thread `tid` of this process is asleep (blocked on a lock or
// a condition), as /proc shows it.
bool micStreamThreadSleeps(pid_t tid) {
    QFile stat(u"/proc/self/task/%1/stat"_s.arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line[close + 2] == 'S';
}

// removeTap called while a tap call runs returns only after that call did.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, removeTapWaitsForTheRunningTapCall) {
    feed(u"headset"_s);
    const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
    ASSERT_EQ(stream->bind(sourceId(u"headset"_s)), 0);
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool finished = false;
    stream->installTap(4096, [&](const MeetingMicrophoneTapBuffer&) {
        std::unique_lock guard(lock);
        if (entered)
            return;
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
        finished = true;
    });
    stream->start();
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard guard(lock);
        return entered;
    }));
    std::atomic<pid_t> removerTid = 0;
    std::atomic<bool> returned = false;
    std::atomic<bool> finishedFirst = false;
    std::thread remover([&] {
        removerTid = pid_t(::gettid());
        stream->removeTap();
        {
            std::lock_guard guard(lock);
            finishedFirst = finished;
        }
        returned = true;
    });
    // The remover either returns at once (wrong) or blocks waiting for the tap.
    EXPECT_TRUE(spinUntil([&] { return returned.load() || (removerTid.load() != 0 && micStreamThreadSleeps(removerTid)); }));
    EXPECT_FALSE(returned.load());
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    remover.join();
    EXPECT_TRUE(finishedFirst.load());
}

// A tone fed at a known moment is found in the buffers at that moment of the
// monotonic clock.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, aFedTonesOnsetIsAtItsTime) {
    PulsePipeSource& headset = feed(u"headset"_s);
    const std::unique_ptr<MeetingMicrophoneStream> stream = streams.makeStream();
    ASSERT_EQ(stream->bind(sourceId(u"headset"_s)), 0);
    stream->installTap(4096, log.tap());
    stream->start();
    ASSERT_TRUE(spinUntil([&] { return log.count() >= 2; }));
    headset.startTone();
    MicStreamBuffer loud;
    ASSERT_TRUE(spinUntil([&] {
        for (const MicStreamBuffer& buffer : log.buffers()) {
            if (buffer.firstSound >= 0) {
                loud = buffer;
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(headset.toneDueAt().has_value());
    ASSERT_TRUE(loud.hostTime.has_value());
    const double onset = *loud.hostTime + double(loud.firstSound) / headset.rate();
    EXPECT_NEAR(onset, *headset.toneDueAt(), 0.05);
}

struct MicReentryCase {
    const char* name;
    // Inside the tap: destroy the stream, else remove the tap. Inside the
    // observer (at the source's end): destroy the stream.
    bool fromObserver;
    bool destroy;
};

void PrintTo(const MicReentryCase& c, std::ostream* out) { *out << c.name; }

class PulseMeetingMicrophoneStreamsReentry : public PulseMeetingMicrophoneStreamsOnDaemon,
                                             public ::testing::WithParamInterface<MicReentryCase> {};

// The stream's own callbacks may end it: nothing waits for itself, and the
// stream is gone from the server afterwards.
TEST_P(PulseMeetingMicrophoneStreamsReentry, aCallbackMayEndItsOwnStream) {
    const MicReentryCase& c = GetParam();
    PulsePipeSource& headset = feed(u"headset"_s);
    PulseMeetingMicrophoneStreams ownStreams(devices);
    std::mutex lock;
    std::unique_ptr<MeetingMicrophoneStream> stream = ownStreams.makeStream();
    ASSERT_EQ(stream->bind(sourceId(u"headset"_s)), 0);
    std::atomic<bool> done = false;
    std::atomic<int> afterwards = 0;
    const auto act = [&] {
        std::lock_guard guard(lock);
        if (!stream)
            return;
        if (c.destroy)
            stream.reset();
        else
            stream->removeTap();
        done = true;
    };
    stream->installTap(4096, [&](const MeetingMicrophoneTapBuffer&) {
        if (done.load()) {
            ++afterwards;
            return;
        }
        if (!c.fromObserver)
            act();
    });
    stream->setObserver([&](MeetingMicrophoneStreamEvent event) {
        if (c.fromObserver && event == MeetingMicrophoneStreamEvent::ended)
            act();
    });
    stream->start();
    if (c.fromObserver) {
        ASSERT_TRUE(feedFor(headset, 0.3));
        headset.unload();
    }
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    if (c.destroy) {
        EXPECT_TRUE(spinUntil([&] { return sourceOutputs().isEmpty(); }));
    } else {
        ASSERT_TRUE(feedFor(headset, 0.6));
        std::lock_guard guard(lock);
        EXPECT_TRUE(stream->isRunning());
    }
    EXPECT_EQ(afterwards.load(), 0);
    std::lock_guard guard(lock);
    stream.reset();
}

INSTANTIATE_TEST_SUITE_P(Daemon, PulseMeetingMicrophoneStreamsReentry,
                         ::testing::Values(MicReentryCase {"destroyedInsideTheTap", false, true},
                                           MicReentryCase {"tapRemovedInsideTheTap", false, false},
                                           MicReentryCase {"destroyedInsideTheObserverAtTheEnd", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A start that cannot read its source fails with the server's code and
// leaves nothing running; a started stream is not started again.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, aStartThatCannotReadItsSourceFailsWithTheServersCode) {
    PulsePipeSource& headset = feed(u"headset"_s);
    const std::unique_ptr<MeetingMicrophoneStream> gone = streams.makeStream();
    ASSERT_EQ(gone->bind(sourceId(u"headset"_s)), 0);
    headset.unload();
    try {
        gone->start();
        ADD_FAILURE() << "started on a source that is gone";
    } catch (const MeetingMicrophoneStreamError& error) {
        EXPECT_EQ(error.status(), PA_ERR_NOENTITY);
        EXPECT_EQ(error.errorDomain(), u"pulse"_s);
    }
    EXPECT_FALSE(gone->isRunning());
    EXPECT_TRUE(sourceOutputs().isEmpty());

    const std::unique_ptr<MeetingMicrophoneStream> twice = streams.makeStream();
    EXPECT_THROW(twice->installTap(0, [](const MeetingMicrophoneTapBuffer&) {}), MeetingMicrophoneStreamError);
    twice->start();
    try {
        twice->start();
        ADD_FAILURE() << "started twice";
    } catch (const MeetingMicrophoneStreamError& error) {
        EXPECT_EQ(error.status(), PA_ERR_BADSTATE);
    }
    EXPECT_EQ(twice->bind(sourceId(u"builtin"_s)), PA_ERR_BADSTATE);
    EXPECT_TRUE(twice->isRunning());
}

// A server that hangs (stopped with SIGSTOP) fails the start once the wait
// for its answer has passed, and leaves no stream behind.
TEST_F(PulseMeetingMicrophoneStreamsOnDaemon, aStartOnAServerThatDoesNotAnswerFailsInTime) {
    feed(u"headset"_s);
    const AudioDeviceId headset = sourceId(u"headset"_s);
    QFile pidFile(daemon.runtimePath() + u"/pulse/pid"_s);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);
    PulseMeetingMicrophoneStreams impatient(devices, std::chrono::milliseconds(300));
    const std::unique_ptr<MeetingMicrophoneStream> stream = impatient.makeStream();
    ASSERT_EQ(stream->bind(headset), 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume {pid};
    try {
        stream->start();
        ADD_FAILURE() << "started on a stopped server";
    } catch (const MeetingMicrophoneStreamError& error) {
        EXPECT_EQ(error.status(), PA_ERR_TIMEOUT);
    }
    EXPECT_FALSE(stream->isRunning());
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(spinUntil([&] { return sourceOutputs().isEmpty(); }));
}

TEST(PulseMeetingMicrophoneStreamsWithoutServer, noStreamIsMadeWithoutAServer) {
    TempDir folder;
    PulseAudioDevices devices(u"unix:"_s + folder.file(u"no-server"_s));
    PulseMeetingMicrophoneStreams streams(devices);
    try {
        streams.makeStream();
        FAIL() << "a stream without a server";
    } catch (const MeetingMicrophoneStreamError& error) {
        EXPECT_NE(error.status(), 0);
    }
}

} // namespace
