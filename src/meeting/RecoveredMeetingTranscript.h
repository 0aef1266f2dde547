#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct MeetingTranscript;

// What the recovery of an interrupted meeting session reads of its
// transcript: the segments and whether echo suppression was already applied.
// A value; the meeting store fills it and may change it while it commits.
struct RecoveredMeetingTranscript {
    struct Segment {
        enum class Speaker { me, remote };
        Speaker speaker = Speaker::remote;
        // Remote speakers only; none when the far side is not named.
        std::optional<QString> remoteName;
        // Seconds.
        double startTime = 0;
        double endTime = 0;
        QString text;
        // The stored segment's identifier, the last tie-breaker of the
        // reading order; null where the segment has none.
        QUuid id{};
        bool operator==(const Segment&) const = default;
    };

    QList<Segment> segments;
    bool echoSuppressionApplied = false;

    bool operator==(const RecoveredMeetingTranscript&) const = default;

    // The segments and echo state of a stored transcript.
    static RecoveredMeetingTranscript fromTranscript(const MeetingTranscript& transcript);

    // MeetingTranscript::spokenText of these segments: in the meeting's
    // reading order, without those whose trimmed text is empty, "(silence)"
    // or holds no letter. Empty when the meeting has no spoken text.
    QList<Segment> spokenSegments() const;
    // MeetingTranscript::timestampedSpeakerText of these segments: one line
    // per segment in reading order, "[elapsed] speaker: text".
    QString speakerAttributedText() const;

    // The two texts a meeting's note stores, shared by every path that makes
    // one: with a microphone track the speaker-attributed text, else the
    // spoken segments' texts separated by a blank line; and the lines
    // "[start --> end]  text" of the spoken segments. None when nothing was
    // spoken.
    struct NoteTexts {
        QString displayText;
        QString timestampedText;
        bool operator==(const NoteTexts&) const = default;
    };
    std::optional<NoteTexts> noteTexts(bool hasMicrophoneTrack) const;
};

// The same texts of a stored transcript: one definition for the recovery,
// the re-transcription and the note that mirrors a manifest.
std::optional<RecoveredMeetingTranscript::NoteTexts> meetingNoteTexts(const MeetingTranscript& transcript,
                                                                      bool hasMicrophoneTrack);
