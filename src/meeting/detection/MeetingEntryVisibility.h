#pragma once

// When the in-app meeting entries are offered: the main window's start
// capsule and the manual start. Pure rules over one set of facts; any thread.
namespace MeetingEntryVisibility {

struct Inputs {
    // Detection sees a meeting in Zoom, Teams or Google Meet (not `other`).
    bool meetingDetected = false;
    bool systemSupportsMeetingRecording = false;
    // The meeting coordinator records a meeting.
    bool isMeetingRecording = false;
    // A meeting start or stop is in flight.
    bool isMeetingStartingOrFinishing = false;
    // The speech model is loaded.
    bool isModelLoaded = false;
    // A note recording or a dictation runs.
    bool isAppRecording = false;
    bool operator==(const Inputs&) const = default;
};

// The capsule: a known meeting is detected and a start is possible now.
bool showsEntry(const Inputs& inputs);
// The manual start: a start is possible now, detected meeting or not.
bool canStartManually(const Inputs& inputs);

} // namespace MeetingEntryVisibility
