/*
 * Keeps the process-wide compute-unit mode and a short rolling history of events behind one mutex.
 * Activating the fallback sets the mode and then records an event, and the summary reads both
 * under the lock for the report.
 */
#include "models/CoreMLFallbackRegistry.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QDateTime>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

CoreMLFallbackRegistry::CoreMLFallbackRegistry(Clock& clock) : m_clock(clock) {}

CoreMLFallbackRegistry& CoreMLFallbackRegistry::shared() {
    static CoreMLFallbackRegistry registry(SystemClock::shared());
    return registry;
}

ParakeetComputeUnitsMode CoreMLFallbackRegistry::parakeetMode() const {
    std::lock_guard lock(m_lock);
    return m_parakeetMode;
}

void CoreMLFallbackRegistry::activateParakeetFallback(const QString& trigger, const QString& error) {
    bool wasActive = false;
    {
        // The lock must end with this block: recordEvent takes the same non-recursive mutex and
        // would deadlock. A summary taken in between can show the new mode without its event.
        std::lock_guard lock(m_lock);
        wasActive = m_parakeetMode == ParakeetComputeUnitsMode::gpuFallback;
        m_parakeetMode = ParakeetComputeUnitsMode::gpuFallback;
    }
    // The three texts are filled in by one call, so a "%1" inside the error text is not replaced.
    recordEvent(u"parakeet_fallback_active trigger=%1 error=%2%3"_s.arg(
        trigger, error, wasActive ? u" (already active)"_s : QString()));
}

void CoreMLFallbackRegistry::recordEvent(const QString& text) {
    logLine(u"CoreMLFallback", u"event="_s + text);
    const auto milliseconds = static_cast<qint64>(std::floor(m_clock.nowSeconds() * 1000.0));
    const QString time = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toString(Qt::ISODate);
    std::lock_guard lock(m_lock);
    m_events.append(time + u' ' + text);
    // Drops from the front, so a thirteenth event pushes out the oldest.
    if (m_events.size() > kEventLimit)
        m_events.remove(0, m_events.size() - kEventLimit);
}

QStringList CoreMLFallbackRegistry::summary() const {
    std::lock_guard lock(m_lock);
    QStringList lines;
    const bool fallback = m_parakeetMode == ParakeetComputeUnitsMode::gpuFallback;
    lines.append(u"Core ML fallback (this launch): parakeet=%1%2 virevid_coreml_prediction_errors=not_observable"_s.arg(
        parakeetComputeUnitsModeRawText(m_parakeetMode),
        fallback ? u" (fallback after Core ML execution failure)"_s : u" (default)"_s));
    for (const QString& event : m_events)
        lines.append(u"  "_s + event);
    return lines;
}
