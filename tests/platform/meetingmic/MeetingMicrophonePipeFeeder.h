#pragma once

#include "support/PrivatePulseAudio.h"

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

// A microphone of a private PulseAudio daemon in any rate and channel count:
// a pipe source (float32) fed block by block by a thread of its own, at
// `speed` times the pace of CLOCK_MONOTONIC (1.0003 plays a card 300 ppm
// fast: the pipe source keeps its writer's pace). It feeds silence, a tone
// from a moment the test picks (whose first frame's monotonic time it
// keeps), or nothing while paused.
//
// The daemon reads the pipe only while something records from the source;
// meanwhile at most a short backlog waits in the pipe, which a new stream
// receives at once, as a pipe source does. A writer that wakes late while
// the daemon drains the pipe writes everything that fell due meanwhile.
class MeetingMicrophonePipeFeeder {
public:
    struct Options {
        QString name;
        int rate = 16'000;
        int channels = 1;
        double speed = 1.0;
        // Extra module arguments, such as "source_properties=device.bus=usb".
        QStringList arguments;
        // From the start on, a tone instead of silence.
        bool tone = false;
    };

    static constexpr double kToneFrequency = 440.0;
    static constexpr double kToneAmplitude = 0.5;

    MeetingMicrophonePipeFeeder(PrivatePulseAudio& daemon, Options options)
        : m_daemon(daemon), m_options(std::move(options)), m_tone(m_options.tone) {
        const QString fifo = daemon.runtimePath() + u'/' + m_options.name + QStringLiteral(".fifo");
        m_module = daemon.loadModule(QStringLiteral("module-pipe-source"),
                                     QStringList {QStringLiteral("source_name=") + m_options.name,
                                                  QStringLiteral("file=") + fifo, QStringLiteral("format=float32le"),
                                                  QStringLiteral("channels=") + QString::number(m_options.channels),
                                                  QStringLiteral("rate=") + QString::number(m_options.rate)}
                                         + m_options.arguments);
        // The module keeps its end open for reading and writing, so this
        // open neither blocks nor fails for want of a reader.
        m_fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            m_daemon.unloadModule(m_module);
            throw std::runtime_error("cannot open the pipe source's pipe: " + std::to_string(error));
        }
        m_writer = std::jthread([this](std::stop_token stop) { write(stop); });
    }

    ~MeetingMicrophonePipeFeeder() {
        try {
            unload();
        } catch (const std::exception&) {
            // The daemon went first; its modules went with it.
        }
    }

    MeetingMicrophonePipeFeeder(const MeetingMicrophonePipeFeeder&) = delete;
    MeetingMicrophonePipeFeeder& operator=(const MeetingMicrophonePipeFeeder&) = delete;

    const QString& name() const { return m_options.name; }
    int rate() const { return m_options.rate; }
    int channels() const { return m_options.channels; }

    // The tone from the next block on; its first frame's time is kept.
    void startTone() {
        std::lock_guard lock(m_mutex);
        m_tone = true;
        m_toneWrittenAt.reset();
    }
    // CLOCK_MONOTONIC seconds when the first block of the tone went into
    // the pipe; absent before.
    std::optional<double> toneWrittenAt() const {
        std::lock_guard lock(m_mutex);
        return m_toneWrittenAt;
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

    // Takes the source away, as a device that is unplugged.
    void unload() {
        if (m_module.isEmpty())
            return;
        m_writer.request_stop();
        if (m_writer.joinable())
            m_writer.join();
        ::close(m_fd);
        m_fd = -1;
        const QString module = std::exchange(m_module, QString());
        m_daemon.unloadModule(module);
    }

    static double monotonicNow() {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

private:
    static constexpr int kBlocksPerSecond = 100;
    // What may wait in the pipe while the daemon takes nothing of it.
    static constexpr double kIdleBacklogSeconds = 0.05;

    void write(std::stop_token stop) {
        // A pipe whose reader went away ends the writing, not the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

        const int blockFrames = m_options.rate / kBlocksPerSecond;
        const int channels = m_options.channels;
        const int blockBytes = blockFrames * channels * int(sizeof(float));
        const int idleBytes = int(m_options.rate * kIdleBacklogSeconds) * channels * int(sizeof(float));
        std::vector<float> block(std::size_t(blockFrames) * std::size_t(channels), 0.0f);
        const double step = 2.0 * std::numbers::pi * kToneFrequency / m_options.rate;
        // Block k falls due k blocks of the writer's pace after the start.
        const auto begin = std::chrono::steady_clock::now();
        const double blockNanoseconds = 1e9 / kBlocksPerSecond / m_options.speed;
        long long dueBlocks = 0;
        const auto dueAt = [&](long long k) {
            return begin + std::chrono::nanoseconds(std::llround(double(k) * blockNanoseconds));
        };
        long long toneFrame = 0;
        int leftQueued = 0;
        std::unique_lock lock(m_mutex);
        while (!stop.stop_requested()) {
            int queued = 0;
            if (::ioctl(m_fd, FIONREAD, &queued) < 0)
                return;
            // Something took from the pipe since the last write: a stream
            // records, and whatever fell due is written, however late.
            const bool draining = queued < leftQueued;
            while (dueAt(dueBlocks) <= std::chrono::steady_clock::now()) {
                ++dueBlocks;
                m_due += blockFrames;
                if (m_paused || (!draining && queued + blockBytes > idleBytes))
                    continue;
                const bool tone = m_tone;
                for (int i = 0; i < blockFrames; ++i) {
                    const float value =
                        tone ? float(kToneAmplitude * std::sin(step * double(toneFrame + i))) : 0.0f;
                    for (int c = 0; c < channels; ++c)
                        block[std::size_t(i * channels + c)] = value;
                }
                const ssize_t written = ::write(m_fd, block.data(), std::size_t(blockBytes));
                if (written < 0 && errno != EAGAIN)
                    return;
                // Writes of less than a pipe's atomic size go in whole or not at all.
                if (written > 0) {
                    queued += int(written);
                    m_written += blockFrames;
                    if (tone) {
                        if (!m_toneWrittenAt)
                            m_toneWrittenAt = monotonicNow();
                        toneFrame += blockFrames;
                    }
                }
            }
            leftQueued = queued;
            m_wake.wait_until(lock, stop, dueAt(dueBlocks), [] { return false; });
        }
    }

    PrivatePulseAudio& m_daemon;
    const Options m_options;
    QString m_module;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_tone = false;
    bool m_paused = false;
    std::optional<double> m_toneWrittenAt;
    std::atomic<std::int64_t> m_written {0};
    std::atomic<std::int64_t> m_due {0};
    std::jthread m_writer;
};
