#pragma once

#include <coroutine>
#include <vector>

// One running duration measurement of a note, awaited by every caller that
// arrives while it runs. GUI thread only; waiters resume inside finish().
class AudioMetadataFetch {
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }

    void finish() {
        if (m_finished)
            return;
        m_finished = true;
        const std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters);
        m_waiters.clear();
        for (const std::coroutine_handle<>& waiter : waiters)
            waiter.resume();
    }

    class Awaiter {
    public:
        explicit Awaiter(AudioMetadataFetch& fetch) : m_fetch(fetch) {}
        bool await_ready() const { return m_fetch.m_finished; }
        void await_suspend(std::coroutine_handle<> waiter) { m_fetch.m_waiters.push_back(waiter); }
        void await_resume() const {}

    private:
        AudioMetadataFetch& m_fetch;
    };

    // The caller keeps the fetch alive (a shared_ptr) until the wait ends.
    Awaiter wait() { return Awaiter(*this); }

private:
    bool m_cancelled = false;
    bool m_finished = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};
