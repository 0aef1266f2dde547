#pragma once

#include <QString>

#include <functional>

class MeetingEchoSuppression;
class MeetingTranscriptStorage;
class VirevidState;
struct InterruptedMeetingSessions;

// What the recovery does with a recovered meeting's audio, where the program
// has it.
struct InterruptedMeetingRecoveryMedia {
    // Starts the mix of a session's two track files into its "combined.m4a",
    // the microphone laid at its offset on the system track; not waited for.
    // None: no mix.
    std::function<void(const QString& folder, const QString& systemTrack, const QString& microphoneTrack,
                       double microphoneOffsetSeconds)>
        mixTracks;
};

// Turns the interrupted sessions the meeting store found into meeting notes:
// a session some note already owns only has its journal finalised, one whose
// identity clashes with a note is left for a later run, every other one gets
// a note. The index is saved once, and only after that save are the new
// sessions' journals marked committed, so an interruption anywhere leaves
// either a session without a note or a note owning its session, never two
// notes. The echo pass runs on two-sided meetings when `echoSuppression` is
// given. GUI thread, synchronous.
//
// Each recovered meeting is left as a finished one is: its "transcript.md"
// beside the manifest, a note that says so when audio at its end has no
// text, and, once its journal is committed, both sides mixed through
// `media`. Design notes: docs/design/meeting-recovery.md.
void recoverInterruptedMeetingSessions(VirevidState& state, MeetingTranscriptStorage& store,
                                       const InterruptedMeetingSessions& sessions,
                                       MeetingEchoSuppression* echoSuppression,
                                       const InterruptedMeetingRecoveryMedia& media = {});
