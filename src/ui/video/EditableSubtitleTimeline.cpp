/*
 * Finds the cue at a given time by a binary search over the starts, then a walk back through
 * earlier cues that may still be running. Build and lookup must see the same list, sorted by
 * start: the search relies on that order, and of the two lists only the lengths are compared.
 */
#include "EditableSubtitleTimeline.h"

#include <cmath>
#include <limits>

EditableSubtitleTimeline EditableSubtitleTimeline::build(const QList<EditableSubtitleSegment>& segments) {
    EditableSubtitleTimeline timeline;
    timeline.prefixMaximumEndTimes.reserve(segments.size());
    double running = -std::numeric_limits<double>::infinity();
    for (const EditableSubtitleSegment& segment : segments) {
        // A NaN end compares false here and leaves the maximum as it was.
        if (running <= segment.endTime) running = segment.endTime;
        timeline.prefixMaximumEndTimes.append(running);
    }
    return timeline;
}

std::optional<qsizetype> EditableSubtitleTimeline::segmentIndex(const QList<EditableSubtitleSegment>& segments,
                                                                double t) const {
    if (!std::isfinite(t) || segments.isEmpty() || prefixMaximumEndTimes.size() != segments.size()) {
        return std::nullopt;
    }
    // f = the number of leading cues starting at or before t; a NaN start
    // compares false and so counts as later than t.
    qsizetype low = 0;
    qsizetype high = segments.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (segments[middle].startTime <= t) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    qsizetype i = low - 1;
    if (i < 0) return std::nullopt;
    while (true) {
        const EditableSubtitleSegment& segment = segments[i];
        if (segment.startTime <= t && t < segment.endTime) return i;
        if (i == 0) return std::nullopt;
        --i;
        // With cues 0 to 10 and 2 to 3, t = 5 misses the second, but the first's maximum of 10
        // lets the walk go on and index 0 is returned. Equality stops it because ends are
        // exclusive.
        if (prefixMaximumEndTimes[i] <= t) return std::nullopt;
    }
}
