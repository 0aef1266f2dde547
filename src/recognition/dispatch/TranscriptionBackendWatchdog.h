#pragma once

#include "core/Clock.h"

#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>

// Watches one backend run: armed when the run starts and re-armed by every
// progress report; when no progress arrives for its time-out it fires once
// and runs its handler, which asks the backend to cancel the run. Time is the
// timer source's monotonic time, which does not advance while the machine
// sleeps. GUI thread only.
class TranscriptionBackendWatchdog {
public:
    using TimeoutHandler = std::function<QCoro::Task<void>()>;
    static constexpr double defaultTimeoutSeconds = 300;

    TranscriptionBackendWatchdog(double timeoutSeconds, TimeoutHandler timeoutHandler, TimerSource& timers);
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
    void fire(quint64 generation);

    double m_timeout;
    TimeoutHandler m_timeoutHandler;
    TimerSource& m_timers;
    quint64 m_generation = 0;
    std::unique_ptr<TimerSource::Timer> m_timer;
    bool m_didFire = false;
};
