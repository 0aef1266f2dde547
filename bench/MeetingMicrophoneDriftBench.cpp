// The meeting's two tracks against the monotonic clock on a private sound
// server, for a duration given on the command line (seconds; default two
// hours): a pipe source fed 300 ppm fast (its writer puts 1.0003 × 16000
// frames into it per monotonic second) read through the meeting
// microphone's stream in 4096-frame buffers, and the default null sink's
// monitor, with a tone played into it at the sink's own (nominal) pace, read
// through the system audio's source. For each it prints the length the
// stream delivered between its first and last buffer, the monotonic time
// between their arrivals and the difference; then the two lengths' difference
// and what the microphone would be off uncorrected. The exit status says
// whether every difference stayed within 0.05 s.
//
// Usage: meeting_microphone_drift_bench [seconds]
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/SerialExecutor.h"
#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/systemaudio/PulseSystemAudioSource.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulsePipeSource.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMicRate = 16'000;
constexpr double kMicSpeed = 1.0003;
constexpr int kSystemRate = 48'000;
constexpr double kBound = 0.05;
constexpr double kReportEverySeconds = 600;

// A tone played into a sink by a pacat child, written as fast as it takes
// it: the sink's clock sets the pace.
class DriftBenchTonePlayer {
public:
    DriftBenchTonePlayer(PrivatePulseAudio& daemon, const QString& sink) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for the player");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        const QByteArray server = (u"--server="_s + daemon.server()).toLocal8Bit();
        const QByteArray device = (u"--device="_s + sink).toLocal8Bit();
        std::vector<const char*> arguments {"pacat", server.constData(), device.constData(), "--playback", "--raw",
                                            "--format=float32le", "--rate=48000", "--channels=2",
                                            "--latency-msec=50", nullptr};
        const int status = ::posix_spawnp(&m_pid, "pacat", &actions, nullptr, const_cast<char* const*>(arguments.data()),
                                          environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (status != 0) {
            ::close(fds[1]);
            throw std::runtime_error("pacat could not be started");
        }
        m_fd = fds[1];
        m_writer = std::thread([this] { write(); });
    }
    ~DriftBenchTonePlayer() {
        m_stop = true;
        ::kill(m_pid, SIGTERM);
        m_writer.join();
        ::close(m_fd);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    void write() {
        std::vector<float> block(std::size_t(kSystemRate / 100) * 2);
        long long frame = 0;
        while (!m_stop) {
            for (std::size_t i = 0; i < block.size() / 2; ++i) {
                const float value = float(0.3 * std::sin(2 * M_PI * 330 * double(frame + (long long)i) / kSystemRate));
                block[2 * i] = block[2 * i + 1] = value;
            }
            frame += (long long)(block.size() / 2);
            const char* data = reinterpret_cast<const char*>(block.data());
            std::size_t left = block.size() * sizeof(float);
            while (left > 0) {
                const ssize_t written = ::write(m_fd, data, left);
                if (written <= 0)
                    return;
                data += written;
                left -= std::size_t(written);
            }
        }
    }

    pid_t m_pid = 0;
    int m_fd = -1;
    std::atomic<bool> m_stop = false;
    std::thread m_writer;
};

// A stream's first and last buffer: where they end in the stream's frames
// and when they arrived.
struct DriftBenchEnds {
    std::mutex lock;
    std::optional<std::int64_t> firstEnd;
    std::int64_t lastEnd = 0;
    double firstArrival = 0;
    double lastArrival = 0;
    std::int64_t buffers = 0;

    void add(std::int64_t end, double arrival) {
        std::lock_guard guard(lock);
        if (!firstEnd) {
            firstEnd = end;
            firstArrival = arrival;
        }
        lastEnd = end;
        lastArrival = arrival;
        ++buffers;
    }
    // The next buffer is the first.
    void restart() {
        std::lock_guard guard(lock);
        firstEnd.reset();
        buffers = 0;
    }
    // Delivered seconds and arrival span, from the first buffer's end to
    // the last's.
    std::pair<double, double> figures(int rate) {
        std::lock_guard guard(lock);
        if (!firstEnd)
            return {0, 0};
        return {double(lastEnd - *firstEnd) / rate, lastArrival - firstArrival};
    }
};

class DriftBenchSystemReceiver final : public SystemAudioStreamOutput, public SystemAudioStreamDelegate {
public:
    void streamDidOutputAudio(SystemAudioStream&, const SystemAudioBuffer& buffer, double arrivalUptime) override {
        ends.add(buffer.presentationTime.value + buffer.frameCount, arrivalUptime);
    }
    void streamDidStop(SystemAudioStream&, std::exception_ptr) override { stopped = true; }

    DriftBenchEnds ends;
    std::atomic<bool> stopped = false;
};

struct DriftBenchLine {
    double delivered = 0;
    double span = 0;
};

DriftBenchLine report(const char* name, DriftBenchEnds& ends, int rate) {
    const auto [delivered, span] = ends.figures(rate);
    std::printf("meeting_microphone_drift: %-10s delivered_s=%.4f monotonic_span_s=%.4f difference_s=%+.4f\n", name,
                delivered, span, delivered - span);
    return {delivered, span};
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    const double seconds = argc > 1 ? std::atof(argv[1]) : bench::sized(7200.0, 5.0);
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: meeting_microphone_drift_bench [seconds]\n");
        return 2;
    }
    try {
        PrivatePulseAudio daemon({u"module-null-sink sink_name=speakers rate=48000 channels=2"_s});
        daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
        PulsePipeSource feeder(daemon, PulsePipeSource::Options {u"headset"_s, kMicRate, 1, kMicSpeed, {}, true});
        DriftBenchTonePlayer player(daemon, u"speakers"_s);
        PulseAudioDevices devices(daemon.server());
        AudioDeviceId headset = 0;
        if (!spinUntil([&] {
                for (const AudioDeviceInfo& source : devices.snapshot().sources) {
                    if (source.serverName == u"headset"_s)
                        headset = source.id;
                }
                return headset != 0;
            }))
            throw std::runtime_error("the pipe source never appeared in the device table");

        PulseMeetingMicrophoneStreams streams(devices);
        DriftBenchEnds micEnds;
        std::atomic<bool> micEnded = false;
        const std::unique_ptr<MeetingMicrophoneStream> mic = streams.makeStream();
        if (mic->bind(headset) != 0)
            throw std::runtime_error("the pipe source could not be bound");
        mic->installTap(4096, [&](const MeetingMicrophoneTapBuffer& buffer) {
            micEnds.add(buffer.sampleTime.value_or(0) + buffer.frameCount, PulsePipeSource::monotonicNow());
        });
        mic->setObserver([&](MeetingMicrophoneStreamEvent event) {
            if (event == MeetingMicrophoneStreamEvent::ended)
                micEnded = true;
        });

        PulseSystemAudioSource source(devices);
        SerialExecutor queue(u"bench.systemaudio"_s);
        DriftBenchSystemReceiver system;
        SystemAudioStreamSetup setup;
        setup.display = u"speakers"_s;
        const std::shared_ptr<SystemAudioStream> stream = source.makeStream(setup, system);
        stream->addAudioOutput(system, queue);

        mic->start();
        runTask(stream->startCapture());
        // An idle null sink renders in blocks of two seconds, and keeps doing
        // so for a new monitor stream until it is resumed; then it takes the
        // short latency its clients ask for. The measurement begins once both
        // streams deliver at their pace.
        daemon.pactl({u"suspend-sink"_s, u"speakers"_s, u"1"_s});
        daemon.pactl({u"suspend-sink"_s, u"speakers"_s, u"0"_s});
        spinFor(std::chrono::seconds(3));
        micEnds.restart();
        system.ends.restart();
        const std::int64_t fedAtStart = feeder.framesWritten();
        const double start = PulsePipeSource::monotonicNow();
        std::printf("meeting_microphone_drift: %.0f s; microphone %d Hz fed %.4f x; system %d Hz at the sink's pace\n",
                    seconds, kMicRate, kMicSpeed, kSystemRate);
        std::fflush(stdout);
        double nextReport = start + kReportEverySeconds;
        for (;;) {
            const double now = PulsePipeSource::monotonicNow();
            if (now >= start + seconds || micEnded || system.stopped)
                break;
            spinFor(std::chrono::milliseconds(std::llround(std::min({1.0, start + seconds - now, nextReport - now}) * 1000) + 1));
            if (PulsePipeSource::monotonicNow() >= nextReport) {
                nextReport += kReportEverySeconds;
                std::printf("meeting_microphone_drift: at %.0f s\n", PulsePipeSource::monotonicNow() - start);
                report("microphone", micEnds, kMicRate);
                report("system", system.ends, kSystemRate);
                std::fflush(stdout);
            }
        }
        const double elapsed = PulsePipeSource::monotonicNow() - start;
        const double fed = double(feeder.framesWritten() - fedAtStart) / kMicRate;
        mic->stop();
        runTask(stream->stopCapture());
        if (micEnded || system.stopped)
            std::printf("meeting_microphone_drift: a stream ended early (microphone %d, system %d)\n", int(micEnded.load()),
                        int(system.stopped.load()));

        std::printf("meeting_microphone_drift: ran_s=%.1f\n", elapsed);
        const DriftBenchLine micLine = report("microphone", micEnds, kMicRate);
        const DriftBenchLine systemLine = report("system", system.ends, kSystemRate);
        const double between = micLine.delivered - systemLine.delivered;
        const double spans = micLine.span - systemLine.span;
        std::printf("meeting_microphone_drift: microphone_minus_system_s=%+.4f (spans differ by %+.4f)\n", between, spans);
        std::printf("meeting_microphone_drift: uncorrected microphone fed_s=%.4f over %.4f s: %+.4f\n", fed, elapsed,
                    fed - elapsed);
        // Both streams delivered to the end, whatever their lengths.
        const bool delivered = micLine.span > 0 && systemLine.span > 0 && !micEnded && !system.stopped;
        bool within =
            bench::reportGoal({"microphone's length off its monotonic span", kBound, "s", bench::GoalBound::AtMost, 4},
                              std::abs(micLine.delivered - micLine.span));
        within &= bench::reportGoal(
            {"system audio's length off its monotonic span", kBound, "s", bench::GoalBound::AtMost, 4},
            std::abs(systemLine.delivered - systemLine.span));
        within &= bench::reportGoal(
            {"the two lengths' difference off their spans'", kBound, "s", bench::GoalBound::AtMost, 4},
            std::abs(between - spans));
        return delivered && bench::timedGoalHolds(within) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "meeting_microphone_drift: %s\n", error.what());
        return 2;
    }
}
