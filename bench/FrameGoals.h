#pragma once

// The goals of the view benchmarks' frames. A frame's wall time, from its
// change to its swap, is what a user waits for; on a loaded machine its worst
// is decided by how long the GUI thread waited for a core, so the worst is
// judged on the frame's own work (the GUI thread's CPU time over it) and the
// wall time on its median and 99th percentile.

#include "BenchGoal.h"
#include "FrameTimings.h"

#include <string>
#include <vector>

namespace bench {

// Prints the goal lines of one run of frames against `goalMs` (the median and
// the 99th percentile of `wallMs`, and the worst of `cpuMs` where given) with
// the CPU times' own line; whether every goal was met, never for no frames.
inline bool reportFrameGoals(const std::string& what, const std::vector<double>& wallMs,
                             const std::vector<double>* cpuMs, double goalMs) {
    if (wallMs.empty() || (cpuMs && cpuMs->empty())) {
        std::printf("  goal: %s: no frames, NOT MET (%s)\n", what.c_str(), loadNow().c_str());
        return false;
    }
    bool met = reportGoal({what + ", median frame", goalMs, "ms"}, percentile(wallMs, 0.5));
    met = reportGoal({what + ", 99th percentile frame", goalMs, "ms"}, percentile(wallMs, 0.99)) && met;
    if (cpuMs) {
        report(("  " + what + ", the frames' own work").c_str(), *cpuMs);
        met = reportGoal({what + ", worst frame's own work", goalMs, "ms"}, percentile(*cpuMs, 1.0)) && met;
    }
    return met;
}

} // namespace bench
