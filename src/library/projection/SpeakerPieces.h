#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// One speaker's share of a stored timed line; times in seconds.
struct SpeakerPiece {
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const SpeakerPiece&) const = default;
};

// Asked with the (start, end) times of stored lines, in line order: nothing,
// or one entry per stored line of the note, each the pieces of that line in
// order. It reads only the note data captured when it was made.
using SpeakerPieceProvider =
    std::function<std::optional<QList<QList<SpeakerPiece>>>(const QList<std::pair<double, double>>& lineTimes)>;
