#pragma once

// What the status menu reads and asks of meeting recording: the coordinator's
// recording flag and its starts and stops in flight, the live transcript
// panel, and the manual start that the main window's entries share. Only
// where the system can record meetings at all; without it the menu has no
// meeting rows and a meeting never disables the record row. GUI thread.
class StatusBarMeetings {
public:
    virtual ~StatusBarMeetings() = default;

    virtual bool isRecording() const = 0;
    // A meeting start or stop is in flight.
    virtual bool isStartingOrStopping() const = 0;
    virtual bool canReopenLiveTranscriptPanel() const = 0;

    // The detected meeting, else an unnamed one.
    virtual void startManualMeeting() = 0;
    // A stop from the menu bar.
    virtual void stopMeeting() = 0;
    virtual void reopenLiveTranscriptPanel() = 0;
};
