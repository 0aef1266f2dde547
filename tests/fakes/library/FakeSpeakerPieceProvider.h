#pragma once

#include "library/projection/SpeakerPieces.h"

#include <QList>

#include <optional>
#include <utility>

// Speaker pieces that tests script, and the line times each call asked for.
class FakeSpeakerPieceProvider {
public:
    using Pieces = QList<QList<SpeakerPiece>>;

    std::optional<Pieces> answer;
    QList<QList<std::pair<double, double>>> calls;

    SpeakerPieceProvider provider() {
        return [this](const QList<std::pair<double, double>>& lineTimes) {
            calls.append(lineTimes);
            return answer;
        };
    }
};
