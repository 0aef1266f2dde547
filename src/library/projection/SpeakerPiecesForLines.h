#pragma once

#include "library/projection/SpeakerPieces.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class SpeakerAlignment;
struct SpeakerTurn;

// The body of a note's speaker piece provider: for every line of
// `storedLines`, its aligned speaker pieces, when at least one of the asked
// lines has a speaker change inside it (a turn edge more than 2.5 ms from
// either end) or no turn over it; nothing otherwise, and nothing when the
// pieces do not fill the lines. GUI thread, as the alignment is.
std::optional<QList<QList<SpeakerPiece>>> speakerPiecesForLines(const QList<std::pair<double, double>>& lineTimes,
                                                                const QList<SpeakerTurn>& speakerTurns,
                                                                const QString& storedLines,
                                                                const std::optional<QString>& rawTimestampedText,
                                                                const SpeakerAlignment& alignment);
