#pragma once

#include <optional>

// What the watchdog thread sees in one cycle.
struct WatchdogObservation {
    double monotonicSeconds = 0.0;
    double heartbeatAgeSeconds = 0.0;
    bool quitRequested = false;
    // The ordered exit is inside its termination flush or API shutdown.
    bool inTerminationGrace = false;
    bool sigtermReceived = false;
    bool suspended = false;

    bool operator==(const WatchdogObservation&) const = default;
};

// The watchdog's per-cycle decision, apart from the thread, the locks and the
// clock. It keeps the time at which it first saw the current quit phase.
class WatchdogCycle {
public:
    static constexpr double kQuitStuckSeconds = 1.0;
    // The termination flush and the API shutdown may legitimately block for a
    // while, but a hung one must not keep the process alive for ever.
    static constexpr double kTerminationFlushGraceSeconds = 10.0;
    static constexpr double kSigtermHeartbeatSeconds = 3.0;

    // True when the process must be ended now.
    bool shouldForceExit(const WatchdogObservation& observation);

private:
    std::optional<double> m_quitPhaseSince;
    bool m_quitPhaseIsGrace = false;
};
