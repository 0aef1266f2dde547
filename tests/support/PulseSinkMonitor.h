#pragma once

#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// A sink's monitor of a private daemon as 16 kHz mono samples, recorded by a
// parec child and counted as they arrive: the sound server's clock stands in
// for the time that passes.
class PulseSinkMonitor {
public:
    static constexpr int rate = 16'000;

    PulseSinkMonitor(PrivatePulseAudio& daemon, const QString& sink) {
        m_parec.setProgram(QStringLiteral("parec"));
        m_parec.setArguments({QStringLiteral("--server=") + daemon.server(),
                              QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                              QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        m_parec.start();
        if (!m_parec.waitForStarted(5000))
            throw std::runtime_error("parec could not be started");
        if (!spinUntil([&] {
                return !daemon.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                            .isEmpty();
            }))
            throw std::runtime_error("parec did not connect");
        // An idle null sink renders in blocks of two seconds; after a resume
        // it takes the short latency the recording asks for.
        daemon.pactl({QStringLiteral("suspend-sink"), sink, QStringLiteral("1")});
        daemon.pactl({QStringLiteral("suspend-sink"), sink, QStringLiteral("0")});
        if (!spinUntil([this] { return frames() > 0; }))
            throw std::runtime_error("the monitor delivered nothing");
    }
    ~PulseSinkMonitor() {
        m_parec.kill();
        m_parec.waitForFinished(3000);
    }

    PulseSinkMonitor(const PulseSinkMonitor&) = delete;
    PulseSinkMonitor& operator=(const PulseSinkMonitor&) = delete;

    // Frames recorded so far.
    qint64 frames() {
        take();
        return qint64(m_samples.size());
    }
    bool soundSince(qint64 frame) {
        take();
        for (qint64 i = frame; i < qint64(m_samples.size()); ++i) {
            if (m_samples[size_t(i)] != 0)
                return true;
        }
        return false;
    }
    // The samples recorded from `frame` on.
    std::vector<qint16> samplesSince(qint64 frame) {
        take();
        const auto from = std::min(size_t(std::max<qint64>(frame, 0)), m_samples.size());
        return std::vector<qint16>(m_samples.begin() + qsizetype(from), m_samples.end());
    }
    // Runs the event loop until the monitor has delivered `seconds` more.
    bool waitForSinkTime(double seconds) {
        const qint64 until = frames() + qint64(seconds * rate);
        return spinUntil([&] { return frames() >= until; });
    }

private:
    void take() {
        m_pending += m_parec.readAllStandardOutput();
        const qsizetype whole = m_pending.size() / 2 * 2;
        for (qsizetype i = 0; i < whole; i += 2)
            m_samples.push_back(qFromLittleEndian<qint16>(m_pending.constData() + i));
        m_pending.remove(0, whole);
    }

    QProcess m_parec;
    QByteArray m_pending;
    std::vector<qint16> m_samples;
};

// A suite's sound server for Qt Multimedia: a private daemon whose default
// sink is a 16 kHz mono null sink with its monitor recorded all along (which
// also keeps the sink's latency short), and the FFmpeg backend pinned. Qt
// connects to the sound server once per process and picks its backend at the
// first media player, and a sound server restarted under it leaves it without
// one for a while, so the daemon made for the suite's first run serves every
// later run of the process (--gtest_repeat). It goes after Qt Multimedia's
// own connection to it, which lives in a global object destroyed at exit
// only: a daemon stopped under that connection (as the application's post
// routines did) left libpulse freeing one of its events twice at exit, now
// and then ("Assertion '!e->dead'"). Exit handlers run in the reverse order
// of their registration, and this one is registered before the first player
// connects.
class PulsePlaybackSuite {
public:
    static void setUp(const QString& sink) {
        if (s_daemon && sink != s_sink)
            s_setUpError = "one sink serves the process: " + s_sink.toStdString();
        if (s_daemon || !s_setUpError.empty())
            return;
        s_sink = sink;
        try {
            s_daemon = new PrivatePulseAudio(
                {QStringLiteral("module-null-sink sink_name=") + sink + QStringLiteral(" rate=16000 channels=1")});
            std::atexit(&tearDown);
            s_daemon->pactl({QStringLiteral("set-default-sink"), sink});
            qputenv("PULSE_SERVER", s_daemon->server().toUtf8());
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
            s_monitor = new PulseSinkMonitor(*s_daemon, sink);
        } catch (const std::exception& error) {
            s_setUpError = error.what();
        }
    }
    // Why the daemon or its monitor could not be had; empty when they were.
    static const std::string& setUpError() { return s_setUpError; }
    static PulseSinkMonitor& monitor() { return *s_monitor; }
    static PrivatePulseAudio& daemon() { return *s_daemon; }

private:
    static void tearDown() {
        delete s_monitor;
        s_monitor = nullptr;
        delete s_daemon;
        s_daemon = nullptr;
    }

    static inline PrivatePulseAudio* s_daemon = nullptr;
    static inline PulseSinkMonitor* s_monitor = nullptr;
    static inline QString s_sink;
    static inline std::string s_setUpError;
};
