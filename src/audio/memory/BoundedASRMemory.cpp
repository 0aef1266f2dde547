/*
 * Writes resident-memory figures to the log from two sides: a pressure callback that is registered
 * once, and a progress line for which the run passes in its chunk counts.
 */
#include "audio/memory/BoundedASRMemory.h"

#include "core/Log.h"
#include "platform/memory/MemoryStatus.h"

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace {

QString megabytes(double value) {
    return QString::number(value, 'f', 0);
}

} // namespace

BoundedASRMemoryPressureMonitor::BoundedASRMemoryPressureMonitor(MemoryStatus& memory) : m_memory(memory) {}

void BoundedASRMemoryPressureMonitor::ensureStarted() {
    std::call_once(m_started, [this] {
        // The callback holds the MemoryStatus and not this monitor, so it depends on the lifetime
        // of the former alone.
        MemoryStatus* memory = &m_memory;
        m_memory.watchPressure([memory](MemoryStatus::Pressure pressure) {
            const QStringView level = pressure == MemoryStatus::Pressure::critical ? u"critical" : u"warning";
            logLine(u"[BoundedASR][MemoryPressure] level=%1 rss_mb=%2 action=diagnostic_only"_s.arg(
                level, megabytes(memory->residentMemoryMB())));
        });
    });
}

void logBoundedASRMemory(const MemoryStatus& memory, QStringView backend, qint64 finishedChunks, qint64 totalChunks) {
    // A run of 25 chunks logs at 0, 10, 20 and 25.
    if (finishedChunks != 0 && finishedChunks != totalChunks && finishedChunks % 10 != 0)
        return;
    logLine(u"[BoundedASR][Memory] backend=%1 chunks=%2/%3 rss_mb=%4"_s.arg(backend)
                .arg(finishedChunks)
                .arg(totalChunks)
                .arg(megabytes(memory.residentMemoryMB())));
}
