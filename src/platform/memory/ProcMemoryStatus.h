#pragma once

#include "platform/memory/MemoryStatus.h"

#include <QString>

#include <memory>

// The resident size from /proc/self/statm; pressure from the kernel's
// pressure stall information (/proc/pressure/memory), where a trigger fires
// when tasks stalled on memory for 10 % of a 2-second window ("some": at
// least one task, a warning; "full": all of them, critical). Where PSI is
// missing or refuses triggers, nothing is watched and one line says so.
class ProcMemoryStatus final : public MemoryStatus {
public:
    ProcMemoryStatus();
    // Reads below another folder in place of /proc.
    explicit ProcMemoryStatus(QString procRoot);
    ~ProcMemoryStatus() override;

    double residentMemoryMB() const override;
    bool watchPressure(std::function<void(Pressure)> handler) override;

private:
    struct Watcher;
    QString m_procRoot;
    std::unique_ptr<Watcher> m_watcher;
};
