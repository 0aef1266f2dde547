/*
 * Decides which transcript rows carry a speaker chip and when two rows count as showing the same
 * thing, which lets a list model skip change signals for rows that look the same.
 */
#include "ui/meetingpanel/MiniSegmentRow.h"

#include "meeting/store/MeetingRecordOrdering.h"

#include <algorithm>

bool MiniSegmentRow::operator==(const MiniSegmentRow& other) const {
    return showSpeakerLabel == other.showSpeakerLabel && segment.id == other.segment.id &&
           segment.startTime == other.segment.startTime && segment.speaker == other.segment.speaker &&
           canonicallyEquivalent(segment.text, other.segment.text);
}

QList<MiniSegmentRow::Layout::Row> MiniSegmentRow::Layout::rows(const QList<TranscriptSegment>& segments,
                                                                bool twoSided) {
    QList<Row> rows;
    if (segments.isEmpty())
        return rows;
    // With remote speakers A and B, the order A, A, me, B gives chips on the first, third and
    // fourth rows. Without the `me` row and with `twoSided` false there are none, so the first
    // `me` also changes earlier rows.
    const bool labelled = twoSided || std::any_of(segments.cbegin(), segments.cend(), [](const TranscriptSegment& segment) {
                              return segment.speaker.isMe();
                          });
    rows.reserve(segments.size());
    const SpeakerLabel* previous = nullptr;
    for (const TranscriptSegment& segment : segments) {
        // SpeakerLabel's equality is the chip rule's: `me` equals `me`, remote
        // names compare canonically, and no name differs from an empty one.
        const bool shows = labelled && (previous == nullptr || !(*previous == segment.speaker));
        rows.append(Row{segment, shows});
        previous = &segment.speaker;
    }
    return rows;
}
