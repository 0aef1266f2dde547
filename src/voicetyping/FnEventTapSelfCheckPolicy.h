#pragma once

#include <QString>

// The key monitor's periodic decision over its tap: leave it, stop the
// monitor, rebuild the tap or switch it on again.
struct FnEventTapSelfCheckPolicy {
    enum class Action { none, stop, rebuild, reenable };

    // What the monitor sees before any live check.
    struct Observation {
        bool monitorEnabled = false;
        // The tap exists and its connection still listens.
        bool tapValid = false;
        // The tap exists and delivers.
        bool tapEnabled = false;
        // The Accessibility manager's published flag.
        bool publishedPermission = false;
    };

    // Whether the live permission check has to run: a stopped monitor and a
    // healthy tap with the grant published need none.
    static bool needsLiveCheck(const Observation& observation);
    // The repair after the live check; `observation` is taken again after it
    // (the check may have stopped the monitor).
    static Action action(const Observation& observation, bool liveCheckGranted);
    // Repair lines are thinned to attempts 1, 2, 4, 8, …
    static bool logsAttempt(int attempt);

    static QString actionName(Action action);
};
