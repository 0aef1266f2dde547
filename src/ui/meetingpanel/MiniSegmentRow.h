#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QList>

// One transcript segment as a row of the live panel's lists, and the rule
// that decides which rows carry a speaker chip.
struct MiniSegmentRow {
    TranscriptSegment segment;
    bool showSpeakerLabel = false;

    // Equal when what the row shows is: the chip flag, the segment's id,
    // start time, speaker and text (canonically equivalent), compared in that
    // order so most unchanged rows are told apart before any text. The end
    // time and the sentences are not shown, so they take no part.
    bool operator==(const MiniSegmentRow& other) const;

    struct Layout {
        struct Row {
            TranscriptSegment segment;
            bool showsSpeaker = false;
            bool operator==(const Row&) const = default;
        };

        // One row per segment, in the given order. Chips appear on the first
        // row and at every change of speaker once the list has two sides:
        // from the start in a meeting that records the microphone
        // (`twoSided`), else once the local user has spoken somewhere in it.
        static QList<Row> rows(const QList<TranscriptSegment>& segments, bool twoSided = false);
    };
};
