#pragma once

#include <QStringView>

#include <mutex>

class MemoryStatus;

// Makes memory trouble during long chunked runs visible in the log; neither
// part changes the run. Every system warning or critical pressure event is
// logged with the process's resident size, from the first bounded run until
// the process ends. One per process, owned by the composition root.
class BoundedASRMemoryPressureMonitor {
public:
    explicit BoundedASRMemoryPressureMonitor(MemoryStatus& memory);
    // The first call starts watching; later calls, from any thread, do nothing.
    void ensureStarted();

private:
    MemoryStatus& m_memory;
    std::once_flag m_started;
};

// "[BoundedASR][Memory] backend=<backend> chunks=<finished>/<total> rss_mb=<n>"
// at the start of a run (0 finished), every tenth chunk and the end; nothing
// for the chunks in between.
void logBoundedASRMemory(const MemoryStatus& memory, QStringView backend, qint64 finishedChunks, qint64 totalChunks);
