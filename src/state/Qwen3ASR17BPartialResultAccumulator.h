#pragma once

#include "core/Clock.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

// Throttles the live text of a chunked run: keeps the newest partial result
// and lets at most one publication be pending, at least `interval` seconds
// apart, the first at once; each publication carries the newest result.
// Shared between the engine's result callback (offer) and a GUI-thread task
// (take); any thread, and the lock is never held across a wait.
template <typename Result>
class PartialResultAccumulator {
public:
    explicit PartialResultAccumulator(const Clock& clock) : m_clock(clock) {}

    // The delay after which the caller publishes, when this result starts a
    // publication; none when one is pending already (it will carry this
    // result) or the run has ended.
    std::optional<double> offer(Result result, double interval) {
        std::lock_guard lock(m_lock);
        if (!m_acceptsResults)
            return std::nullopt;
        m_latest = std::move(result);
        if (m_projectionScheduled)
            return std::nullopt;
        m_projectionScheduled = true;
        return std::min(std::max(0.0, m_nextProjectionDate - m_clock.monotonicSeconds()), interval);
    }

    // The result to publish now; none after close.
    std::optional<Result> take(double interval) {
        std::lock_guard lock(m_lock);
        m_projectionScheduled = false;
        if (!m_acceptsResults)
            return std::nullopt;
        m_nextProjectionDate = m_clock.monotonicSeconds() + interval;
        return m_latest;
    }

    // The run ended: nothing more is published.
    void close() {
        std::lock_guard lock(m_lock);
        m_acceptsResults = false;
    }

    // A run that failed or was cancelled: closes, drops the pending
    // publication and hands back the newest result, all under one lock, so
    // no later offer can change what the run keeps.
    std::optional<Result> closeTakingLatest() {
        std::lock_guard lock(m_lock);
        m_acceptsResults = false;
        m_projectionScheduled = false;
        return m_latest;
    }

private:
    const Clock& m_clock;
    std::mutex m_lock;
    std::optional<Result> m_latest;
    bool m_acceptsResults = true;
    bool m_projectionScheduled = false;
    double m_nextProjectionDate = std::numeric_limits<double>::lowest();
};

// The Qwen3-ASR engine's result, defined with the engine.
struct Qwen3ASR17BTranscriptionResult;
// One per chunked Qwen3-ASR run, offered every partial result with 0.08 s.
using Qwen3ASR17BPartialResultAccumulator = PartialResultAccumulator<Qwen3ASR17BTranscriptionResult>;
