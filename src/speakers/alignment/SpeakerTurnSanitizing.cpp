/*
 * Names the diarizer's slots and makes their segments into turns. Sanitizing runs in a fixed
 * order: times are checked and clamped, the remaining spans sorted by start, and neighbours
 * joined. Joining looks only at the last turn made, so it depends on the sorting before it.
 */
#include "speakers/alignment/SpeakerTurnSanitizing.h"

#include "core/Log.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A speaker who pauses for at most this long keeps one turn.
constexpr double kSanitizeTurnBridgeSeconds = 1.0;

struct SanitizedSpeakerSpan {
    QString speakerId;
    double start = 0;
    double end = 0;
};

} // namespace

QList<SpeakerSegmentRecord> speakerSegmentRecords(const std::vector<Nemotron3SpeakerDetection::Segment>& segments) {
    QList<SpeakerSegmentRecord> records;
    records.reserve(qsizetype(segments.size()));
    for (const Nemotron3SpeakerDetection::Segment& segment : segments)
        records.append(SpeakerSegmentRecord{u"S"_s + QString::number(segment.slot + 1), float(segment.start),
                                            float(segment.end)});
    return records;
}

QList<SpeakerTurn> sanitizeSpeakerTurns(const QList<SpeakerSegmentRecord>& records,
                                        std::optional<double> audioDurationSeconds) {
    // A missing, NaN, infinite, zero or negative duration sets no upper limit; times below 0 are
    // still raised.
    const bool clamps = audioDurationSeconds && std::isfinite(*audioDurationSeconds) && *audioDurationSeconds > 0;
    if (!clamps)
        logLine(u"Diarization", u"audio duration unavailable — speaker turns kept unclamped");
    const double duration = clamps ? *audioDurationSeconds : 0;

    QList<SanitizedSpeakerSpan> spans;
    spans.reserve(records.size());
    qsizetype dropped = 0;
    for (const SpeakerSegmentRecord& record : records) {
        double start = record.startTime;
        double end = record.endTime;
        // This must come before clamping: with a duration of 60, an infinite end would become 60
        // and pass for a real one.
        if (!std::isfinite(start) || !std::isfinite(end)) {
            ++dropped;
            continue;
        }
        start = std::max(start, 0.0);
        end = std::max(end, 0.0);
        if (clamps) {
            start = std::min(start, duration);
            end = std::min(end, duration);
        }
        // With a duration of 60, a segment from 58 to 63 is kept as 58 to 60, while one from 61 to
        // 63 shrinks to nothing and is dropped.
        if (start >= end) {
            ++dropped;
            continue;
        }
        spans.append(SanitizedSpeakerSpan{record.speakerId, start, end});
    }
    // The sort is stable, so segments with the same start keep the order the diarizer gave them.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SanitizedSpeakerSpan& a, const SanitizedSpeakerSpan& b) { return a.start < b.start; });
    if (dropped > 0) {
        const QString bound = clamps ? QString::asprintf("%.3f", duration) : u"unbounded"_s;
        logLine(u"Diarization", u"dropped "_s + QString::number(dropped) +
                                    u" unusable speaker segment(s) (non-finite or empty after clamping to "_s + bound +
                                    u")"_s);
    }

    QList<SpeakerTurn> turns;
    for (const SanitizedSpeakerSpan& span : spans) {
        // S1 from 0 to 2 and S1 from 2.8 to 4 become one turn from 0 to 4, and a gap of exactly 1
        // second still joins. If S2 starts at 2.5, S2 is the last turn by then and S1 begins a new
        // one.
        if (!turns.isEmpty() && turns.last().speakerId == span.speakerId &&
            span.start - turns.last().endTime <= kSanitizeTurnBridgeSeconds) {
            // A span may end inside the turn it joins: 1 to 2 after 0 to 5 must leave the end at
            // 5.
            turns.last().endTime = std::max(turns.last().endTime, span.end);
            continue;
        }
        turns.append(SpeakerTurn{QUuid::createUuid(), span.speakerId, span.start, span.end});
    }
    return turns;
}
