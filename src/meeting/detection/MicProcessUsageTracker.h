#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// How long each watched host has held the microphone, over the microphone
// fallback's evaluations. Times are monotonic seconds. A value; GUI thread.
struct MicProcessUsageTracker {
    struct Span {
        double firstSeen = 0;
        double lastSeen = 0;
        bool operator==(const Span&) const = default;
    };

    // The unbroken holding period of each host held at the last update.
    QHash<QString, Span> spans;
    // When each host was last seen holding the microphone, for 60 s.
    QHash<QString, double> lastHeldAt;
    // Hosts prompted for that have held the microphone within 60 s since.
    QSet<QString> prompted;
    bool operator==(const MicProcessUsageTracker&) const = default;

    // A sighting of `held` at `now`: a span goes on across gaps of up to
    // max(3 × interval, 10 s) and restarts after a longer one or a clock that
    // went back; hosts not held lose their span.
    void update(const QSet<QString>& held, double now, double interval);
    // Refreshes `lastHeldAt` for `held` and forgets hosts (and their prompt)
    // that have let go for more than 60 s.
    void markHeld(const QSet<QString>& held, double now);
};
