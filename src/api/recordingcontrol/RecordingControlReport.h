#pragma once

#include "api/protocol/StatusRecords.h"
#include "api/recordingcontrol/RecordingControlSnapshots.h"

#include <QString>
#include <QUuid>

#include <optional>

// A note of the library as reported after a stop.
struct RecordingControlNote {
    QUuid id;
    // The user's edited text when there is a non-empty one, else the text;
    // empty while the note is pending or when its status is not normal.
    QString text;
    // "normal", "failed" or "noSpeech": the resolved transcription status.
    QString status;
    // Still being recorded or transcribed.
    bool isPending = false;
    // Made by an ordinary recording (source "recorded"), not by an import, a
    // dictation or a meeting. Only such a note can be a stopped recording's.
    bool isRecorded = false;

    bool operator==(const RecordingControlNote&) const = default;
};

// The answer to a request that was not refused.
struct RecordingControlReport {
    // The same eleven cases, with the same raw texts, as the wire record's
    // outcome: one enumeration serves both.
    using Outcome = RecordingOutcome;

    Outcome outcome = Outcome::notRecording;
    // One English sentence for the user.
    QString message;
    // The state when the report was made.
    RecordingControlStatus status;
    // The note of a stopped recording or meeting.
    std::optional<QUuid> noteID;
    // That note, when the stop waited for it.
    std::optional<RecordingControlNote> note;

    bool operator==(const RecordingControlReport&) const = default;
};
