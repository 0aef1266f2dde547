/*
 * Runs a restartable countdown as a detached coroutine and calls a handler at most once, when a
 * full period passes without a restart. Each start or stop raises a generation number and stops
 * the previous countdown, and a countdown that wakes compares its own number with the current one,
 * so a superseded one ends silently. Once fired, the object stays fired.
 */
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"

#include "core/Log.h"

#include <QPointer>
#include <QCoro/QCoroTask>

#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nobody awaits the timer task, so nothing may escape the handler.
QCoro::Task<> runTimeoutHandler(TranscriptionBackendWatchdog::TimeoutHandler handler) {
    // The call itself is inside the try as well, because a handler can throw before it has
    // returned a task.
    try {
        QCoro::Task<> cancelling = handler();
        co_await std::move(cancelling);
    } catch (const std::exception& error) {
        logLine(u"TranscriptionWatchdog", u"backend cancellation failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"TranscriptionWatchdog", u"backend cancellation failed"_s);
    }
}

QString wholeSeconds(double seconds) {
    // Converting an infinity or NaN to an integer is undefined, so these print as 0; 12.9 prints
    // as 12.
    return std::isfinite(seconds) ? QString::number(static_cast<qint64>(std::trunc(seconds))) : u"0"_s;
}

} // namespace

TranscriptionBackendWatchdog::TranscriptionBackendWatchdog(double timeoutSeconds, TimeoutHandler timeoutHandler,
                                                           AwakeClock awake)
    : m_timeout(timeoutSeconds), m_timeoutHandler(std::move(timeoutHandler)), m_awake(awake) {}

TranscriptionBackendWatchdog::~TranscriptionBackendWatchdog() {
    cancelTimer();
}

void TranscriptionBackendWatchdog::start() {
    if (m_didFire)
        return;
    const quint64 generation = ++m_generation;
    cancelTimer();
    m_timerTask.emplace();
    // Detached: it ends after its sleep, or at once when stopped.
    runTimer(generation, m_timeout, m_timerTask->get_token());
}

void TranscriptionBackendWatchdog::stop() {
    // Outdates a countdown whose sleep has already ended but which has not yet passed its checks.
    ++m_generation;
    cancelTimer();
}

void TranscriptionBackendWatchdog::cancelTimer() {
    if (m_timerTask)
        m_timerTask->request_stop();
    m_timerTask.reset();
}

QCoro::Task<> TranscriptionBackendWatchdog::runTimer(quint64 generation, double seconds, std::stop_token stop) {
    const QPointer<QObject> alive(&m_context);
    QCoro::Task<bool> sleeping = sleepForAwakeTime(m_awake, seconds, stop);
    const bool passed = co_await std::move(sleeping);
    // The order matters: the generation and the fired flag are members, so they may be read only
    // after the stop token and the weak pointer have shown that the watchdog still exists.
    if (!passed || stop.stop_requested() || !alive || generation != m_generation || m_didFire)
        co_return;
    // Set before the handler runs, so a progress report arriving during the cancellation cannot
    // arm a new countdown.
    m_didFire = true;
    m_timerTask.reset();
    logLine(u"TranscriptionWatchdog",
            u"no progress for %1s; requesting backend cancellation"_s.arg(wholeSeconds(m_timeout)));
    // The handler may end the run that owns this watchdog, so nothing of it
    // is touched once the handler started.
    const TimeoutHandler handler = m_timeoutHandler;
    QCoro::Task<> handling = runTimeoutHandler(handler);
    co_await std::move(handling);
}
