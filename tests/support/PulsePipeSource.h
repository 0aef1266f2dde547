#pragma once

#include "support/PrivatePulseAudio.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

// A microphone of a private PulseAudio daemon that hears a steady sound at
// the pace of real time, whatever the load: a pipe source fed, block by
// block on the steady clock, by a writer thread of the test's own. (The
// daemon's own sine source hands a stream two seconds of tone at once, and a
// loopback that carries it into a null sink is starved into silence on a busy
// machine.)
//
// The daemon reads the pipe only while something records from the source, so
// the writer leaves at most a short backlog in it when nobody takes it: the
// sound nobody records is gone, as a real microphone's is, and a new stream is
// not handed seconds of old sound at once. A writer that wakes late while the
// daemon drains the pipe writes everything that fell due meanwhile, so what a
// stream receives has no gap.
class PulsePipeSource {
public:
    enum class Sound { tone, silence };

    // The tone is 440 Hz at amplitude 0.5.
    static constexpr double kToneFrequency = 440.0;
    static constexpr double kToneAmplitude = 0.5;

    PulsePipeSource(PrivatePulseAudio& daemon, QString name, Sound sound, int rate = 48'000)
        : m_daemon(daemon), m_name(std::move(name)), m_sound(sound), m_rate(rate) {
        const QString fifo = daemon.runtimePath() + u'/' + m_name + QStringLiteral(".fifo");
        m_module = daemon.loadModule(QStringLiteral("module-pipe-source"),
                                     {QStringLiteral("source_name=") + m_name, QStringLiteral("file=") + fifo,
                                      QStringLiteral("format=float32le"), QStringLiteral("channels=1"),
                                      QStringLiteral("rate=") + QString::number(rate)});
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

    ~PulsePipeSource() {
        try {
            unload();
        } catch (const std::exception&) {
            // The daemon went first; its modules went with it.
        }
    }

    PulsePipeSource(const PulsePipeSource&) = delete;
    PulsePipeSource& operator=(const PulsePipeSource&) = delete;

    const QString& name() const { return m_name; }

    // Plays `samples` (mono, at the source's rate) once from the next block
    // on, in place of the steady sound, which follows it again.
    void play(std::vector<float> samples) {
        std::lock_guard lock(m_mutex);
        m_clip = std::move(samples);
        m_clipAt = 0;
    }
    // Whether the last clip given to play() has been written out whole.
    bool hasPlayed() const {
        std::lock_guard lock(m_mutex);
        return m_clipAt >= m_clip.size();
    }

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

private:
    static constexpr std::chrono::milliseconds kBlock {10};
    // What may wait in the pipe while the daemon takes nothing of it.
    static constexpr std::chrono::milliseconds kIdleBacklog {50};

    void write(std::stop_token stop) {
        // A pipe whose reader went away ends the writing, not the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

        const int blockFrames = int(m_rate * kBlock.count() / 1000);
        const int blockBytes = blockFrames * int(sizeof(float));
        const int idleBytes = int(m_rate * kIdleBacklog.count() / 1000) * int(sizeof(float));
        std::vector<float> block(std::size_t(blockFrames), 0.0f);
        const double step = 2.0 * std::numbers::pi * kToneFrequency / m_rate;
        long long frame = 0;
        int leftQueued = 0;
        auto due = std::chrono::steady_clock::now();
        std::unique_lock lock(m_mutex);
        while (!stop.stop_requested()) {
            int queued = 0;
            if (::ioctl(m_fd, FIONREAD, &queued) < 0)
                return;
            // Something took from the pipe since the last write: a stream
            // records, and whatever fell due is written, however late.
            const bool draining = queued < leftQueued;
            while (due <= std::chrono::steady_clock::now()) {
                fill(block, frame, step);
                frame += blockFrames;
                due += kBlock;
                if (!draining && queued + blockBytes > idleBytes)
                    continue;
                const ssize_t written = ::write(m_fd, block.data(), std::size_t(blockBytes));
                if (written < 0 && errno != EAGAIN)
                    return;
                // Writes of less than a pipe's atomic size go in whole or not at all.
                if (written > 0)
                    queued += int(written);
            }
            leftQueued = queued;
            m_wake.wait_until(lock, stop, due, [] { return false; });
        }
    }

    // The next block of the clip, then of the steady sound.
    void fill(std::vector<float>& block, long long frame, double step) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (m_clipAt < m_clip.size()) {
                block[i] = m_clip[m_clipAt++];
            } else {
                block[i] = m_sound == Sound::tone
                               ? float(kToneAmplitude * std::sin(step * double(frame + (long long)i)))
                               : 0.0f;
            }
        }
    }

    PrivatePulseAudio& m_daemon;
    const QString m_name;
    const Sound m_sound;
    const int m_rate;
    QString m_module;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::vector<float> m_clip;
    std::size_t m_clipAt = 0;
    std::jthread m_writer;
};
