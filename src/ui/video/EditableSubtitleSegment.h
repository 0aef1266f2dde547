#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One subtitle cue of a video's note: its text and the span it covers,
// startTime <= t < endTime, in seconds. Identities are made fresh whenever a
// list is parsed or built, so they hold only within one loaded list. A plain
// value; any thread.
struct EditableSubtitleSegment {
    QUuid id;
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const EditableSubtitleSegment&) const = default;

    // The keys "id", "text", "startTime", "endTime" in that order; decoding
    // needs all four, the id in its text form and the times as numbers.
    QJsonObject toJson() const;
    static std::optional<EditableSubtitleSegment> fromJson(const QJsonObject& object);

    // The cues of a note's timestamped text, one entry a line as
    // "[HH:MM:SS.mmm --> HH:MM:SS.mmm] text"; a line without a stamp belongs
    // to the cue above it. Entries with no text or no positive span are
    // dropped; the rest come sorted by start, then end, stably.
    static QList<EditableSubtitleSegment> parseTimestampedSegments(const QString& text);
    // The list written back in the same form, one entry a line in list order,
    // texts unchanged.
    static QString timestampedText(const QList<EditableSubtitleSegment>& segments);
};

// "hours:minutes:seconds.milliseconds" in seconds, or none for another shape.
std::optional<double> parseSubtitleClockTime(const QString& clock);
