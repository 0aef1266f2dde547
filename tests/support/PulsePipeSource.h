#pragma once

#include "core/Clock.h"
#include "support/PrivatePulseAudio.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

// A microphone of a private PulseAudio daemon that hears a steady sound at
// the pace of real time, whatever the load: a pipe source (float32, any rate
// and channel count) fed block by block by a writer thread of the test's
// own, at `speed` times the pace of CLOCK_MONOTONIC (1.0003 plays a card
// 300 ppm fast: the pipe source keeps its writer's pace). (The daemon's own
// sine source hands a stream two seconds of tone at once, and a loopback
// that carries it into a null sink is starved into silence on a busy
// machine.)
//
// It hears silence or a tone, a clip in their place when told to, or
// nothing while paused; it keeps the monotonic time the first block of the
// tone and of the clip fell due, and counts the frames it wrote and those
// that fell due. A stream hears a block at its due place: the blocks go in
// one after the other at the writer's pace, and one the writer wrote late
// (it woke late on a busy machine) comes with those written in time.
//
// The daemon reads the pipe only while something records from the source,
// so the writer leaves at most a short backlog in it when nobody takes it,
// which a new stream receives at once: the sound nobody records is gone, as
// a real microphone's is, and a new stream is not handed seconds of old
// sound. A writer that wakes late while the daemon drains the pipe writes
// everything that fell due meanwhile, so what a stream receives has no gap.
//
// The source is either loaded by the feeder, or one the daemon loads at
// every start from moduleLine(): a daemon that is killed and started again
// then has it back, and the feeder, told of it, writes into its new pipe
// (meanwhile its writes go nowhere, at the same pace).
class PulsePipeSource {
public:
    struct Options {
        QString name {};
        int rate = 16'000;
        int channels = 1;
        double speed = 1.0;
        // Extra module arguments, such as "source_properties=device.bus=usb".
        QStringList arguments {};
        // From the start on, a tone instead of silence.
        bool tone = false;
        // A clip goes into the pipe whole and in order, however late the
        // daemon takes it: a block that finds no room waits, and the clip
        // falls behind the writer's pace rather than lose it. Only for a
        // clip played while a stream records: one nobody takes would wait
        // in the pipe for the next stream.
        bool wholeClips = false;
    };

    // The tone is 440 Hz at amplitude 0.5.
    static constexpr double kToneFrequency = 440.0;
    static constexpr double kToneAmplitude = 0.5;

    // Loads the source on `daemon`, its pipe in the daemon's folder.
    PulsePipeSource(PrivatePulseAudio& daemon, Options options)
        : m_daemon(&daemon), m_options(std::move(options)),
          m_fifo(daemon.runtimePath() + u'/' + m_options.name + QStringLiteral(".fifo")), m_tone(m_options.tone) {
        m_module = daemon.loadModule(QStringLiteral("module-pipe-source"), moduleArguments(m_options, m_fifo));
        try {
            open();
        } catch (const std::exception&) {
            m_daemon->unloadModule(m_module);
            throw;
        }
        m_writer = std::jthread([this](std::stop_token stop) { write(stop); });
    }

    // Feeds the source the daemon loaded from moduleLine(options, fifo).
    PulsePipeSource(QString fifo, Options options)
        : m_options(std::move(options)), m_fifo(std::move(fifo)), m_tone(m_options.tone) {
        open();
        m_writer = std::jthread([this](std::stop_token stop) { write(stop); });
    }

    ~PulsePipeSource() {
        try {
            unload();
        } catch (const std::exception&) {
            // The daemon went first; its modules went with it.
        }
        stopWriting();
    }

    PulsePipeSource(const PulsePipeSource&) = delete;
    PulsePipeSource& operator=(const PulsePipeSource&) = delete;

    // The daemon's module line (a "-L" argument) for the source with its
    // pipe at `fifo`.
    static QString moduleLine(const Options& options, const QString& fifo) {
        return (QStringList {QStringLiteral("module-pipe-source")} + moduleArguments(options, fifo)).join(u' ');
    }

    const QString& name() const { return m_options.name; }
    int rate() const { return m_options.rate; }
    int channels() const { return m_options.channels; }

    // Plays `samples` (mono, at the source's rate) once from the next block
    // on, in place of the steady sound, which follows it again.
    void play(std::vector<float> samples) {
        std::lock_guard lock(m_mutex);
        m_clip = std::move(samples);
        m_clipAt = 0;
        m_clipDueAt.reset();
    }
    // Replaces what the playing clip holds from its frame `frame` on with
    // `samples`; false when that frame has already gone by.
    bool continueClipAt(std::size_t frame, std::vector<float> samples) {
        std::lock_guard lock(m_mutex);
        if (frame < m_clipAt || m_clipAt >= m_clip.size())
            return false;
        m_clip.resize(frame);
        m_clip.insert(m_clip.end(), samples.begin(), samples.end());
        return true;
    }
    // Whether the last clip given to play() has gone by whole, heard or not.
    bool hasPlayed() const {
        std::lock_guard lock(m_mutex);
        return m_clipAt >= m_clip.size();
    }
    // CLOCK_MONOTONIC seconds when the clip's first block fell due, once it
    // went into the pipe; absent before, and when nothing took that block.
    std::optional<double> clipDueAt() const {
        std::lock_guard lock(m_mutex);
        return m_clipDueAt;
    }

    // The tone from the next block on; its first frame's time is kept.
    void startTone() {
        std::lock_guard lock(m_mutex);
        m_tone = true;
        m_toneDueAt.reset();
    }
    // CLOCK_MONOTONIC seconds when the first block of the tone fell due,
    // once it went into the pipe; absent before.
    std::optional<double> toneDueAt() const {
        std::lock_guard lock(m_mutex);
        return m_toneDueAt;
    }
    // While paused nothing is written: the source sends nothing.
    void setPaused(bool paused) {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    // Frames written so far.
    std::int64_t framesWritten() const { return m_written.load(); }
    // Frames that fell due so far, written or not: the writer's clock.
    std::int64_t framesDue() const { return m_due.load(); }
    // Frames of clips that fell due but never went into the pipe.
    std::int64_t clipFramesLost() const { return m_clipLost.load(); }

    // Takes the source away, as a device that is unplugged (a source the
    // daemon loads at its start stays).
    void unload() {
        if (m_module.isEmpty())
            return;
        stopWriting();
        const QString module = std::exchange(m_module, QString());
        m_daemon->unloadModule(module);
    }

    // Before the daemon that loads the source is started again: its old
    // pipe goes, since it refuses one that is left over.
    void removePipe() { QFile::remove(m_fifo); }
    // Writes into the pipe the daemon made at its last start.
    void reopen() {
        std::lock_guard lock(m_mutex);
        open();
    }

    static double monotonicNow() { return SystemClock::shared().monotonicSeconds(); }

private:
    static constexpr int kBlocksPerSecond = 100;
    // What may wait in the pipe while the daemon takes nothing of it.
    static constexpr int kIdleBacklogMilliseconds = 50;
    // How soon a clip's block that found the pipe full tries again.
    static constexpr std::chrono::milliseconds kFullPipeRetry {2};

    static QStringList moduleArguments(const Options& options, const QString& fifo) {
        return QStringList {QStringLiteral("source_name=") + options.name, QStringLiteral("file=") + fifo,
                            QStringLiteral("format=float32le"),
                            QStringLiteral("channels=") + QString::number(options.channels),
                            QStringLiteral("rate=") + QString::number(options.rate)} +
               options.arguments;
    }

    // With the mutex held, or before the writer runs.
    void open() {
        if (m_fd >= 0)
            ::close(m_fd);
        // The module keeps its end open for reading and writing, so this
        // open neither blocks nor fails for want of a reader.
        m_fd = ::open(m_fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            throw std::runtime_error("cannot open the pipe source's pipe: " + std::to_string(errno));
    }

    void stopWriting() {
        m_writer.request_stop();
        if (m_writer.joinable())
            m_writer.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void write(std::stop_token stop) {
        // A pipe whose reader went away takes nothing, and ends neither the
        // writing nor the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

        const int rate = m_options.rate;
        const int channels = m_options.channels;
        const int blockFrames = rate / kBlocksPerSecond;
        const int blockBytes = blockFrames * channels * int(sizeof(float));
        const int idleBytes = rate * kIdleBacklogMilliseconds / 1000 * channels * int(sizeof(float));
        std::vector<float> block(std::size_t(blockFrames) * std::size_t(channels), 0.0f);
        const double step = 2.0 * std::numbers::pi * kToneFrequency / rate;
        // Block k falls due k blocks of the writer's pace after the start.
        const auto begin = std::chrono::steady_clock::now();
        const double blockNanoseconds = 1e9 / kBlocksPerSecond / m_options.speed;
        long long dueBlocks = 0;
        const auto dueAt = [&](long long k) {
            return begin + std::chrono::nanoseconds(std::llround(double(k) * blockNanoseconds));
        };
        // The tone's phase runs on with what went into the pipe, so that a
        // stream hears it unbroken.
        long long toneFrame = 0;
        int leftQueued = 0;
        std::unique_lock lock(m_mutex);
        while (!stop.stop_requested()) {
            bool held = false;
            int queued = 0;
            if (::ioctl(m_fd, FIONREAD, &queued) < 0)
                queued = 0;
            // Something took from the pipe since the last write: a stream
            // records, and whatever fell due is written, however late.
            const bool draining = queued < leftQueued;
            while (dueAt(dueBlocks) <= std::chrono::steady_clock::now()) {
                // steady_clock is CLOCK_MONOTONIC.
                const double blockDue = std::chrono::duration<double>(dueAt(dueBlocks).time_since_epoch()).count();
                // The clip goes by at its pace whether or not it is taken,
                // unless it must go in whole.
                const std::size_t clipFrom = m_clipAt;
                const bool clipBlock = clipFrom < m_clip.size();
                const bool whole = clipBlock && m_options.wholeClips;
                const bool startsClip = m_clipAt == 0 && !m_clip.empty();
                const bool tone = m_tone;
                int toneFrames = 0;
                for (int i = 0; i < blockFrames; ++i) {
                    float value = 0.0f;
                    if (m_clipAt < m_clip.size()) {
                        value = m_clip[m_clipAt++];
                    } else if (tone) {
                        value = float(kToneAmplitude * std::sin(step * double(toneFrame + toneFrames)));
                        ++toneFrames;
                    }
                    for (int c = 0; c < channels; ++c)
                        block[std::size_t(i * channels + c)] = value;
                }
                const bool idleFull = !whole && !draining && queued + blockBytes > idleBytes;
                const ssize_t written =
                    m_paused || idleFull ? 0 : ::write(m_fd, block.data(), std::size_t(blockBytes));
                // Writes of less than a pipe's atomic size go in whole or not at all.
                if (written <= 0 && whole && !m_paused) {
                    // The same block again once the daemon has made room.
                    m_clipAt = clipFrom;
                    held = true;
                    break;
                }
                ++dueBlocks;
                m_due += blockFrames;
                if (written <= 0) {
                    if (clipBlock)
                        m_clipLost += std::int64_t(std::min(m_clipAt - clipFrom, std::size_t(blockFrames)));
                    continue;
                }
                queued += int(written);
                m_written += blockFrames;
                if (startsClip)
                    m_clipDueAt = blockDue;
                if (toneFrames > 0) {
                    if (!m_toneDueAt)
                        m_toneDueAt = blockDue;
                    toneFrame += toneFrames;
                }
            }
            leftQueued = queued;
            const auto wakeAt = held ? std::chrono::steady_clock::now() + kFullPipeRetry : dueAt(dueBlocks);
            m_wake.wait_until(lock, stop, wakeAt, [] { return false; });
        }
    }

    PrivatePulseAudio* const m_daemon = nullptr;
    const Options m_options;
    const QString m_fifo;
    QString m_module;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::vector<float> m_clip;
    std::size_t m_clipAt = 0;
    std::optional<double> m_clipDueAt;
    bool m_tone = false;
    bool m_paused = false;
    std::optional<double> m_toneDueAt;
    std::atomic<std::int64_t> m_written {0};
    std::atomic<std::int64_t> m_due {0};
    std::atomic<std::int64_t> m_clipLost {0};
    std::jthread m_writer;
};
