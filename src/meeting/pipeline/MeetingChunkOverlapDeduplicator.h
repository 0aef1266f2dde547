#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The end of the text accepted so far for one meeting track: at most 40
// words, or 160 characters for scripts written without spaces. Empty when
// the pipeline starts.
struct MeetingChunkOverlapState {
    QString acceptedTail;
    bool operator==(const MeetingChunkOverlapState&) const = default;
};

// Removes from a window's text the beginning that repeats the end of the
// track's accepted text, since consecutive windows are recognised apart and
// a recogniser often hears the last words of one window again in the next.
// Texts compare by units: words, or single characters for Thai, Lao,
// Myanmar, Khmer, Hangul, kana and CJK ideographs, each folded for case,
// accents and width and reduced to its letters, marks and numbers. Pure.
namespace MeetingChunkOverlapDeduplicator {

struct Unit {
    // The unit's comparison form; never empty.
    QString normalized;
    // Where the unit lies in its text, in UTF-16 units, end exclusive.
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const Unit&) const = default;
};

inline constexpr int kWordUnitLimit = 40;
inline constexpr int kCharacterUnitLimit = 160;

// True when a scalar of the text is one of a script written without spaces.
bool usesCharacterUnits(QStringView text);

// The text's units in order: characters in character mode, else runs of
// non-whitespace. A candidate without a letter, mark or number (punctuation)
// yields none.
QList<Unit> units(QStringView text, bool characterMode);

// Whether an overlap of these units is long enough to be a repeat rather
// than a chance: more than 9 characters, or more than 3 words holding more
// than 15 characters together.
bool isSignificantOverlap(const QList<Unit>& overlap, bool characterMode);

// `newText` without the longest significant run at its start that repeats
// the end of `previousTail`, trimmed; at least one unit always remains.
// Unchanged (and untrimmed) when nothing qualifies.
QString deduplicate(const QString& previousTail, const QString& newText);

// The tail after `acceptedText` was stored: the two joined by a space, cut to
// the last 40 words or 160 characters, trimmed.
QString updatedTail(const QString& tail, const QString& acceptedText);

} // namespace MeetingChunkOverlapDeduplicator
