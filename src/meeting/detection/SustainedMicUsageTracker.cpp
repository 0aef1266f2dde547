#include "meeting/detection/SustainedMicUsageTracker.h"

#include <algorithm>

namespace {

constexpr double kSustainedGapTolerance = 10.0;

} // namespace

bool SustainedMicUsageTracker::observe(double now, double interval) {
    isTracking = true;
    const double threshold = 3.5 * std::max(interval, 0.0);
    const double tolerance = std::max(3.0 * interval, kSustainedGapTolerance);
    if (firstSeen && lastSeen && *lastSeen <= now && now - *lastSeen <= tolerance) {
        lastSeen = now;
        return now - *firstSeen >= threshold;
    }
    firstSeen = now;
    lastSeen = now;
    return threshold <= 0;
}

void SustainedMicUsageTracker::reset() {
    *this = {};
}

void SustainedMicUsageTracker::dropSpan() {
    firstSeen.reset();
    lastSeen.reset();
}
