#pragma once

#include "library/record/SpeakerTurn.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The diarizer's raw segments made into the speaker turns a note stores.
// Pure apart from the "[Diarization]" log lines; any thread.

// One diarized segment with its speaker named. Times are seconds in single
// precision, as the diarizer cut them, so stored turn times carry single
// precision too.
struct SpeakerSegmentRecord {
    QString speakerId;
    float startTime = 0;
    float endTime = 0;

    bool operator==(const SpeakerSegmentRecord&) const = default;
};

// "S" + (slot + 1) for every segment, in the same order.
QList<SpeakerSegmentRecord> speakerSegmentRecords(const std::vector<Nemotron3SpeakerDetection::Segment>& segments);

// The records as turns ordered by start: times raised to 0 and, with a
// usable duration (finite, above 0), lowered to it; records that are not
// finite or empty after that are dropped (their count logged once); a
// speaker's consecutive turns less than 1 s apart, or overlapping, become
// one. Each turn gets a new id.
QList<SpeakerTurn> sanitizeSpeakerTurns(const QList<SpeakerSegmentRecord>& records,
                                        std::optional<double> audioDurationSeconds);
