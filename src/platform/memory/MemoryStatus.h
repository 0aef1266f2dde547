#pragma once

#include <functional>

// The process's memory and the system's memory pressure.
class MemoryStatus {
public:
    enum class Pressure { warning, critical };

    virtual ~MemoryStatus() = default;
    // The resident size of this process in MiB; 0 when it cannot be read.
    virtual double residentMemoryMB() const = 0;
    // Watches the system's memory pressure from now until this object goes;
    // `handler` runs on the watcher's own thread for every warning or
    // critical event. False when the system offers no pressure events.
    virtual bool watchPressure(std::function<void(Pressure)> handler) = 0;
};
