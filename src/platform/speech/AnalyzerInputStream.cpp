/*
 * A bounded queue that hands buffers from a producer to a waiting reader, with all state under one
 * mutex. It can end in two ways: finish() lets the reader drain what waits, terminate() discards
 * it.
 */
#include "platform/speech/AnalyzerInputStream.h"

AnalyzerInputStream::AnalyzerInputStream(std::size_t limit) : m_limit(limit) {}

AnalyzerInputStream::YieldResult AnalyzerInputStream::yield(AnalyzerInput input) {
    {
        std::lock_guard lock(m_mutex);
        // Tested before the bound, so a full stream that has ended reports terminated, not
        // dropped.
        if (m_finished || m_terminated)
            return YieldResult::terminated;
        if (m_pending.size() >= m_limit)
            return YieldResult::dropped;
        m_pending.push_back(std::move(input));
    }
    m_changed.notify_all();
    return YieldResult::enqueued;
}

void AnalyzerInputStream::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

std::optional<AnalyzerInput> AnalyzerInputStream::next(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, stop, [this] { return !m_pending.empty() || m_finished || m_terminated; });
    // A stop request ends the wait, but a buffer already queued is still returned; only an empty
    // queue gives nothing.
    if (m_terminated || m_pending.empty())
        return std::nullopt;
    AnalyzerInput input = std::move(m_pending.front());
    m_pending.pop_front();
    ++m_taken;
    return input;
}

void AnalyzerInputStream::terminate() {
    {
        std::lock_guard lock(m_mutex);
        m_terminated = true;
        m_pending.clear();
    }
    m_changed.notify_all();
}

std::size_t AnalyzerInputStream::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

std::size_t AnalyzerInputStream::takenCount() const {
    std::lock_guard lock(m_mutex);
    return m_taken;
}

bool AnalyzerInputStream::isFinished() const {
    std::lock_guard lock(m_mutex);
    // Can be true while buffers still wait after finish().
    return m_finished || m_terminated;
}
