#include "recognition/dispatch/TranscriptionBackendWatchdog.h"

#include "core/Log.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nobody awaits the handler, so nothing may escape it.
QCoro::Task<> runTimeoutHandler(TranscriptionBackendWatchdog::TimeoutHandler handler) {
    try {
        co_await handler();
    } catch (const std::exception& error) {
        logLine(u"TranscriptionWatchdog", u"backend cancellation failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"TranscriptionWatchdog", u"backend cancellation failed"_s);
    }
}

} // namespace

TranscriptionBackendWatchdog::TranscriptionBackendWatchdog(double timeoutSeconds, TimeoutHandler timeoutHandler,
                                                           TimerSource& timers)
    : m_timeout(timeoutSeconds), m_timeoutHandler(std::move(timeoutHandler)), m_timers(timers) {}

TranscriptionBackendWatchdog::~TranscriptionBackendWatchdog() = default;

void TranscriptionBackendWatchdog::start() {
    if (m_didFire)
        return;
    const quint64 generation = ++m_generation;
    const double seconds = std::isfinite(m_timeout) ? std::max(m_timeout, 0.0) : 0.0;
    // The handle dies with the watchdog, so the timer never outlives it.
    m_timer = m_timers.singleShot(std::chrono::milliseconds(std::llround(seconds * 1000.0)), nullptr,
                                  [this, generation] { fire(generation); });
}

void TranscriptionBackendWatchdog::stop() {
    ++m_generation;
    m_timer.reset();
}

void TranscriptionBackendWatchdog::fire(quint64 generation) {
    if (generation != m_generation || m_didFire)
        return;
    m_didFire = true;
    logLine(u"TranscriptionWatchdog", u"no progress for %1s; requesting backend cancellation"_s.arg(
                                          static_cast<qint64>(m_timeout)));
    // The handler may end the run that owns this watchdog; nothing here is
    // touched after it started.
    runTimeoutHandler(m_timeoutHandler);
}
