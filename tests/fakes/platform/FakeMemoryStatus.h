#pragma once

#include "platform/memory/MemoryStatus.h"

#include <atomic>
#include <mutex>

// A resident size the test sets, and pressure events the test raises.
class FakeMemoryStatus final : public MemoryStatus {
public:
    std::atomic<double> residentMB = 0;
    bool pressureAvailable = true;

    double residentMemoryMB() const override { return residentMB; }
    bool watchPressure(std::function<void(Pressure)> handler) override {
        std::lock_guard lock(m_lock);
        ++m_watchCalls;
        m_handler = std::move(handler);
        return pressureAvailable;
    }

    int watchCalls() const {
        std::lock_guard lock(m_lock);
        return m_watchCalls;
    }
    // Delivers an event as the system would; false when nobody watches.
    bool raise(Pressure pressure) {
        std::function<void(Pressure)> handler;
        {
            std::lock_guard lock(m_lock);
            handler = m_handler;
        }
        if (!handler)
            return false;
        handler(pressure);
        return true;
    }

private:
    mutable std::mutex m_lock;
    int m_watchCalls = 0;
    std::function<void(Pressure)> m_handler;
};
