#pragma once

#include "text/ProjectedSegment.h"

#include <QList>
#include <QString>

#include <optional>

// How far the ranges of a display projection can be trusted, from best to
// worst. Readers that highlight by time give up on `degraded`.
enum class DisplayProjectionReliability {
    // No edit, or an edit equal to the raw text: the raw line ranges as they are.
    exact,
    // The edit was aligned character by character with the raw text.
    approximate,
    // The alignment gave up; ranges come from a plain search and may be missing.
    degraded,
};

// Which text a note shows and where each of the engine's timed lines lies in
// it. Positions count user-perceived characters.
struct DisplayProjection {
    // The edit when it differs from the raw text, else the raw text.
    QString displayText;
    // One per raw timed line found in the raw text, in the raw lines' order;
    // a range, when present, lies within `displayText`.
    QList<TextAlignment::ProjectedSegment> segments;
    DisplayProjectionReliability reliability = DisplayProjectionReliability::exact;

    bool operator==(const DisplayProjection&) const = default;
};

// The projection of a note's committed texts. Meetings never align a change
// longer than the alignment's limit and end as degraded instead. Pure; any
// thread.
DisplayProjection computeDisplayProjection(const QString& rawText, const std::optional<QString>& editedText,
                                           const std::optional<QString>& rawTimestampedText, bool isMeeting);
