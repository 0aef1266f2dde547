#pragma once

#include "text/CharacterRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class SearchTextQuery;
struct TranscriptParagraph;

// A plain paragraph of the detail page as it is drawn: its segments' texts
// joined into one text, the search matches of each segment, one link per
// segment that plays from the segment's start, and the playing band. All
// positions count user-perceived characters of `text`. Pure; any thread.
struct ComposedSegmentText {
    struct Link {
        CharacterRange range;
        QString address;
        bool operator==(const Link&) const = default;
    };

    QString text;
    QList<CharacterRange> searchMarks;
    QList<Link> links;
    // Where each segment stands in `text`, from the end of the text before
    // it (so a character merged across the seam belongs to both) to its end.
    QList<CharacterRange> segmentSpans;
    bool operator==(const ComposedSegmentText&) const = default;
};

// Joins the paragraph's segments as the text rules join lines and marks
// what the search finds in each segment's own text (a match across two
// segments is not one). The joining spaces carry no link and no mark.
ComposedSegmentText composeSegmentText(const TranscriptParagraph& paragraph, const QString& searchText);

// The playing band over the spans a composition of the same paragraph
// found, kept apart because it moves far more often than the text changes:
// from the first to the last playing segment, the joining spaces between
// them included. A segment plays when the paragraph is highlighted and the
// segment's range overlaps the playing range (neither empty).
std::optional<CharacterRange> segmentTextBand(const TranscriptParagraph& paragraph,
                                              const QList<CharacterRange>& segmentSpans, bool isHighlighted,
                                              std::optional<CharacterRange> currentHighlightRange);

// Where the query matches the text, in the text's user-perceived
// characters; a match that begins or ends inside a character is left out.
QList<CharacterRange> searchMarkRanges(const SearchTextQuery& query, QStringView text);
