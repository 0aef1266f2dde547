#pragma once

#include "library/projection/LocalTimelinePatch.h"

#include <QList>

#include <optional>

// Speaker pieces that tests script, and the line times each call asked for.
class FakeSpeakerPieceProvider {
public:
    using Pieces = QList<QList<TimelinePatch::SpeakerPiece>>;

    std::optional<Pieces> answer;
    QList<QList<TimelinePatch::LineTimes>> calls;

    TimelinePatch::SpeakerPieceProvider provider() {
        return [this](const QList<TimelinePatch::LineTimes>& lineTimes) {
            calls.append(lineTimes);
            return answer;
        };
    }
};
