#pragma once

#include <QList>
#include <QString>

#include <optional>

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
        bool operator==(const Segment&) const = default;
    };

    QList<Segment> segments;
    bool echoSuppressionApplied = false;

    bool operator==(const RecoveredMeetingTranscript&) const = default;

    // By start time (equal times keep their order), without the segments
    // whose trimmed text is empty, "(silence)" or holds no letter. Empty when
    // the meeting has no spoken text.
    QList<Segment> spokenSegments() const;
    // One line per segment by start time, "[elapsed] speaker: text": the
    // whole seconds of the start as "%02d:%02d" below an hour and
    // "%d:%02d:%02d" from an hour on; the speaker "Me", the remote name or
    // "Others".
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
