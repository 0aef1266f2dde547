#pragma once

#include <mutex>

// Stops a running streamed generation at its next piece. Read and set from
// any thread; the lock guards the one bool.
class LlamaStopFlag {
public:
    bool value() const {
        std::lock_guard lock(m_lock);
        return m_value;
    }
    void setValue(bool value) {
        std::lock_guard lock(m_lock);
        m_value = value;
    }

private:
    mutable std::mutex m_lock;
    bool m_value = false;
};
