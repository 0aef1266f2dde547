#pragma once

#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QList>
#include <QString>
#include <QStringView>

// The note's timed lines read as timed segments, and the segments found in
// the note's text. Pure; any thread.

// One timed line's text (trimmed, never empty) with its times in seconds.
struct TimedSegment {
    QString text;
    double startTime = 0;
    double endTime = 0;
    bool operator==(const TimedSegment&) const = default;
};

// The segments of the lines of `timestampedText` (timedTranscriptLines: a
// line break inside a line's words stays in its text, as the note's text
// holds it) that carry "[HH:MM:SS.mmm --> HH:MM:SS.mmm]" and some text after
// it, in the order of the lines. The text starts one character past the
// closing bracket (the blank that follows it) and is trimmed; an unreadable
// time counts as 0. Times are taken as they are, neither checked nor sorted.
QList<TimedSegment> parseTimestampedSegments(QStringView timestampedText);

// Segments located in the note's text, and where the search stopped.
struct LocatedSegments {
    QList<LocatedTimedLine> lines;
    // In UTF-16 code units of the text: where the next search starts.
    qsizetype cursor = 0;
};

// Each segment searched in `text` from the cursor on, ignoring case,
// diacritics and width (the collation of the user's language at primary
// strength). A found segment carries its range in user-perceived characters
// and moves the cursor to the range's end; one not found carries no range
// and leaves the cursor where it was. `cursor` counts UTF-16 code units; a
// later batch continues with the cursor this one returns.
LocatedSegments locateTimedSegments(const QString& text, const QList<TimedSegment>& segments,
                                    qsizetype cursor = 0);
