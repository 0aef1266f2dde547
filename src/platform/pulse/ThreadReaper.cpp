/*
 * Joins other threads on the spot and queues a thread that asks to join itself for a lazily
 * started worker; one lock guards the queue, the quit flag and the worker's start.
 */
#include "platform/pulse/ThreadReaper.h"

ThreadReaper::~ThreadReaper() {
    {
        std::lock_guard guard(m_lock);
        m_quitting = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void ThreadReaper::join(std::thread thread) {
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        adopt(std::move(thread));
    else
        thread.join();
}

void ThreadReaper::adopt(std::thread thread) {
    std::lock_guard guard(m_lock);
    m_pending.push_back(std::move(thread));
    if (!m_worker.joinable())
        m_worker = std::thread([this] { reap(); });
    m_changed.notify_all();
}

void ThreadReaper::reap() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [&] { return m_quitting || !m_pending.empty(); });
        while (!m_pending.empty()) {
            std::thread thread = std::move(m_pending.front());
            m_pending.pop_front();
            // Unlocked while joining, so adopt() can queue further threads while this one runs
            // out.
            guard.unlock();
            thread.join();
            guard.lock();
        }
        // Checked only once the queue is empty, so quitting still joins what was queued.
        if (m_quitting)
            return;
    }
}
