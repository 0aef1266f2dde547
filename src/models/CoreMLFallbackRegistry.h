#pragma once

#include "models/ParakeetComputeUnitsMode.h"

#include <QString>
#include <QStringList>

#include <mutex>

class Clock;

// Which compute-unit mode Parakeet uses this launch, and the last fallback
// events for the diagnostics report. The fallback is one-way: once active it
// stays for the life of the process. Any thread.
class CoreMLFallbackRegistry {
public:
    static constexpr int kEventLimit = 12;

    explicit CoreMLFallbackRegistry(Clock& clock);

    // Over the system clock, created on first use.
    static CoreMLFallbackRegistry& shared();

    ParakeetComputeUnitsMode parakeetMode() const;
    // Switches to the GPU mode and records "parakeet_fallback_active
    // trigger=<trigger> error=<error>", marked " (already active)" when it was.
    void activateParakeetFallback(const QString& trigger, const QString& error);
    // Logs "[CoreMLFallback] event=<text>" and keeps it with its UTC time.
    void recordEvent(const QString& text);
    // The mode line, then each kept event, oldest first.
    QStringList summary() const;

private:
    Clock& m_clock;
    mutable std::mutex m_lock;
    ParakeetComputeUnitsMode m_parakeetMode = ParakeetComputeUnitsMode::standard;
    QStringList m_events;
};
