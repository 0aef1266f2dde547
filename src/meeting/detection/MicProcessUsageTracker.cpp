/*
 * Tracks how long hosts have held the microphone from periodic sightings. `update` rebuilds the
 * spans, then calls `markHeld`, which refreshes the longer memory that decides when a prompt is
 * forgotten.
 */
#include "meeting/detection/MicProcessUsageTracker.h"

#include <algorithm>

namespace {

constexpr double kMinimumGapTolerance = 10.0;
constexpr double kHeldMemorySeconds = 60.0;

} // namespace

void MicProcessUsageTracker::update(const QSet<QString>& held, double now, double interval) {
    // An interval of 2 s gives the 10 s minimum, one of 5 s gives 15 s.
    const double tolerance = std::max(3.0 * interval, kMinimumGapTolerance);
    QHash<QString, Span> next;
    for (const QString& host : held) {
        const auto previous = spans.constFind(host);
        if (previous != spans.cend() && previous->lastSeen <= now && now - previous->lastSeen <= tolerance)
            next.insert(host, {previous->firstSeen, now});
        else
            next.insert(host, {now, now});
    }
    spans = std::move(next);
    markHeld(held, now);
}

void MicProcessUsageTracker::markHeld(const QSet<QString>& held, double now) {
    for (const QString& host : held)
        lastHeldAt.insert(host, now);
    for (auto it = lastHeldAt.begin(); it != lastHeldAt.end();) {
        if (now - it.value() > kHeldMemorySeconds)
            it = lastHeldAt.erase(it);
        else
            ++it;
    }
    // Runs after the expiry above, so a host leaves `prompted` in the same call that forgets it.
    for (auto it = prompted.begin(); it != prompted.end();) {
        if (!lastHeldAt.contains(*it))
            it = prompted.erase(it);
        else
            ++it;
    }
}
