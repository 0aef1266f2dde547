#pragma once

#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// What start-up recovery hands from the scan of interrupted session folders
// to the notes it makes of them. They live for one pass and are never
// stored; the transcript is shared with whoever commits it, so records
// compare it by identity.

// An interrupted session with at least one readable track.
struct RecoverableMeetingSession {
    // Links resolved, standardised.
    QString folderURL;
    // As the interrupted-capture inspection rewrote it.
    MeetingSessionJournal journal;
    // The folder's manifest, or the recovery manifest made for it; never null.
    std::shared_ptr<MeetingTranscript> transcript;
    // The readable system track, else the readable microphone track.
    QString primaryAudioURL;
    // Only when the primary audio is the system track.
    std::optional<QString> microphoneAudioURL;
    std::optional<double> duration;
    bool operator==(const RecoverableMeetingSession&) const = default;
};

// The longest of what is known of a session's length: each track record's
// duration and the transcript's end minus its start, taking only finite
// values above 0; none when nothing qualifies.
std::optional<double> recoverableMeetingSessionDuration(const MeetingSessionJournal& journal,
                                                        const MeetingTranscript& transcript);

// Where the text of a recovered session stops short of its audio.
struct MeetingUntranscribedTail {
    // Up to here, on the session clock, the least covered side has text.
    double coveredSeconds = 0;
    // The length of that side's track.
    double trackSeconds = 0;
    bool operator==(const MeetingUntranscribedTail&) const = default;
};

// Whether a recovered session has audio past its text that no line covers:
// for the primary side (the microphone's when the primary track is the
// microphone recording) and, with a second track, the microphone side, the
// track's duration as the inspection measured it against how far that side
// is covered (its live windows, or the end of its last segment, whichever
// reaches further). A side counts as uncovered by the same rule as a tail
// at the stop: more than a fifth of the track, at most 10 s, is left. The
// least covered such side; none when every side is covered or no duration
// is known. Read after the recovered transcript is committed, whose times
// are on the session clock.
std::optional<MeetingUntranscribedTail> recoverableMeetingUntranscribedTail(const RecoverableMeetingSession& session,
                                                                           bool primaryIsMicrophone);

// Where the microphone track of a session belongs on its system track, in
// seconds: the journaled combined offset, else the difference of the two
// tracks' leads; 0 without a usable lead.
double recoveredMeetingMicrophoneOffsetSeconds(const MeetingSessionJournal& journal);

// An interrupted session without a readable track that is still owed a note.
struct UnreadableMeetingSession {
    QString folderURL;
    MeetingSessionJournal journal;
    // The folder's manifest when it exists and loads; null otherwise.
    std::shared_ptr<MeetingTranscript> transcript;
    // Both tracks and their files in one line.
    QString trackReport;
    bool operator==(const UnreadableMeetingSession&) const = default;

    // A microphone track was recorded beside a system track that was at
    // least asked for: the session's text has two sides.
    bool isDualTrack() const {
        return journal.microphoneTrack.has_value() &&
               journal.systemTrack.state != MeetingSessionJournal::TrackState::unavailable;
    }
};

// What one scan of the meetings folder found, each list oldest first.
struct InterruptedMeetingSessions {
    QList<RecoverableMeetingSession> recoverable;
    QList<UnreadableMeetingSession> unreadable;
    bool operator==(const InterruptedMeetingSessions&) const = default;
};
