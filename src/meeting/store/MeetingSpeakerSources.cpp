/*
 * Flattens a stored transcript into the plain segments and timed lines that speaker identification
 * takes, copying order and times unchanged. The transcript function calls the segment function
 * once per segment.
 */
#include "meeting/store/MeetingSpeakerSources.h"

#include "meeting/store/MeetingTranscript.h"

QList<TimedText> meetingSegmentTimedLines(bool useSentences, const TranscriptSegment& segment) {
    const QList<TranscriptSegment::TimedTextUnit> units = segment.timedTextUnits(useSentences);
    QList<TimedText> lines;
    lines.reserve(units.size());
    // The values are positional, so they must follow the order of TimedText's members.
    for (const TranscriptSegment::TimedTextUnit& unit : units)
        lines.append(TimedText{unit.text, unit.startTime, unit.endTime});
    return lines;
}

QList<MeetingSpeakerSourceSegment> meetingSpeakerSourceSegments(const MeetingTranscript& transcript,
                                                                bool useSentences) {
    QList<MeetingSpeakerSourceSegment> sources;
    sources.reserve(transcript.segments.size());
    for (const TranscriptSegment& segment : transcript.segments) {
        // Positional as well: swapping startTime and endTime here would still compile.
        sources.append(MeetingSpeakerSourceSegment{segment.id, segment.speaker.isMe(), segment.startTime,
                                                   segment.endTime, segment.text,
                                                   meetingSegmentTimedLines(useSentences, segment)});
    }
    return sources;
}
