/*
 * Turns the analyser's final results into one transcription result through small steps that the
 * caller runs in order. Each result is trimmed and made a segment, the list is sorted, and its
 * ranges are validated. Then assembledResult normalises the texts and builds the joined and
 * timestamped forms. No state is kept between calls; the one side effect is a log line when
 * normalisation changed something.
 */
#include "recognition/applespeech/AppleSpeechResultAssembly.h"

#include "core/Log.h"
#include "platform/speech/SpeechAnalyzer.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "text/PunctuationNormalization.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace AppleSpeechResultAssembly {

std::optional<QString> trimmedText(const SpeechTranscriberResult& result) {
    QString text = result.text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

AppleSpeechSegment segmentOf(const QString& trimmedText, const SpeechTranscriberResult& result) {
    // The duration is added to the corrected start, not the reported one: a start of -0.2 with a
    // duration of 1.5 gives 0.0 to 1.5.
    const double start = std::isfinite(result.rangeStart) && result.rangeStart >= 0 ? result.rangeStart : 0.0;
    const double duration = result.rangeDuration;
    const double end = std::isfinite(duration) && duration >= 0 ? start + duration : start;
    return {trimmedText, start, end};
}

void sortSegments(QList<AppleSpeechSegment>& segments) {
    // Segments with equal start and end keep the order in which they arrived. The comparison needs
    // times that are not NaN to be a valid sort order, which the start and duration checks in
    // segmentOf provide.
    std::stable_sort(segments.begin(), segments.end(), [](const AppleSpeechSegment& a, const AppleSpeechSegment& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.endTime < b.endTime;
    });
}

void validateFinalRanges(const QList<AppleSpeechSegment>& segments) {
    if (segments.isEmpty())
        return;
    const auto invalid = [] {
        return AppleSpeechTranscriptionError::transcriptionFailed(
            AppleSpeechTranscriptionError::kInvalidFinalRange.toString());
    };
    // Written as a negated comparison because any comparison with NaN is false, so a NaN time
    // fails here too; a plain start > end would let it through. The first segment is checked apart
    // from the loop because it has no predecessor.
    if (!(segments.first().startTime <= segments.first().endTime))
        throw invalid();
    double previousEnd = segments.first().endTime;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const AppleSpeechSegment& segment = segments.at(i);
        if (!(segment.startTime <= segment.endTime))
            throw invalid();
        // Comparing neighbours is enough only because the list is sorted. After an end of 2.0, a
        // start of 1.9995 passes and one of 1.998 throws.
        if (segment.startTime < previousEnd - 0.001)
            throw AppleSpeechTranscriptionError::transcriptionFailed(
                AppleSpeechTranscriptionError::kOverlappingFinalRanges.toString());
        previousEnd = segment.endTime;
    }
}

QList<AppleSpeechSegment> normalizedSegments(const QList<AppleSpeechSegment>& segments) {
    QStringList texts;
    texts.reserve(segments.size());
    for (const AppleSpeechSegment& segment : segments)
        texts.append(segment.text);
    // The texts are normalised as one list, so that a rule can look across a boundary between
    // segments.
    const auto [normalized, stats] = SentenceBoundaryRules::normalizeSegments(texts);
    if (stats != SentenceBoundaryRules::NormalizationStats{})
        logLine(u"AppleSpeech: "_s + stats.summary());
    QList<AppleSpeechSegment> kept;
    // Texts and segments are paired by index, so each kept text takes the times of the segment it
    // came from. The second bound prevents reading past a shorter normalised list.
    for (qsizetype i = 0; i < segments.size() && i < normalized.size(); ++i) {
        if (normalized.at(i).isEmpty())
            continue;
        kept.append({normalized.at(i), segments.at(i).startTime, segments.at(i).endTime});
    }
    return kept;
}

QString joinedText(const QList<AppleSpeechSegment>& segments) {
    QStringList texts;
    texts.reserve(segments.size());
    for (const AppleSpeechSegment& segment : segments)
        texts.append(segment.text);
    return SentenceBoundaryRules::joinSegmentTexts(texts);
}

QString timestampedTextOf(const QList<AppleSpeechSegment>& segments) {
    QStringList lines;
    lines.reserve(segments.size());
    for (const AppleSpeechSegment& segment : segments)
        lines.append(u"["_s + formatTimestamp(segment.startTime) + u" --> "_s + formatTimestamp(segment.endTime)
                     + u"]  "_s + segment.text);
    return lines.join(u'\n');
}

QString formatTimestamp(double seconds) {
    // Rounding to whole milliseconds before splitting lets the carry reach the larger units:
    // 59.9996 becomes 60000 ms and prints as 00:01:00.000, not as 60 seconds. Likewise 3661.5
    // becomes 3661500 ms and prints as 01:01:01.500.
    const qint64 milliseconds = std::max<qint64>(0, std::llround(seconds * 1000.0));
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", milliseconds / 3'600'000, (milliseconds / 60'000) % 60,
                             (milliseconds / 1000) % 60, milliseconds % 1000);
}

// Neither sorts nor validates, so sortSegments and validateFinalRanges must have run before.
AppleSpeechTranscriptionResult assembledResult(const QList<AppleSpeechSegment>& segments,
                                               const QString& resolvedLocaleIdentifier) {
    AppleSpeechTranscriptionResult result;
    result.segments = normalizedSegments(segments);
    // Both texts are built from the normalised segments, not from the input, so that all three
    // parts of the result agree and dropped segments appear in none.
    result.text = joinedText(result.segments);
    result.timestampedText = timestampedTextOf(result.segments);
    result.resolvedLocaleIdentifier = resolvedLocaleIdentifier;
    return result;
}

} // namespace AppleSpeechResultAssembly
