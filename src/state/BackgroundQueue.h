#pragma once

#include <functional>

// Where work that must leave the GUI thread is queued. The job must not touch
// QObjects of the GUI thread.
class BackgroundQueue {
public:
    virtual ~BackgroundQueue() = default;
    virtual void submit(std::function<void()> job) = 0;
};

// Qt's global thread pool.
class ThreadPoolBackgroundQueue final : public BackgroundQueue {
public:
    void submit(std::function<void()> job) override;
    static ThreadPoolBackgroundQueue& shared();
};
