#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Joins the threads of objects that may be destroyed from inside their own
// thread (a stream ended from one of its callbacks), which cannot wait for
// themselves: such a thread is handed to the reaper's own thread, which joins
// it as soon as it ends. Its owner (the factory of those objects) outlives
// them, so its destruction waits for every thread handed over: none of them
// runs on after it.
class ThreadReaper {
public:
    ThreadReaper() = default;
    ~ThreadReaper();
    ThreadReaper(const ThreadReaper&) = delete;
    ThreadReaper& operator=(const ThreadReaper&) = delete;

    // Joins `thread` now; when it is the calling thread itself, once it
    // ends. A thread handed over must be on its way to its end.
    void join(std::thread thread);

private:
    void adopt(std::thread thread);
    void reap();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::thread> m_pending;
    bool m_quitting = false;
    // Started with the first thread handed over.
    std::thread m_worker;
};
