#pragma once

#include <QDateTime>

class Clock;
class Message;
struct MeetingTranscript;

// A meeting note is the mirror of its manifest: this writes the manifest's
// rendering into the note. The text is the timestamped speaker text for a
// two-track meeting, else the spoken segments' texts separated by a blank
// line ("No speech detected" when nothing was spoken); the timed lines are
// the spoken segments' "[start --> end]  text". The note keeps no separate
// edit, no speaker data and no translation, and takes the manifest's
// revision. Saves nothing. GUI thread, like every change of a note.
void mirrorMeetingTranscript(Message& note, const MeetingTranscript& transcript, const Clock& clock);

// Whether the meeting has a microphone track, as its manifest record says.
bool meetingHasMicrophoneTrack(const MeetingTranscript& transcript);

// The clock's wall time as the Markdown copy's "now".
QDateTime meetingMirrorNow(const Clock& clock);
