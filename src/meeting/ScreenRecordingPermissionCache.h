#pragma once

#include <optional>

// The last known screen-recording permission of the running process;
// unknown until the first preflight. GUI thread only.
class ScreenRecordingPermissionCache {
public:
    enum class State { unknown, denied, granted };

    static ScreenRecordingPermissionCache& shared();

    State state() const { return m_state; }
    std::optional<double> filledAt() const { return m_filledAt; }
    void store(bool granted, double nowSeconds) {
        m_state = granted ? State::granted : State::denied;
        m_filledAt = nowSeconds;
    }
    void resetForTesting() {
        m_state = State::unknown;
        m_filledAt.reset();
    }

private:
    State m_state = State::unknown;
    std::optional<double> m_filledAt;
};
