#pragma once

#include "text/CharacterRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The timed lines of a note ("[HH:MM:SS.mmm --> HH:MM:SS.mmm] text") mapped
// onto the text its card shows, which may be cleaned, edited or joined into
// paragraphs: each line found there gives the range it occupies with its
// times. Ranges count user-perceived characters of the displayed text. Pure
// functions; the card calls them on the GUI thread.

// What the card's deferred parse watches: a change of either member makes it
// parse again.
struct SentenceParseTrigger {
    std::optional<QString> timestampedText;
    bool isStreaming = false;

    bool operator==(const SentenceParseTrigger&) const = default;
};

// A timed range of the displayed text, with the seconds of its line.
struct TimestampRangeEntry {
    CharacterRange range;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const TimestampRangeEntry&) const = default;
};

// "HH:MM:SS.mmm" (cut at every ":" and "."; pieces after the fourth are
// ignored) in seconds; 0 when the first four pieces do not all read as
// decimal numbers, or the sum is not finite.
double parseClockTimestamp(QStringView clock);

// The form in which line and displayed text are compared: whitespace runs as
// one space, the ASCII marks , ; : . ! ? removed, trimmed.
QString normalizeForLineMatching(QStringView text);

// Where a line's text stands in the displayed text, by the first of three
// ways that finds it: its normal form inside the displayed text's, its first
// words (at least three) with any whitespace between them, or a run of words
// of which at least four in five agree. None when no way finds it.
std::optional<CharacterRange> locateTimestampedLine(QStringView lineText, const QString& displayedText);

// Appends an entry for every line of the timed text (timedTranscriptLines,
// so the words after a line break inside a line are its text too) that
// carries a stamp and a text found in the displayed text, in line order;
// others are skipped. The list is neither cleared nor sorted.
void parseTimestampRanges(const QString& timestampedText, const QString& displayedText,
                          QList<TimestampRangeEntry>& out);
