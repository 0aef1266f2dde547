#pragma once

#include "meeting/pipeline/MeetingEchoSuppressionRecords.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Who spoke a meeting segment: the local microphone side, or the far side
// with its name when one is known.
struct SpeakerLabel {
    enum class Kind { me, remote };
    Kind kind = Kind::remote;
    // Remote speakers only.
    std::optional<QString> name;

    static SpeakerLabel me() { return {Kind::me, std::nullopt}; }
    static SpeakerLabel remote(std::optional<QString> name = std::nullopt) { return {Kind::remote, std::move(name)}; }
    bool isMe() const { return kind == Kind::me; }
    // Two `me` labels are equal whatever name either carries.
    bool operator==(const SpeakerLabel& other) const {
        return kind == other.kind && (kind == Kind::me || name == other.name);
    }

    // {"me":{}} or {"remote":{"name":…}}: one key naming the case.
    QJsonObject toJson() const;
    static SpeakerLabel fromJson(const QJsonObject& object);
};

// One piece of a meeting transcript, in seconds on the clock its holder names
// (the live clock while recording, the session clock once stored).
struct TranscriptSegment {
    QUuid id;
    SpeakerLabel speaker;
    double startTime = 0;
    double endTime = 0;
    QString text;
    std::optional<QList<MeetingTimedSentence>> sentences;
    bool operator==(const TranscriptSegment&) const = default;

    // The segment with every negative time raised to 0; unchanged when none is.
    TranscriptSegment normalizedSentences() const;

    QJsonObject toJson() const;
    static TranscriptSegment fromJson(const QJsonObject& object);
};

struct MeetingMarker {
    QUuid id;
    double timestamp = 0;
    std::optional<QString> title;
    QDateTime createdAt;
    bool operator==(const MeetingMarker&) const = default;

    // Whole seconds, negative as 0: "%02d:%02d" below an hour, else "%d:%02d:%02d".
    QString formattedTimestamp() const;

    QJsonObject toJson() const;
    static MeetingMarker fromJson(const QJsonObject& object);
};

// A meeting's transcript, live or loaded; its stored form is the session's
// manifest.json. A value: the coordinator keeps the live one and publishes
// its changes.
struct MeetingTranscript {
    QUuid sessionID;
    qint64 contentRevision = 0;
    QString meetingName;
    std::optional<QString> appName;
    std::optional<QString> sourceURL;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    QString notes;
    QList<TranscriptSegment> segments;
    QList<MeetingMarker> markers;
    QList<QString> attendees;
    std::optional<QString> summary;
    bool isRecording = false;
    // Local paths.
    std::optional<QString> systemAudioURL;
    std::optional<QString> micAudioURL;
    bool hasMicTrack = false;
    std::optional<MeetingEchoSuppressionRecord> echoSuppression;
    bool operator==(const MeetingTranscript&) const = default;

    // Appends a marker at `seconds` (0 when negative or not finite), created
    // at `now`, keeping the markers ordered by time; returns it.
    MeetingMarker addMarker(const std::optional<QString>& title, double seconds, const QDateTime& now);
    void removeMarker(const QUuid& id);
    // With `authoritative`, `hasMicTrack` says exactly whether a microphone
    // track is given; without it a missing one leaves the flag as it was.
    void setTrackURLs(const std::optional<QString>& system, const std::optional<QString>& microphone,
                      bool authoritative);

    // From the start to the end date, or to `now` while there is none, in
    // whole seconds: "42m" below an hour, else "1h 5m". A negative span
    // reads "0m".
    QString formattedDuration(const QDateTime& now) const;

    // Track paths are stored as file URLs, dates as ISO-8601.
    QJsonObject toJson() const;
    // Throws StoredJsonError for a record that is not a manifest.
    static MeetingTranscript fromJson(const QJsonObject& object);
};

// The reading order of a transcript: by start time; at equal starts the far
// side before the microphone, then by end time, then by the id's text.
QList<TranscriptSegment> sortTranscriptSegments(QList<TranscriptSegment> segments);
