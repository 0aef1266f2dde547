#pragma once

#include <QtGlobal>

#include <limits>
#include <optional>

// The ping and stall state machine of the stall reporter, apart from threads
// and clocks: fed the latest pong (and sign of life) on every watchdog tick,
// it says which ping to send and whether a stall began, went on past a
// checkpoint or ended. Times are monotonic seconds. A value type, used by
// the watchdog thread only.
class MainThreadStallDetector {
public:
    enum class EventKind { none, stallBegan, stillStalled, recovered };
    struct Event {
        EventKind kind = EventKind::none;
        // The elapsed seconds, or the stall's length for `recovered`.
        double seconds = 0;
        bool operator==(const Event&) const = default;
    };
    struct Step {
        Event event;
        // The sequence number of a ping to send now.
        std::optional<quint64> ping;
        bool operator==(const Step&) const = default;
    };

    static constexpr double kStallThreshold = 5.0;
    static constexpr double kPingInterval = 1.0;
    static constexpr double kFirstCheckpoint = 10.0;

    // `pongSequence` is the last answered ping (none before the first
    // answer); `heartbeatAt` the last other sign of life from the GUI thread.
    Step evaluate(std::optional<quint64> pongSequence, double pongAt, std::optional<double> heartbeatAt, double now);

    bool isStalled() const { return m_isStalled; }

private:
    std::optional<quint64> ping(double now);
    // Doubles the next checkpoint until it lies after `elapsed`.
    void advanceCheckpointPast(double elapsed);

    std::optional<quint64> m_outstandingPingSeq;
    double m_outstandingPingSentAt = 0;
    bool m_isStalled = false;
    double m_stallStartedAt = 0;
    double m_lastPingSentAt = -std::numeric_limits<double>::infinity();
    quint64 m_nextSeq = 1;
    double m_nextCheckpoint = kFirstCheckpoint;
};
