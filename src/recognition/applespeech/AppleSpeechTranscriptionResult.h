#pragma once

#include <QList>
#include <QString>

// One final piece of a system speech transcript; times are seconds from
// the start of the audio the analyser was given.
struct AppleSpeechSegment {
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const AppleSpeechSegment&) const = default;
};

// The result of every system speech transcription: the whole text, one
// timestamped line per segment, the segments in time order, and the locale
// the analyser ran with.
struct AppleSpeechTranscriptionResult {
    QString text;
    QString timestampedText;
    QList<AppleSpeechSegment> segments;
    QString resolvedLocaleIdentifier;

    bool operator==(const AppleSpeechTranscriptionResult&) const = default;
};
