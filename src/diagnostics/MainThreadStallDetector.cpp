/*
 * Decides on each tick whether the GUI thread answers, using at most one outstanding ping. While a
 * ping is unanswered, evaluate() measures from the later of its sending time and the last
 * heartbeat, and reports the start, the checkpoints and the end of a stall. Otherwise it falls
 * through to ping(), which keeps the sending interval.
 */
#include "diagnostics/MainThreadStallDetector.h"

#include <algorithm>

MainThreadStallDetector::Step MainThreadStallDetector::evaluate(std::optional<quint64> pongSequence, double pongAt,
                                                                std::optional<double> heartbeatAt, double now) {
    if (m_outstandingPingSeq) {
        // A pong for an earlier ping has a smaller number and does not count as an answer.
        if (pongSequence && *pongSequence >= *m_outstandingPingSeq) {
            const bool wasStalled = m_isStalled;
            m_outstandingPingSeq.reset();
            m_isStalled = false;
            m_nextCheckpoint = kFirstCheckpoint;
            // A recovery takes the whole step; the next ping can go out on the next tick.
            if (wasStalled)
                return {{EventKind::recovered, std::max(0.0, pongAt - m_stallStartedAt)}, std::nullopt};
        } else {
            // No ping goes out while one is unanswered.
            double base = m_outstandingPingSentAt;
            if (heartbeatAt && *heartbeatAt > base)
                base = *heartbeatAt;
            if (m_isStalled && m_stallStartedAt < base) {
                // A sign of life after the stall began ends it; the ping
                // stays outstanding, so a new stall can begin.
                m_isStalled = false;
                m_nextCheckpoint = kFirstCheckpoint;
                return {{EventKind::recovered, base - m_stallStartedAt}, std::nullopt};
            }
            if (m_isStalled) {
                const double elapsed = now - m_stallStartedAt;
                if (m_nextCheckpoint > elapsed)
                    return {};
                advanceCheckpointPast(elapsed);
                return {{EventKind::stillStalled, elapsed}, std::nullopt};
            }
            const double elapsed = now - base;
            // Exactly 5.0 seconds is not yet a stall.
            if (!(elapsed > kStallThreshold))
                return {};
            m_isStalled = true;
            m_stallStartedAt = base;
            m_nextCheckpoint = kFirstCheckpoint;
            // A late first look skips the checkpoints already behind it.
            advanceCheckpointPast(elapsed);
            return {{EventKind::stallBegan, elapsed}, std::nullopt};
        }
    }
    return {{}, ping(now)};
}

void MainThreadStallDetector::advanceCheckpointPast(double elapsed) {
    // With the checkpoint at 10 and 25 seconds elapsed it goes to 20, then 40, so one late tick
    // gives one event instead of two.
    while (m_nextCheckpoint <= elapsed)
        m_nextCheckpoint *= 2;
}

std::optional<quint64> MainThreadStallDetector::ping(double now) {
    // The last sending time starts at minus infinity, so the first call passes at once.
    if (!(now - m_lastPingSentAt >= kPingInterval))
        return std::nullopt;
    const quint64 sequence = m_nextSeq++;
    m_outstandingPingSeq = sequence;
    m_outstandingPingSentAt = now;
    m_lastPingSentAt = now;
    return sequence;
}
