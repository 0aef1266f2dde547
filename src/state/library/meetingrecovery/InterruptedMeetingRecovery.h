#pragma once

class MeetingEchoSuppression;
class MeetingTranscriptStorage;
class VirevidState;
struct InterruptedMeetingSessions;

// Turns the interrupted sessions the meeting store found into meeting notes:
// a session some note already owns only has its journal finalised, one whose
// identity clashes with a note is left for a later run, every other one gets
// a note. The index is saved once, and only after that save are the new
// sessions' journals marked committed, so an interruption anywhere leaves
// either a session without a note or a note owning its session, never two
// notes. The echo pass runs on two-sided meetings when `echoSuppression` is
// given. GUI thread, synchronous.
void recoverInterruptedMeetingSessions(VirevidState& state, MeetingTranscriptStorage& store,
                                       const InterruptedMeetingSessions& sessions,
                                       MeetingEchoSuppression* echoSuppression);
