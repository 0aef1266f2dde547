/*
 * Signals a closed file once: markClosed and addWaiter decide under the same lock, so a waiter is
 * either kept for the close or refused.
 */
#include "meeting/capture/MeetingMicrophoneWriterCompletion.h"

void MeetingMicrophoneWriterCompletion::markClosed() {
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return;
        m_closed = true;
        waiters.swap(m_waiters);
    }
    // The list is already swapped out, so a waiter may call back into this object without
    // deadlock.
    for (const std::function<void()>& waiter : waiters)
        waiter();
}

bool MeetingMicrophoneWriterCompletion::isClosed() const {
    std::lock_guard lock(m_lock);
    return m_closed;
}

bool MeetingMicrophoneWriterCompletion::addWaiter(std::function<void()> waiter) {
    std::lock_guard lock(m_lock);
    if (m_closed)
        return false;
    m_waiters.push_back(std::move(waiter));
    return true;
}
