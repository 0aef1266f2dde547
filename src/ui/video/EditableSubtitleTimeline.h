#pragma once

#include "EditableSubtitleSegment.h"

#include <QList>

#include <optional>

// The lookup companion of one sorted cue list: element i is the largest end
// among cues 0 to i, so the backward walk from the binary search stops as
// soon as no earlier cue can reach the time. Valid only with the list it was
// built from. A plain value; the lookup is pure, any thread.
struct EditableSubtitleTimeline {
    QList<double> prefixMaximumEndTimes;

    bool operator==(const EditableSubtitleTimeline&) const = default;

    static EditableSubtitleTimeline build(const QList<EditableSubtitleSegment>& segments);
    // The cue covering t; among several, the latest to start at or before t.
    // None for a non-finite t, an empty list or a timeline of another length.
    std::optional<qsizetype> segmentIndex(const QList<EditableSubtitleSegment>& segments, double t) const;
};
