#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One run of consecutive aligned pieces of one speaker, as views, copies and
// exports show it. Computed on demand, never stored.
struct DiarizationManagerSpeakerBlock {
    // The block's place in its list, from 0.
    qint64 id = 0;
    // Absent when the pieces carry no speaker.
    std::optional<QString> speakerId;
    // The first piece's start and the last piece's end (not the largest).
    double startTime = 0;
    double endTime = 0;
    // Never empty, in transcript order.
    QList<DiarizationManagerAlignedSegment> segments;

    bool operator==(const DiarizationManagerSpeakerBlock&) const = default;
};
