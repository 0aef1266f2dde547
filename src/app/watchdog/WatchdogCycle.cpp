#include "app/watchdog/WatchdogCycle.h"

bool WatchdogCycle::shouldForceExit(const WatchdogObservation& observation) {
    const double now = observation.monotonicSeconds;
    if (observation.quitRequested) {
        // Entering or leaving the grace restarts the window, so the steps after
        // a slow flush still get their full second.
        if (!m_quitPhaseSince || m_quitPhaseIsGrace != observation.inTerminationGrace) {
            m_quitPhaseSince = now;
            m_quitPhaseIsGrace = observation.inTerminationGrace;
        }
        const double window = m_quitPhaseIsGrace ? kTerminationFlushGraceSeconds : kQuitStuckSeconds;
        if (now - *m_quitPhaseSince > window)
            return true;
    }
    // A quit under way is covered by its own window; a suspended watchdog
    // tolerates a busy GUI thread during long transcriptions.
    return observation.sigtermReceived && !observation.quitRequested
        && observation.heartbeatAgeSeconds > kSigtermHeartbeatSeconds && !observation.suspended;
}
