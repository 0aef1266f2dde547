#pragma once

#include "meeting/store/MeetingTimedSentence.h"
#include "meeting/store/MeetingTranscriptData.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// The segments of a long meeting as the meeting benchmarks store them: both
// sides in turn, each segment two timed sentences taken round-robin from a
// short list, so a stored hour has the size and shape of a real one.
inline QList<TranscriptSegment> benchMeetingSegments(double seconds, int segments, int seed) {
    static const QStringList sentences{QStringLiteral("So we agreed to move the release to Thursday."),
                                       QStringLiteral("The figures of the last quarter are checked again."),
                                       QStringLiteral("Everyone reads the notes before the review starts."),
                                       QStringLiteral("The open questions go to the tracker today.")};
    QList<TranscriptSegment> list;
    list.reserve(segments);
    const double step = seconds / segments;
    for (int i = 0; i < segments; ++i) {
        const double start = i * step;
        const QString first = sentences[(i + seed) % sentences.size()];
        const QString second = sentences[(i + seed + 1) % sentences.size()];
        TranscriptSegment segment{QUuid::createUuid(),
                                  i % 2 ? SpeakerLabel::me() : SpeakerLabel::remote(QStringLiteral("Ana")),
                                  start,
                                  start + step * 0.9,
                                  first + u' ' + second,
                                  std::nullopt};
        segment.sentences = QList<MeetingTimedSentence>{{first, start, start + step * 0.45},
                                                        {second, start + step * 0.45, start + step * 0.9}};
        list.append(std::move(segment));
    }
    return list;
}
