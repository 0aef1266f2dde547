#pragma once

#include "library/projection/GapTextLines.h"
#include "text/CharacterRange.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct SpeakerTurn;

namespace TimelinePatch {

// One speaker's share of a stored line.
struct SpeakerPiece {
    QString text;
    double start = 0;
    double end = 0;
    bool operator==(const SpeakerPiece&) const = default;
};

// Given the times of the lines to re-derive, either nothing or one entry per
// stored line (in line order), each the line's speaker pieces in order. An
// empty function stands for no speaker data.
using SpeakerPieceProvider = std::function<std::optional<QList<QList<SpeakerPiece>>>(const QList<LineTimes>& lineTimes)>;

// Speaker identification's grouping of a note's aligned speaker segments by
// the lines of a timestamped text (one list per line, as pieces), or nothing
// when they do not add up to the lines.
using SpeakerSegmentGrouping = std::function<std::optional<QList<QList<SpeakerPiece>>>(
    const QString& timestampedText, const QList<SpeakerTurn>& speakerTurns,
    const std::optional<QString>& rawTimestampedText)>;

// The body of the provider the edit saving builds from a note: nothing unless
// one of the lines holds a speaker change (away from its first and last
// 2.5 ms) or overlaps no turn at all; then the grouping's pieces.
std::optional<QList<QList<SpeakerPiece>>> speakerPiecesForLines(const QList<LineTimes>& lineTimes,
                                                                const QList<SpeakerTurn>& speakerTurns,
                                                                const QString& storedLines,
                                                                const std::optional<QString>& rawTimestampedText,
                                                                const SpeakerSegmentGrouping& groupByLine);

} // namespace TimelinePatch

// The note's timestamped lines rewritten around an edit of its displayed
// text: lines outside the edit are copied as stored, changed lines keep their
// times, typed text gets estimated times and text that replaced lines takes
// over theirs. `editedRange` is the stretch of `oldText` (in user-perceived
// characters) that the editor replaced, when it knows it; a range that does
// not fit the texts is ignored. Nothing when the patch cannot be made or does
// not pass its own check, and the caller rebuilds the lines instead. Pure but
// for one "[Projection]" log line; any thread.
std::optional<QString> localTimelinePatch(const QString& oldText, const QString& storedLines, const QString& newText,
                                          const std::optional<CharacterRange>& editedRange,
                                          const TimelinePatch::SpeakerPieceProvider& speakerPieces = {});
