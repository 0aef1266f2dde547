#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// One subtitle cue: its display lines (the first begins with the segment's
// prefix), its time span in seconds and the input segment it came from.
struct SubtitleCue {
    QStringList lines;
    double startTime = 0;
    double endTime = 0;
    int sourceIndex = 0;

    // "HH:MM:SS" + separator + milliseconds; hours take as many digits as
    // they need. Negative and non-finite times print as zero. SRT passes ",",
    // WebVTT ".".
    static QString formatTimestamp(QStringView separator, double seconds);

    bool operator==(const SubtitleCue&) const = default;
};
