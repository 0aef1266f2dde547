#pragma once

#include <optional>

// The span of sustained use of the default input behind generic meeting
// detection. Times are monotonic seconds. A value; GUI thread.
struct SustainedMicUsageTracker {
    std::optional<double> firstSeen;
    std::optional<double> lastSeen;
    bool isTracking = false;
    bool operator==(const SustainedMicUsageTracker&) const = default;

    // A sighting of the input in use at `now`; answers whether the use has
    // lasted 3.5 × interval. Gaps of up to max(3 × interval, 10 s) keep the
    // span; a longer gap, or a clock that went back, starts a new one.
    bool observe(double now, double interval);
    // The input is free: no span, not tracking.
    void reset();
    // The span is dropped (the input serves a recording) but tracking goes on.
    void dropSpan();
};
