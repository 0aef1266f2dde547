#pragma once

#include "meeting/store/MeetingTranscript.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The version this build writes; any version reads.
inline constexpr qint64 kMeetingManifestVersion = 2;

// A whole meeting transcript as the session's "manifest.json" holds it: the
// live model's content without its track files and recording state.
struct MeetingTranscriptData {
    qint64 version = kMeetingManifestVersion;
    QUuid sessionID;
    qint64 contentRevision = 0;
    QString meetingName;
    std::optional<QString> appName;
    std::optional<QString> sourceURL;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    bool hasMicTrack = false;
    QString notes;
    // In the model's own order; a reader sorts copies.
    QList<TranscriptSegment> segments;
    QList<MeetingMarker> markers;
    QList<QString> attendees;
    std::optional<QString> summary;
    std::optional<MeetingEchoSuppressionRecord> echoSuppression;
    bool operator==(const MeetingTranscriptData&) const = default;

    // The record the store writes for a live transcript: the current
    // version, and a microphone track whenever the model has a microphone
    // file, even if its flag says otherwise.
    static MeetingTranscriptData fromTranscript(const MeetingTranscript& transcript);

    // Throws StoredJsonError for a number that is not finite anywhere in the
    // record: Qt would write it as null, which no reader takes back.
    QJsonObject toJson() const;
    // Missing keys take the reader defaults (version 1, revision 0, no
    // microphone track, empty notes and lists); a missing required key or a
    // present value of the wrong type throws StoredJsonError.
    static MeetingTranscriptData fromJson(const QJsonObject& object);

    // The file's bytes: indented, keys sorted at every level. Throws as toJson.
    QByteArray encoded() const;
    // Throws StoredJsonError for bytes that are not one JSON object or not a
    // manifest.
    static MeetingTranscriptData decoded(const QByteArray& bytes);
};

// What a lookup needs of a manifest: its session and content revision. It
// reads every manifest whose full read might fail elsewhere (a damaged
// segment, a date another tool wrote with a fraction).
struct MeetingManifestHeader {
    QUuid sessionID;
    qint64 contentRevision = 0;
    bool operator==(const MeetingManifestHeader&) const = default;

    // Throws StoredJsonError without a readable "sessionID", or for a
    // "contentRevision" that is not an integer.
    static MeetingManifestHeader fromJson(const QJsonObject& object);
    static MeetingManifestHeader decoded(const QByteArray& bytes);
};
