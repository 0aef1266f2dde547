/*
 * Decides whether the asked lines call for a split by speaker and, if so, turns the aligned
 * segments of all stored lines into plain pieces. The turn check comes first, so the alignment
 * runs only when some asked line needs it.
 */
#include "library/projection/SpeakerPiecesForLines.h"

#include "library/projection/SpeakerAlignment.h"
#include "library/record/SpeakerTurn.h"

#include <algorithm>

namespace {

// Turn edges this close to a line's own ends are the same boundary written
// with millisecond rounding, not a change of speaker inside the line.
constexpr double kEdgeTolerance = 0.0025;

bool needsSplitting(double start, double end, const QList<SpeakerTurn>& turns) {
    const double from = start + kEdgeTolerance;
    const double to = end - kEdgeTolerance;
    bool overlapped = false;
    for (const SpeakerTurn& turn : turns) {
        if ((turn.startTime > from && turn.startTime < to) || (turn.endTime > from && turn.endTime < to))
            return true;
        overlapped = overlapped || (turn.startTime < end && turn.endTime > start);
    }
    return !overlapped;
}

} // namespace

std::optional<QList<QList<SpeakerPiece>>> speakerPiecesForLines(const QList<std::pair<double, double>>& lineTimes,
                                                                const QList<SpeakerTurn>& speakerTurns,
                                                                const QString& storedLines,
                                                                const std::optional<QString>& rawTimestampedText,
                                                                const SpeakerAlignment& alignment) {
    if (lineTimes.isEmpty())
        return std::nullopt;
    const bool anyNeedsSplitting = std::any_of(lineTimes.cbegin(), lineTimes.cend(), [&](const auto& line) {
        return needsSplitting(line.first, line.second, speakerTurns);
    });
    if (!anyNeedsSplitting)
        return std::nullopt;

    // The alignment gets all stored lines, not just the asked ones, because the caller looks
    // pieces up by stored line index.
    const std::optional<QList<QList<DiarizationManagerAlignedSegment>>> grouped =
        alignment.alignedSegmentsByLine(storedLines, speakerTurns, rawTimestampedText);
    if (!grouped)
        return std::nullopt;
    QList<QList<SpeakerPiece>> pieces;
    pieces.reserve(grouped->size());
    // Empty groups are passed on as empty lists; dropping them would shift the index of the lines
    // that follow.
    for (const QList<DiarizationManagerAlignedSegment>& line : *grouped) {
        QList<SpeakerPiece> linePieces;
        linePieces.reserve(line.size());
        for (const DiarizationManagerAlignedSegment& segment : line)
            linePieces.append(SpeakerPiece{segment.text, segment.startTime, segment.endTime});
        pieces.append(std::move(linePieces));
    }
    return pieces;
}
