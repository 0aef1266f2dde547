#include "meeting/store/MeetingSegmentShifts.h"

#include <algorithm>

QList<TranscriptSegment> shiftingTranscriptSegments(const QList<TranscriptSegment>& segments, double offsetSeconds) {
    if (offsetSeconds == 0)
        return segments;
    const auto moved = [offsetSeconds](double seconds) { return std::max(seconds + offsetSeconds, 0.0); };
    QList<TranscriptSegment> shifted = segments;
    for (TranscriptSegment& segment : shifted) {
        if (!segment.speaker.isMe())
            continue;
        segment.startTime = moved(segment.startTime);
        segment.endTime = moved(segment.endTime);
        if (segment.sentences)
            for (MeetingTimedSentence& sentence : *segment.sentences) {
                sentence.startTime = moved(sentence.startTime);
                sentence.endTime = moved(sentence.endTime);
            }
    }
    return shifted;
}
