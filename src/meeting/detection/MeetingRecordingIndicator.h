#pragma once

#include "meeting/detection/MeetingApp.h"

#include <QString>

#include <functional>
#include <optional>

class MeetingCaptureManager;

// What the recording indicator shows, built anew by the coordinator at every
// refresh. The actions hold the coordinator weakly and do nothing once it is
// gone. GUI thread.
struct MeetingRecordingIndicatorContent {
    MeetingApp app = MeetingApp::zoom;
    // What detection saw of the app: its name for `other`, its browser for
    // Google Meet, by which its windows are found.
    MeetingAppDetectionState detection;
    // Seconds recorded so far.
    double duration = 0;
    std::optional<QString> warning;
    // Empty: no marker button.
    std::function<void()> onAddMarker;
    std::function<void()> onStop;
    // Empty: the warning has no dismiss control.
    std::function<void()> onDismiss;
    // The running capture, whose health warning and one-sided flags the view
    // reads; it outlives the indicator.
    const MeetingCaptureManager* captureManager = nullptr;
};
