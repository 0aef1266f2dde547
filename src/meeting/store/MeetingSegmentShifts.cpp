/*
 * Builds the lead of each audio track in samples and moves transcript times by such a lead or by
 * an offset in seconds. One shift moves every segment by a single track's lead, the other moves
 * only the microphone's segments against the far side. Both return new lists and move sentence
 * times together with their segment's times.
 */
#include "meeting/store/MeetingSegmentShifts.h"

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <algorithm>

namespace segment_shifts {

// Does not clamp: times may still be negative afterwards, and the caller normalises the segment
// next.
void addToEveryTime(TranscriptSegment& segment, double seconds) {
    segment.startTime += seconds;
    segment.endTime += seconds;
    if (segment.sentences)
        for (MeetingTimedSentence& sentence : *segment.sentences) {
            sentence.startTime += seconds;
            sentence.endTime += seconds;
        }
}

} // namespace segment_shifts

MeetingSessionJournal::TimelineLead makeTimelineLead(const QHash<MeetingAudioStream, qint64>& leadSamples,
                                                     int sampleRate) {
    MeetingSessionJournal::TimelineLead lead;
    lead.systemSamples = std::max<qint64>(0, leadSamples.value(MeetingAudioStream::system, 0));
    lead.microphoneSamples = std::max<qint64>(0, leadSamples.value(MeetingAudioStream::microphone, 0));
    lead.sampleRate = sampleRate;
    return lead;
}

QList<TranscriptSegment> shiftingSegmentsToSessionClock(const QList<TranscriptSegment>& segments,
                                                        qint64 systemSamples, qint64 microphoneSamples,
                                                        int sampleRate, bool useMicrophoneLead) {
    // 8000 samples at 16000 move everything by 0.5 s.
    const double shift = sampleRate <= 0 ? 0.0
                                         : static_cast<double>(useMicrophoneLead ? microphoneSamples : systemSamples) /
                                               static_cast<double>(sampleRate);
    QList<TranscriptSegment> shifted;
    shifted.reserve(segments.size());
    // Each segment is taken by value, so the caller's list keeps its times. A start of -0.2 moved
    // by 0.5 ends at 0.3; raised to 0 first it would end at 0.5.
    for (TranscriptSegment segment : segments) {
        // Moved before the clamp: a time the move brings back above 0 keeps
        // its place.
        if (shift != 0)
            segment_shifts::addToEveryTime(segment, shift);
        shifted.append(segment.normalizedSentences());
    }
    return shifted;
}

QList<TranscriptSegment> shiftingTranscriptSegments(const QList<TranscriptSegment>& segments, double offsetSeconds) {
    if (offsetSeconds == 0)
        return segments;
    // Each time is held at 0 on its own, so a segment from 0.2 to 1.0 moved by -0.5 becomes 0 to
    // 0.5 and gets shorter.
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
