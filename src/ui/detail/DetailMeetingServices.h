#pragma once

class MeetingTranscriptStorage;
class ScreenCaptureAccess;
class ScreenRecordingAccessResolver;

// What a meeting note's page reads of the meetings: the store that holds the
// session folders' manifests and journals, whether system audio may be
// captured right now, and whether a grant waits for a restart. Without a
// store the page shows no markers and no missing-audio notice; without a
// capture access the capture counts as allowed (nothing asks permission
// here); without a resolver no restart is ever offered. All outlive the page.
struct DetailMeetingServices {
    MeetingTranscriptStorage* store = nullptr;
    const ScreenCaptureAccess* screenCapture = nullptr;
    ScreenRecordingAccessResolver* screenRecording = nullptr;
};
