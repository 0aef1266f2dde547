#pragma once

#include <QList>
#include <QString>

// One timed piece of transcript text; times are seconds from the start of
// the note's audio. Lists keep the order of the lines they came from.
struct TimedText {
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const TimedText&) const = default;
};

// The timed lines of a timestamped transcript, in line order: duplicates,
// overlaps and lines that end before they start are kept, lines that do not
// read or whose text is blank are left out. Pure; any thread.
QList<TimedText> parseTimestampedLines(const QString& text);
