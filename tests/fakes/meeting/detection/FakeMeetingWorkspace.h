/*
 * Serves a list that the test replaces whole and emits signals on demand. The two are independent:
 * launch() and terminate() leave runningApplications() unchanged until setRunning() is called.
 */
#pragma once

#include "meeting/detection/MeetingWorkspace.h"

#include <mutex>
#include <vector>

// Running applications a test sets, and launches and ends it sends.
class FakeMeetingWorkspace final : public MeetingWorkspace {
public:
    int ensureWatchingCalls = 0;

    void ensureWatching() override { ++ensureWatchingCalls; }
    std::vector<MeetingEvidenceApplication> runningApplications() const override {
        std::lock_guard lock(m_mutex);
        return m_running;
    }
    void setRunning(std::vector<MeetingEvidenceApplication> running) {
        std::lock_guard lock(m_mutex);
        m_running = std::move(running);
    }
    void launch(const MeetingEvidenceApplication& application) { Q_EMIT applicationLaunched(application); }
    void terminate(const MeetingEvidenceApplication& application) { Q_EMIT applicationTerminated(application); }

private:
    // Guards m_running alone, not ensureWatchingCalls; mutable so that the const reader can lock
    // it.
    mutable std::mutex m_mutex;
    std::vector<MeetingEvidenceApplication> m_running;
};
