/*
 * Holds one press time behind a mutex: begin sets it, finish clears it, and logFnLatency prints a
 * label with the milliseconds since then, or nothing once finished.
 */
#include "voicetyping/FnLatencyTrace.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QMutexLocker>
#include <QString>

void FnLatencyTrace::begin() {
    // Read before the lock is taken, so a wait for the mutex does not move the start later.
    const double now = m_clock.monotonicSeconds();
    const QMutexLocker lock(&m_mutex);
    m_startTime = now;
    m_finished = false;
}

void FnLatencyTrace::finish() {
    const QMutexLocker lock(&m_mutex);
    m_startTime = 0;
    m_finished = true;
}

bool FnLatencyTrace::isFinished() const {
    const QMutexLocker lock(&m_mutex);
    return m_finished;
}

double FnLatencyTrace::startTime() const {
    const QMutexLocker lock(&m_mutex);
    return m_startTime;
}

void FnLatencyTrace::logFnLatency(QStringView label) const {
    const std::optional<double> origin = fnLatencyOrigin();
    if (!origin)
        return;
    const double milliseconds = (m_clock.monotonicSeconds() - *origin) * 1000.0;
    logLine(QString::asprintf("[FnLatency] +%6.1fms  ", milliseconds) + label.toString());
}

std::optional<double> FnLatencyTrace::fnLatencyOrigin() const {
    const QMutexLocker lock(&m_mutex);
    // The flag decides here, not a start time of 0.
    if (m_finished)
        return std::nullopt;
    return m_startTime;
}
