#pragma once

#include "text/CharacterRange.h"
#include "text/ProjectedSegment.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

// Ties the versions of a transcript together so that times follow the
// user's edits: timed lines located in the raw text, character alignments of
// two versions, and segments carried over to an edited text. A character is
// one user-perceived character (extended grapheme cluster); every offset,
// length and limit here counts characters, and two characters are equal when
// they are canonically equivalent. Pure functions: no state, nothing thrown,
// any thread; a failure is an absent or empty result.
namespace TextAlignment {

// Ranges count characters, as everywhere in the text rules.
using ::CharacterRange;

// One timed line located in the raw text.
struct RawSegment {
    // Trimmed of white space and line breaks at both ends; never empty.
    QString text;
    CharacterRange rawRange;
    double startTime = 0;
    double endTime = 0;
    bool operator==(const RawSegment&) const = default;
};

// One timed line carried over to the display text: `ProjectedSegment`
// (text/ProjectedSegment.h), its range absent when nothing of it survived.

// For every character of the raw (older) text the offset of the same
// character in the display (newer) text, and the inverse. Entry i of
// `rawToDisplay` holds j exactly when entry j of `displayToRaw` holds i;
// mapped pairs increase in both texts and join equal characters.
struct OffsetMaps {
    std::vector<std::optional<qsizetype>> rawToDisplay;
    std::vector<std::optional<qsizetype>> displayToRaw;
    bool operator==(const OffsetMaps&) const = default;
};

struct TimestampLine {
    double start = 0;
    double end = 0;
    QString text;
    bool operator==(const TimestampLine&) const = default;
};

// "[hh:mm:ss.mmm --> hh:mm:ss.mmm] text" anywhere in the line; the hours
// take two or more digits. The text after the bracket is trimmed of spaces
// and tabs only and may be empty.
std::optional<TimestampLine> parseTimestampLine(QStringView line);

// The timed lines (timedTranscriptLines, a line break inside a line kept in
// its text as the raw text holds it) whose text is found in the raw text,
// each searched after the previous found one, in line order.
QList<RawSegment> rawSegments(const QString& rawText, const std::optional<QString>& timestampedText);

// None when the texts differ in a middle of more than 10,000 characters and
// `allowFallback` is off, or when the fallback cannot align them either.
std::optional<OffsetMaps> alignText(const QString& rawText, const QString& displayText, bool allowFallback);

// A raw offset (0 to the raw count) at which an inserted or deleted block
// may be placed.
using BoundaryTest = std::function<bool(qsizetype rawOffset)>;

// Each list entry is one character. Stricter than alignText: a middle of up
// to 10,000 characters is aligned only within 4,000 character edits; longer
// ones by words within the same budget. A pure insertion or deletion among
// repeated characters is slid left onto the first boundary it can reach.
std::optional<OffsetMaps> alignCharacters(const QStringList& rawCharacters, const QStringList& displayCharacters,
                                          const BoundaryTest& boundary = {});

OffsetMaps identityAlignment(qsizetype count);

// `first` maps text A to text B, `second` text B to text C; both must agree on
// the length of B.
OffsetMaps composeAlignments(const OffsetMaps& first, const OffsetMaps& second);

// One projected segment per raw segment, in order, with its times.
QList<ProjectedSegment> projectSegments(const QList<RawSegment>& segments, const QString& rawText,
                                        const std::vector<std::optional<qsizetype>>& rawToDisplay,
                                        const QString& displayText);

// Locates each segment text in the display text, ignoring everything but
// letters and numbers, and case; one optional range per text, in order.
QList<std::optional<CharacterRange>> projectRanges(const QStringList& segmentTexts, const QString& displayText);
// The same for a caller that holds the display text's character boundaries
// (its graphemeClusterBoundaries) already.
QList<std::optional<CharacterRange>> projectRanges(const QStringList& segmentTexts, QStringView displayText,
                                                   const QList<qsizetype>& displayBoundaries);

// The character's full lower-case mapping when that is one character,
// otherwise the character itself.
QString foldCase(const QString& character);

// Whether a character (by its first scalar) is a letter (the Alphabetic
// property) or a number (any numeric type): what the alignment keeps when it
// compares texts by their words.
bool isLetterOrNumber(QStringView character);

// Codes that compare characters as the alignment does: canonically
// equivalent characters get one code (a character whose normal form C is
// one scalar is coded by that scalar, any other by its normal form's entry
// in the table), folded codes compare case-folded characters. One table
// serves every text of one comparison.
class CharacterCodes {
public:
    int code(QStringView character);
    // The code of the character's case fold (see foldCase).
    int foldedCode(QStringView character);

private:
    QHash<QString, int> m_sequences;
    QHash<char16_t, int> m_foldedUnits;
};

} // namespace TextAlignment
