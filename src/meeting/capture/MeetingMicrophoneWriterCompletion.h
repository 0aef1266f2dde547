#pragma once

#include <functional>
#include <mutex>
#include <vector>

// One-shot signal that a meeting's microphone writer has closed its file.
// Waiters added before the close run once, on the closing thread, when it
// comes; after it, addWaiter runs nothing and reports that the writer had
// closed, so the caller acts at once. Any thread; shared by the writer and
// whoever waits on it.
class MeetingMicrophoneWriterCompletion {
public:
    // Marks the writer closed and runs the waiters (outside the lock). A
    // second call does nothing.
    void markClosed();
    bool isClosed() const;
    // Under the lock: false when the writer has already closed (the waiter
    // is not kept), true when the waiter will run at the close.
    bool addWaiter(std::function<void()> waiter);

private:
    mutable std::mutex m_lock;
    bool m_closed = false;
    std::vector<std::function<void()>> m_waiters;
};
