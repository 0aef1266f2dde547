#pragma once

#include "meeting/store/MeetingEchoSuppressionRecords.h"
#include "meeting/store/MeetingTimedSentence.h"

#include "text/ProjectedSegment.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

enum class DisplayProjectionReliability;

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
    // Two `me` labels are equal whatever name either carries; remote names
    // compare as canonically equivalent text, and no name differs from an
    // empty one.
    bool operator==(const SpeakerLabel& other) const;

    // "Me", "Others" (both localised) or the remote speaker's name as it is.
    QString displayName() const;

    // {"me":{}} or {"remote":{"name":…}}: one key naming the case. Reading
    // ignores other keys and refuses an object with neither or both.
    QJsonObject toJson() const;
    static SpeakerLabel fromJson(const QJsonObject& object);
};
size_t qHash(const SpeakerLabel& label, size_t seed = 0);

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

    // The segment with every negative time (and then every time that is not
    // a number) raised to 0; unchanged when no time is negative.
    TranscriptSegment normalizedSentences() const;
    // The start in whole seconds, truncated: "%02d:%02d" below an hour, else
    // "%d:%02d:%02d".
    QString formattedTimestamp() const;

    // A stretch of the segment that speaker attribution treats as one.
    struct TimedTextUnit {
        QString text;
        double startTime = 0;
        double endTime = 0;
        bool operator==(const TimedTextUnit&) const = default;
    };
    // The whole segment as one unit, or with `useSentences` and sentences
    // that fit it, one unit per sentence that holds a letter (sentences
    // without one join the unit before them, or the next when none is).
    QList<TimedTextUnit> timedTextUnits(bool useSentences) const;

    // The reading order of segments (transcriptSegmentPrecedes).
    static bool canonicalOrder(const TranscriptSegment& a, const TranscriptSegment& b);

    // The sentences go in as "sentenceTimes", and only when they fit the
    // text; a time that is not a finite number refuses the write (throws
    // StoredJsonError), since the file could not be read back.
    QJsonObject toJson() const;
    // Sentence timing that does not fit (or is not a text) is dropped, never
    // an error: the segment itself is still good.
    static TranscriptSegment fromJson(const QJsonObject& object);
};

struct MeetingMarker {
    QUuid id;
    double timestamp = 0;
    std::optional<QString> title;
    QDateTime createdAt;
    // Titles compare as canonically equivalent text, dates by their instant.
    bool operator==(const MeetingMarker& other) const;

    // Whole seconds, negative as 0: "%02d:%02d" below an hour, else "%d:%02d:%02d".
    QString formattedTimestamp() const;

    // A timestamp that is not a finite number refuses the write (throws
    // StoredJsonError).
    QJsonObject toJson() const;
    static MeetingMarker fromJson(const QJsonObject& object);
};

struct MeetingTranscriptData;

// A meeting's transcript, live or loaded; its stored form is the record
// MeetingTranscriptData in the session's manifest.json. A value: the
// coordinator keeps the live one and publishes its changes.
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
    // at `now`, keeping the markers in marker order; returns it.
    MeetingMarker addMarker(const std::optional<QString>& title, double seconds, const QDateTime& now);
    void removeMarker(const QUuid& id);
    // With `authoritative`, `hasMicTrack` says exactly whether a microphone
    // track is given; without it a missing one leaves the flag as it was.
    void setTrackURLs(const std::optional<QString>& system, const std::optional<QString>& microphone,
                      bool authoritative);

    // A new transcription: the given segments as they are (not re-sorted),
    // no summary and no echo suppression record, since neither was made for
    // them; adds 1 to the revision.
    void replaceSegments(QList<TranscriptSegment> newSegments);

    // The segments in reading order whose trimmed text is not empty, not
    // exactly "(silence)" and holds a letter.
    QList<TranscriptSegment> spokenText() const;
    // A two-track meeting's note text: every segment in reading order as
    // "[time] Me|Others|name: text", one per line.
    QString timestampedSpeakerText() const;
    // Writes an edited display text back into the spoken segments' texts,
    // never adding, removing or retiming one; clears the summary and adds 1
    // to the revision. Throws MeetingTranscriptEditError and changes nothing
    // on any refusal. The echo suppression record stays: the edit changes
    // words, not which segments were suppressed.
    void applyTextEdit(const QString& displayText, const QList<TextAlignment::ProjectedSegment>& projectedSegments,
                       DisplayProjectionReliability reliability);

    // From the start to the end date, or to `now` while there is none, in
    // whole seconds: "37s" below a minute, "42m" below an hour, else
    // "1h 5m". A negative span reads "0s". Under a minute counts seconds, so
    // a short meeting never reads as having lasted nothing.
    QString formattedDuration(const QDateTime& now) const;

    // The live model of a stored record: the record's version is not kept,
    // it is not recording and has no track files until the store attaches
    // them.
    static MeetingTranscript fromData(const MeetingTranscriptData& data);
};

// The reading order of a transcript (transcriptSegmentPrecedes), on a copy.
QList<TranscriptSegment> sortTranscriptSegments(QList<TranscriptSegment> segments);
