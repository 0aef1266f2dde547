#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One speaker-attributed piece of a note's transcript, in transcript order.
// Computed on demand from the timed lines and the speaker turns, never
// stored; only label overrides naming its `projectionKey` are.
struct DiarizationManagerAlignedSegment {
    // The piece's place in the note's aligned list, from 0.
    qint64 id = 0;
    // The speaker shown: the alignment's speaker with the overrides applied.
    std::optional<QString> speakerId;
    // The speaker the alignment gave the piece; absent without turns.
    std::optional<QString> originalSpeakerId;
    QString projectionKey;
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const DiarizationManagerAlignedSegment&) const = default;
};
