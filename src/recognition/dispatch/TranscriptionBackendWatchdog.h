#pragma once

#include "audio/power/AwakeTime.h"

#include <QObject>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <functional>
#include <optional>
#include <stop_token>

// Watches one backend run: armed when the run starts and re-armed by every
// progress report; when no progress arrives for its time-out it fires once
// and runs its handler, which asks the backend to cancel the run. The
// time-out is awake time: time the machine spends suspended does not count.
// GUI thread only.
class TranscriptionBackendWatchdog {
public:
    using TimeoutHandler = std::function<QCoro::Task<void>()>;
    static constexpr double defaultTimeoutSeconds = 300;

    TranscriptionBackendWatchdog(double timeoutSeconds, TimeoutHandler timeoutHandler, AwakeClock awake);
    ~TranscriptionBackendWatchdog();
    TranscriptionBackendWatchdog(const TranscriptionBackendWatchdog&) = delete;
    TranscriptionBackendWatchdog& operator=(const TranscriptionBackendWatchdog&) = delete;

    // Arms, or re-arms with a fresh full time-out; also the progress signal.
    // Does nothing once fired.
    void start();
    // Disarms; a stopped watchdog can be armed again unless it fired.
    void stop();

    double timeout() const { return m_timeout; }
    quint64 generation() const { return m_generation; }
    bool didFire() const { return m_didFire; }

private:
    QCoro::Task<> runTimer(quint64 generation, double seconds, std::stop_token stop);
    void cancelTimer();

    double m_timeout;
    TimeoutHandler m_timeoutHandler;
    AwakeClock m_awake;
    quint64 m_generation = 0;
    // The stop of the current arming's timer task.
    std::optional<std::stop_source> m_timerTask;
    bool m_didFire = false;
    // Timer tasks hold the watchdog weakly through this object.
    QObject m_context;
};
