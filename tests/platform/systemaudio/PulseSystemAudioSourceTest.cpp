// The system-audio source on a private PulseAudio daemon: null sinks stand in
// for the outputs, paplay of espeak-ng speech for the other side of a call;
// the read callback's allocations are counted.

#include "platform/systemaudio/PulseSystemAudioSource.h"

#include "core/SerialExecutor.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/systemaudio/SystemAudioClockSteering.h"
#include "support/PulseClientThreadAllocations.h"
#include "support/PrivatePulseAudio.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/ThreadEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <optional>

#include <signal.h>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kRate = 48'000;

struct Delivered {
    std::int64_t firstFrame = 0;
    std::int64_t frames = 0;
    double arrival = 0;
    float peak = 0;
};

// The capture's side of the seam: what arrived, and how the stream ended.
class Receiver final : public SystemAudioStreamOutput, public SystemAudioStreamDelegate {
public:
    void streamDidOutputAudio(SystemAudioStream&, const SystemAudioBuffer& buffer, double arrivalUptime) override {
        float peak = 0;
        for (float value : buffer.samples)
            peak = std::max(peak, std::abs(value));
        const bool wellFormed = buffer.sampleRate == kRate && buffer.channels == 2
                                && buffer.presentationTime.timescale == 48'000
                                && buffer.duration == MediaTime::make(buffer.frameCount, 48'000)
                                && std::int64_t(buffer.samples.size()) == buffer.frameCount * 2;
        std::lock_guard guard(m_lock);
        m_malformed += wellFormed ? 0 : 1;
        m_buffers.push_back({buffer.presentationTime.value, buffer.frameCount, arrivalUptime, peak});
    }
    void streamDidStop(SystemAudioStream&, std::exception_ptr error) override {
        int code = 0;
        try {
            std::rethrow_exception(error);
        } catch (const SystemAudioStreamError& e) {
            code = e.code();
        } catch (...) {
            code = 1;
        }
        std::lock_guard guard(m_lock);
        m_stops.push_back(code);
    }

    std::vector<Delivered> buffers() {
        std::lock_guard guard(m_lock);
        return m_buffers;
    }
    std::vector<int> stops() {
        std::lock_guard guard(m_lock);
        return m_stops;
    }
    int malformed() {
        std::lock_guard guard(m_lock);
        return m_malformed;
    }
    // Seconds of stream time delivered so far.
    double deliveredSeconds() {
        std::lock_guard guard(m_lock);
        return m_buffers.empty() ? 0
                                 : double(m_buffers.back().firstFrame + m_buffers.back().frames - m_buffers.front().firstFrame)
                                       / kRate;
    }
    // Whether a buffer at or after stream second `from` (from the first
    // buffer) carries sound.
    bool soundAfter(double from) {
        std::lock_guard guard(m_lock);
        if (m_buffers.empty())
            return false;
        const std::int64_t start = m_buffers.front().firstFrame + std::int64_t(from * kRate);
        return std::any_of(m_buffers.begin(), m_buffers.end(),
                           [&](const Delivered& d) { return d.firstFrame >= start && d.peak > 0.05f; });
    }

private:
    std::mutex m_lock;
    std::vector<Delivered> m_buffers;
    std::vector<int> m_stops;
    int m_malformed = 0;
};

// Buffers join without a hole, and from buffer `from` on the time they cover
// is the monotonic time that passed between their arrivals.
//
// A buffer's arrival less the stream time it ends at is the stream's start on
// the monotonic clock plus that buffer's delivery delay. The runs of buffers
// right after `from` and at the end come at their pace, so the least delay
// over each run is about the same short latency, while a loaded machine only
// makes some wake-ups later. The two starts agree unless the stream's time
// ran apart from the clock in between (lost or invented sound). The first run
// is everything from `from` up to `firstRunEnd` (the buffer before the test's
// event), at least half a second and never into the last run, so that its
// least delay has every buffer of the steady stretch to come from: a busy
// machine once held back every buffer of a fifth of a second at once (all 20
// then 57 ms late).
//
// The two starts may still stand apart by what the steering has not worked
// off yet. It takes a step under its gap size for drift and works it off at
// no more than 0.5 %, some seconds for the largest; a new stream's first
// stamp and each resume of its sink can make such a step, one at the start
// and another as the last run begins (where the stream goes on, the sink is
// resumed for it), and the two may point either way. So they may lie up to
// twice that size apart; a gap left unfilled or an overlap kept is a step of
// at least the gap size that the steering never takes out, and adds to it.
void expectOnTheClock(const std::vector<Delivered>& buffers, std::size_t from, std::size_t firstRunEnd = 0) {
    constexpr std::size_t kFirstRun = 50;
    constexpr std::size_t kLastRun = 20;
    ASSERT_GT(buffers.size(), from + kFirstRun + kLastRun);
    const std::size_t firstRun = std::clamp(firstRunEnd, from + kFirstRun, buffers.size() - kLastRun) - from;
    for (std::size_t i = 1; i < buffers.size(); ++i)
        ASSERT_EQ(buffers[i].firstFrame, buffers[i - 1].firstFrame + buffers[i - 1].frames) << i;
    const auto earliestStart = [&](std::size_t begin, std::size_t run) {
        double earliest = std::numeric_limits<double>::infinity();
        for (std::size_t i = begin; i < begin + run; ++i) {
            const double endsAt = double(buffers[i].firstFrame + buffers[i].frames - buffers[from].firstFrame) / kRate;
            earliest = std::min(earliest, buffers[i].arrival - endsAt);
        }
        return earliest;
    };
    EXPECT_NEAR(earliestStart(buffers.size() - kLastRun, kLastRun), earliestStart(from, firstRun),
                2 * SystemAudioClockSteering::kStepSeconds);
}

class PulseSystemAudioSourceOnDaemon : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempDir;
        s_speech = s_folder->file(u"speech.wav"_s);
        QProcess espeak;
        espeak.start(u"espeak-ng"_s, {u"-w"_s, s_speech, u"one two three"_s});
        if (!espeak.waitForFinished(20'000) || espeak.exitCode() != 0)
            s_speech.clear();
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    PulseSystemAudioSourceOnDaemon() {
        speakers = daemon.loadModule(u"module-null-sink"_s, {u"sink_name=speakers"_s});
        headset = daemon.loadModule(u"module-null-sink"_s, {u"sink_name=headset"_s});
        daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
    }

    void SetUp() override {
        ASSERT_FALSE(s_speech.isEmpty()) << "espeak-ng could not make the speech clip";
        ASSERT_TRUE(spinUntil([&] { return defaultSink() == u"speakers"_s; }));
    }

    void TearDown() override {
        if (stream)
            runTask(stream->stopCapture());
    }

    QString defaultSink() {
        const AudioDeviceSnapshot snapshot = devices.snapshot();
        const AudioDeviceInfo* sink = snapshot.sink(snapshot.defaultSinkId);
        return snapshot.reachable && sink ? sink->serverName : QString();
    }

    void start() {
        SystemAudioStreamSetup setup;
        setup.display = u"speakers"_s;
        stream = source.makeStream(setup, receiver);
        stream->addAudioOutput(receiver, queue);
        runTask(stream->startCapture());
        reference = steadyDelivery(u"speakers"_s);
    }

    // An idle null sink renders in blocks of two seconds, and its monitor's
    // buffers arrive in bursts; after a resume it takes the short latency
    // its monitor asks for. Resumes `sink` until buffers arrive at their
    // pace; the index of the buffer from which they do.
    std::size_t steadyDelivery(const QString& sink) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            daemon.pactl({u"suspend-sink"_s, sink, u"1"_s});
            daemon.pactl({u"suspend-sink"_s, sink, u"0"_s});
            const std::size_t from = receiver.buffers().size();
            const bool steady = spinUntil(
                [&] {
                    const std::vector<Delivered> buffers = receiver.buffers();
                    if (buffers.size() < from + 40)
                        return false;
                    // Thirty buffers of 10 ms, one after another: neither
                    // the pause between two bursts nor one burst.
                    const std::size_t first = buffers.size() - 30;
                    for (std::size_t i = first; i < buffers.size(); ++i) {
                        if (buffers[i].arrival - buffers[i - 1].arrival > 0.05)
                            return false;
                    }
                    return buffers.back().arrival - buffers[first].arrival > 0.2;
                },
                std::chrono::seconds(3));
            if (steady)
                return receiver.buffers().size() - 1;
        }
        ADD_FAILURE() << "the monitor's buffers never came at their pace";
        return 0;
    }

    // Plays the clip on `sink` to its end; true when the stream carried it.
    bool playSpeech(const QString& sink) {
        const double from = receiver.deliveredSeconds();
        QProcess player;
        player.start(u"paplay"_s, {u"--server="_s + daemon.server(), u"--device="_s + sink, s_speech});
        if (!player.waitForFinished(20'000) || player.exitCode() != 0)
            return false;
        return spinUntil([&] { return receiver.soundAfter(from); }, std::chrono::seconds(10));
    }

    // Puts `sink` on the short latency its monitor asks for, so that the
    // last buffer arrives right after its time.
    void settle(const QString& sink) { steadyDelivery(sink); }

    // Waits until the stream records from `sink`'s monitor.
    bool recordsFrom(const QString& sink) {
        return spinUntil([&] {
            return daemon.pactl({u"list"_s, u"source-outputs"_s}).contains(u"Source: "_s + sourceIndex(sink));
        });
    }
    QString sourceIndex(const QString& sink) {
        for (const QString& line : daemon.pactl({u"list"_s, u"short"_s, u"sources"_s}).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() > 1 && fields[1] == sink + u".monitor"_s)
                return fields[0];
        }
        return u"-"_s;
    }

    static inline TempDir* s_folder = nullptr;
    static inline QString s_speech;

    PrivatePulseAudio daemon;
    QString speakers;
    QString headset;
    PulseAudioDevices devices {daemon.server()};
    PulseSystemAudioSource source {devices};
    SerialExecutor queue {u"test.systemaudio"_s};
    Receiver receiver;
    std::shared_ptr<SystemAudioStream> stream;
    // The first buffer that arrived right after its time.
    std::size_t reference = 0;
};

TEST_F(PulseSystemAudioSourceOnDaemon, speechPlayedOnTheDefaultOutputIsDelivered) {
    start();
    EXPECT_TRUE(playSpeech(u"speakers"_s));
    settle(u"speakers"_s);
    EXPECT_TRUE(receiver.stops().empty());
    EXPECT_EQ(receiver.malformed(), 0);
    expectOnTheClock(receiver.buffers(), reference);
}

// A server that hangs (stopped with SIGSTOP) fails each question and a start
// once the wait for its answer has passed.
TEST_F(PulseSystemAudioSourceOnDaemon, aServerThatDoesNotAnswerFailsInTime) {
    QFile pidFile(daemon.runtimePath() + u"/pulse/pid"_s);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);
    PulseSystemAudioSource impatient(devices, std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume {pid};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        try {
            if (round == 0) {
                runTask(impatient.shareableContent());
            } else {
                SystemAudioStreamSetup setup;
                setup.display = u"speakers"_s;
                const std::shared_ptr<SystemAudioStream> hung = impatient.makeStream(setup, receiver);
                hung->addAudioOutput(receiver, queue);
                runTask(hung->startCapture());
            }
            ADD_FAILURE() << "an answer from a stopped server";
        } catch (const SystemAudioStreamError& error) {
            EXPECT_EQ(error.code(), SystemAudioStreamError::otherFailure);
            EXPECT_EQ(error.detail(), u"sound server did not answer in time"_s);
        }
    }
}

class PulseSystemAudioSourceEvents;

// After the stop, the monitor is gone from the server and no buffer job is
// left to run.
TEST_F(PulseSystemAudioSourceOnDaemon, stopClosesTheMonitorAndEndsDelivery) {
    start();
    runTask(stream->stopCapture());
    const std::size_t delivered = receiver.buffers().size();
    EXPECT_TRUE(daemon.pactl({u"list"_s, u"short"_s, u"source-outputs"_s}).isEmpty());
    queue.runAndWait([] {});
    EXPECT_EQ(receiver.buffers().size(), delivered);
    EXPECT_TRUE(receiver.stops().empty());
}

TEST_F(PulseSystemAudioSourceOnDaemon, aStreamOnAnOutputThatIsNotThereFailsToStart) {
    SystemAudioStreamSetup setup;
    setup.display = u"nowhere"_s;
    const std::shared_ptr<SystemAudioStream> lost = source.makeStream(setup, receiver);
    lost->addAudioOutput(receiver, queue);
    try {
        runTask(lost->startCapture());
        FAIL() << "started on a missing output";
    } catch (const SystemAudioStreamError& error) {
        EXPECT_EQ(error.code(), SystemAudioStreamError::noOutputLeft);
    }
    EXPECT_TRUE(receiver.stops().empty());
}

struct EventCase {
    const char* name;
    std::function<void(PulseSystemAudioSourceEvents&)> event;
    // 0: the stream goes on, and speech played on `speechOn` is captured.
    int stopCode;
    const char* speechOn;
};

void PrintTo(const EventCase& event, std::ostream* out) { *out << event.name; }

class PulseSystemAudioSourceEvents : public PulseSystemAudioSourceOnDaemon, public ::testing::WithParamInterface<EventCase> {
public:
    PrivatePulseAudio& server() { return daemon; }
    Receiver& seen() { return receiver; }
    bool follows(const QString& sink) { return recordsFrom(sink); }
    const QString& speakersModule() const { return speakers; }
    const QString& headsetModule() const { return headset; }
    QLocalSocket cli;
};

TEST_P(PulseSystemAudioSourceEvents, theStreamFollowsOrEndsWithItsCodeAndStaysOnTheClock) {
    start();
    // A second on the clock before the event, to measure against: the
    // streams that end there have their first and last runs apart.
    const double before = receiver.deliveredSeconds();
    ASSERT_TRUE(spinUntil([&] { return receiver.deliveredSeconds() > before + 1.0; }));
    const std::size_t beforeEvent = receiver.buffers().size();
    GetParam().event(*this);
    if (GetParam().stopCode != 0) {
        ASSERT_TRUE(spinUntil([&] { return !receiver.stops().empty(); }));
        EXPECT_EQ(receiver.stops(), std::vector<int> {GetParam().stopCode});
    } else {
        EXPECT_TRUE(playSpeech(QString::fromLatin1(GetParam().speechOn)));
        settle(QString::fromLatin1(GetParam().speechOn));
        EXPECT_TRUE(receiver.stops().empty());
    }
    EXPECT_EQ(receiver.malformed(), 0);
    expectOnTheClock(receiver.buffers(), reference, beforeEvent);
}

INSTANTIATE_TEST_SUITE_P(
    Daemon, PulseSystemAudioSourceEvents,
    ::testing::Values(
        EventCase {"defaultOutputChanges",
                   [](PulseSystemAudioSourceEvents& t) {
                       t.server().pactl({u"set-default-sink"_s, u"headset"_s});
                       ASSERT_TRUE(t.follows(u"headset"_s));
                   },
                   0, "headset"},
        EventCase {"outputSuspendedFiveSeconds",
                   [](PulseSystemAudioSourceEvents& t) {
                       t.server().pactl({u"suspend-sink"_s, u"speakers"_s, u"1"_s});
                       const double from = t.seen().deliveredSeconds();
                       // The capture goes on through the suspension, as silence.
                       ASSERT_TRUE(spinUntil([&] { return t.seen().deliveredSeconds() >= from + 5.0; }));
                       t.server().pactl({u"suspend-sink"_s, u"speakers"_s, u"0"_s});
                   },
                   0, "speakers"},
        EventCase {"outputUnloadedWithAnotherLeft",
                   [](PulseSystemAudioSourceEvents& t) {
                       t.server().unloadModule(t.speakersModule());
                       ASSERT_TRUE(t.follows(u"headset"_s));
                   },
                   0, "headset"},
        EventCase {"lastOutputUnloaded",
                   [](PulseSystemAudioSourceEvents& t) {
                       t.server().unloadModule(t.headsetModule());
                       t.server().unloadModule(t.speakersModule());
                   },
                   SystemAudioStreamError::noOutputLeft, ""},
        EventCase {"monitorKilledWithItsOutputThere",
                   [](PulseSystemAudioSourceEvents& t) {
                       // pactl cannot kill a stream; the server's command line can.
                       const QString socket = t.server().runtimePath() + u"/cli"_s;
                       t.server().loadModule(u"module-cli-protocol-unix"_s, {u"socket="_s + socket});
                       const QString outputs = t.server().pactl({u"list"_s, u"short"_s, u"source-outputs"_s});
                       t.cli.connectToServer(socket);
                       ASSERT_TRUE(t.cli.waitForConnected(5000));
                       t.cli.write((u"kill-source-output "_s + outputs.section(u'\t', 0, 0) + u"\n"_s).toUtf8());
                       ASSERT_TRUE(t.cli.waitForBytesWritten(5000));
                   },
                   SystemAudioStreamError::stoppedByServer, ""},
        EventCase {"daemonKilled", [](PulseSystemAudioSourceEvents& t) { t.server().kill(); },
                   SystemAudioStreamError::connectionLost, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PulseSystemAudioSourceOnDaemon, contentListsTheOutputsDefaultFirstAndThePlayingClients) {
    daemon.pactl({u"set-default-sink"_s, u"headset"_s});
    ASSERT_TRUE(spinUntil([&] { return defaultSink() == u"headset"_s; }));
    QProcess player;
    player.start(u"paplay"_s, {u"--server="_s + daemon.server(), u"--device=speakers"_s, s_speech});
    ASSERT_TRUE(player.waitForStarted(5000));
    ASSERT_TRUE(spinUntil([&] { return !daemon.pactl({u"list"_s, u"short"_s, u"sink-inputs"_s}).isEmpty(); }));
    const qint64 playerID = player.processId();
    const SystemAudioShareableContent content = runTask(source.shareableContent());
    player.waitForFinished(20'000);
    EXPECT_EQ(content.displays, (QList<QString> {u"headset"_s, u"speakers"_s}));
    // paplay is a link to its real executable, which names the client.
    const QString executable = QFileInfo(QStandardPaths::findExecutable(u"paplay"_s)).canonicalFilePath();
    const QString expected = QFileInfo(executable).fileName();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(content.applications.contains(SystemAudioApplication {expected, playerID}))
        << content.applications.size() << " "
        << (content.applications.isEmpty() ? std::string() : content.applications.front().bundleIdentifier.toStdString());
}

// A server records one playback stream on its own from the native
// protocol's version 13 on; an unknown version (no connection) offers
// nothing, and the stream then records the monitor's mix.
TEST(PulseSystemAudioSourceWithoutServer, perStreamCaptureIsTakenOnlyFromAServerThatOffersIt) {
    const struct {
        std::uint32_t version;
        bool offered;
    } cases[] = {{0, false}, {12, false}, {13, true}, {35, true}, {UINT32_MAX, false}};
    for (const auto& row : cases)
        EXPECT_EQ(PulseSystemAudioSource::offersPerStreamCapture(row.version), row.offered) << row.version;
}

TEST(PulseSystemAudioSourceWithoutServer, contentFailsWithTheOtherFailureCode) {
    TempDir folder;
    PulseAudioDevices devices(u"unix:"_s + folder.file(u"no-server"_s));
    PulseSystemAudioSource source(devices);
    try {
        runTask(source.shareableContent());
        FAIL() << "content without a server";
    } catch (const SystemAudioStreamError& error) {
        EXPECT_EQ(error.code(), SystemAudioStreamError::otherFailure);
        EXPECT_EQ(error.domain(), u"sck"_s);
    }
}

// The read callback puts the slice and its stamp into the ring and nothing
// else: no allocation on the client thread while the stream runs steadily.
TEST_F(PulseSystemAudioSourceOnDaemon, theReadCallbackDoesNotAllocate) {
    // The device table's own updates allocate on that thread: the counter sees it.
    g_clientThreadAllocations = 0;
    g_countAllocations = true;
    daemon.pactl({u"set-default-sink"_s, u"headset"_s});
    ASSERT_TRUE(spinUntil([&] { return defaultSink() == u"headset"_s; }));
    daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
    ASSERT_TRUE(spinUntil([&] { return defaultSink() == u"speakers"_s; }));
    g_countAllocations = false;
    ASSERT_GT(g_clientThreadAllocations.load(), 0);
    start();
    g_clientThreadAllocations = 0;
    g_countAllocations = true;
    const double from = receiver.deliveredSeconds();
    ASSERT_TRUE(spinUntil([&] { return receiver.deliveredSeconds() > from + 0.5; }));
    g_countAllocations = false;
    EXPECT_EQ(g_clientThreadAllocations.load(), 0);
}

// Lets go of its stream inside the stream's end report, which runs on the
// stream's worker, as the capture does with a stream that ended on its own;
// then stays in the report until the test lets it return, so that the worker
// still runs once its stream is gone.
class LettingGoDelegate final : public SystemAudioStreamDelegate {
public:
    void hold(std::shared_ptr<SystemAudioStream> stream) {
        std::lock_guard guard(m_lock);
        m_stream = std::move(stream);
    }
    void streamDidStop(SystemAudioStream&, std::exception_ptr) override {
        const std::shared_ptr<const std::atomic<bool>> ended = markThreadEnd();
        std::shared_ptr<SystemAudioStream> last;
        {
            std::lock_guard guard(m_lock);
            last = std::move(m_stream);
        }
        last.reset();
        const bool detached = callingThreadIsDetached();
        std::unique_lock guard(m_lock);
        m_workerEnded = ended;
        m_workerDetached = detached;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return m_released; });
    }

    // The worker's end, once the stream is gone; null before.
    std::shared_ptr<const std::atomic<bool>> workerEnded() {
        std::lock_guard guard(m_lock);
        return m_workerEnded;
    }
    bool workerDetached() {
        std::lock_guard guard(m_lock);
        return m_workerDetached;
    }
    // Lets the end report return, and the stream go if it never ended.
    void release() {
        std::shared_ptr<SystemAudioStream> left;
        {
            std::lock_guard guard(m_lock);
            m_released = true;
            left = std::move(m_stream);
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::shared_ptr<SystemAudioStream> m_stream;
    std::shared_ptr<const std::atomic<bool>> m_workerEnded;
    bool m_workerDetached = false;
    bool m_released = false;
};

// A stream let go of inside its own end report is destroyed on its own
// worker, which cannot join itself: the worker is still waited for, and it
// has ended by the time its source is gone.
TEST_F(PulseSystemAudioSourceOnDaemon, aStreamLetGoOfInItsEndReportLeavesNoWorkerRunningPastItsSource) {
    LettingGoDelegate delegate;
    std::optional<PulseSystemAudioSource> own(std::in_place, devices);
    struct Release {
        LettingGoDelegate& delegate;
        ~Release() { delegate.release(); }
    } release {delegate};
    SystemAudioStreamSetup setup;
    setup.display = u"speakers"_s;
    std::shared_ptr<SystemAudioStream> ending = own->makeStream(setup, delegate);
    ending->addAudioOutput(receiver, queue);
    runTask(ending->startCapture());
    delegate.hold(std::move(ending));
    // With no output left, the stream ends on its own.
    daemon.unloadModule(headset);
    daemon.unloadModule(speakers);
    ASSERT_TRUE(spinUntil([&] { return delegate.workerEnded() != nullptr; }));
    const std::shared_ptr<const std::atomic<bool>> ended = delegate.workerEnded();
    EXPECT_FALSE(delegate.workerDetached()) << "nobody is left to wait for the worker";
    delegate.release();
    own.reset();
    EXPECT_TRUE(ended->load()) << "the worker runs on past its source";
    EXPECT_TRUE(daemon.pactl({u"list"_s, u"short"_s, u"source-outputs"_s}).isEmpty());
}

} // namespace
