#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One timed piece of a line of transcript text on its way to becoming an
// aligned segment: the text between two speaker changes, or a run of such
// pieces that sentence smoothing joined back together.
struct DiarizationManagerSentencePiece {
    // The first and last index of the split pieces of one line that a
    // smoothed piece was rebuilt from, both inclusive.
    struct SourceRange {
        qsizetype first = 0;
        qsizetype last = 0;

        bool operator==(const SourceRange&) const = default;
    };

    QString text;
    double startTime = 0;
    double endTime = 0;
    // Absent while no speaker is assigned, or when no turn overlaps or lies
    // near the piece.
    std::optional<QString> speakerId;
    // Only on pieces that sentence smoothing rebuilt.
    std::optional<SourceRange> sourceRange;

    bool operator==(const DiarizationManagerSentencePiece&) const = default;
};
