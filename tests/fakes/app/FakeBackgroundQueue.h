#pragma once

#include "state/BackgroundQueue.h"

#include <functional>
#include <vector>

// Holds submitted jobs until the test runs them on its own thread.
class FakeBackgroundQueue final : public BackgroundQueue {
public:
    void submit(std::function<void()> job) override { m_jobs.push_back(std::move(job)); }

    int pendingJobs() const { return static_cast<int>(m_jobs.size()); }
    void runAll() {
        while (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.erase(m_jobs.begin());
            job();
        }
    }

private:
    std::vector<std::function<void()>> m_jobs;
};
