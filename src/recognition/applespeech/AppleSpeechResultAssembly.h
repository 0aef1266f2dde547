#pragma once

#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"

#include <QList>
#include <QString>

#include <optional>

struct SpeechTranscriberResult;

// How the analyser's final results become a transcription result: ordered,
// range-checked, punctuation-normalised, joined and timestamped. Pure; any
// thread.
namespace AppleSpeechResultAssembly {

// The result's text trimmed; none when that is empty (such a result is
// ignored entirely).
std::optional<QString> trimmedText(const SpeechTranscriberResult& result);
// A final result as a segment: a negative or non-finite start counts as 0;
// the end is start plus a finite, non-negative duration, else the start.
AppleSpeechSegment segmentOf(const QString& trimmedText, const SpeechTranscriberResult& result);

// Stable, by start and then end.
void sortSegments(QList<AppleSpeechSegment>& segments);
// On a sorted list: throws transcriptionFailed with "invalid_final_range"
// for a segment that ends before it starts (or has a NaN time), with
// "overlapping_final_ranges" for one that starts more than 1 ms before the
// previous one ends.
void validateFinalRanges(const QList<AppleSpeechSegment>& segments);
// The texts normalised across segment boundaries; emptied segments dropped.
// Logs "AppleSpeech: " and the summary when anything changed.
QList<AppleSpeechSegment> normalizedSegments(const QList<AppleSpeechSegment>& segments);
QString joinedText(const QList<AppleSpeechSegment>& segments);
// "[hh:mm:ss.mmm --> hh:mm:ss.mmm]  text" per segment, joined with "\n".
QString timestampedTextOf(const QList<AppleSpeechSegment>& segments);
// Milliseconds rounded half away from zero, a negative value as 0; hours
// are not wrapped at 24.
QString formatTimestamp(double seconds);

// The result of validated segments: normalised segments, joined and
// timestamped text.
AppleSpeechTranscriptionResult assembledResult(const QList<AppleSpeechSegment>& segments,
                                               const QString& resolvedLocaleIdentifier);

} // namespace AppleSpeechResultAssembly
