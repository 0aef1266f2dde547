/*
 * Formats segment times and filters transcript segments by start time and speaker; the microphone
 * removal goes through the general one with an isMe() test.
 */
#include "meeting/coordinator/MeetingTrackSegments.h"

#include <cmath>

QString formatTranscriptTimestamp(double seconds) {
    // 3661.5 gives whole 3661 and ms 500, printed as 01:01:01.500. Hours do not wrap at 24, so
    // 90000 prints as 25:00:00.000.
    const double whole = std::trunc(seconds);
    const auto s = static_cast<qint64>(whole);
    const auto ms = static_cast<qint64>(std::trunc((seconds - whole) * 1000));
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60),
                             static_cast<long long>(ms));
}

void removeSegments(QList<TranscriptSegment>& segments,
                    const std::function<bool(const TranscriptSegment&)>& matching, double startingAt) {
    segments.removeIf([&](const TranscriptSegment& segment) {
        // The start time alone decides: a segment from 9 to 12 stays when startingAt is 10, while
        // one starting exactly at 10 goes if it matches.
        return segment.startTime >= startingAt && matching(segment);
    });
}

void removeMicrophoneSegments(QList<TranscriptSegment>& segments, double startingAt) {
    removeSegments(segments, [](const TranscriptSegment& segment) { return segment.speaker.isMe(); }, startingAt);
}

QList<TranscriptSegment> microphoneSegments(const QList<TranscriptSegment>& segments) {
    QList<TranscriptSegment> mine;
    for (const TranscriptSegment& segment : segments)
        if (segment.speaker.isMe())
            mine.append(segment);
    return mine;
}
