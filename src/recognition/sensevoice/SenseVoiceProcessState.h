#pragma once

#include <atomic>
#include <mutex>

// What every SenseVoice engine of a process shares: whether an MLX error may
// still be queued on a device's stream (to be drained before the next GPU
// work), and whether the missing runtime has been reported. The program's
// engines use shared(); tests give each engine group a state of its own.
// Any thread.
class SenseVoiceProcessState {
public:
    static SenseVoiceProcessState& shared();

    void markStaleMLXError();
    // Whether an error was pending; clears the flag.
    bool takeStaleMLXError();
    bool hasStaleMLXError() const;

    // True for the first call only.
    bool claimRuntimeUnavailableReport() { return !m_unavailableReported.exchange(true); }

private:
    mutable std::mutex m_staleErrorLock;
    bool m_staleError = false;
    std::atomic<bool> m_unavailableReported = false;
};
