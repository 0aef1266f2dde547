#pragma once

#include "meeting/capture/MeetingCaptureManager.h"

#include <QString>

#include <functional>

// Where a Screen Recording grant request comes from: the settings page's
// grant button, the live transcript panel, or the detection hint window.
enum class ScreenRecordingGrantEntry { grantButton, livePanelOpenSettings, detectionHintOpenSettings };

// The entry's word in the request's log lines, also the reason handed to the
// access resolution: "grant_button", "live_panel_open_settings",
// "detection_hint_open_settings".
inline QString rawText(ScreenRecordingGrantEntry entry) {
    switch (entry) {
    case ScreenRecordingGrantEntry::grantButton:
        return QStringLiteral("grant_button");
    case ScreenRecordingGrantEntry::livePanelOpenSettings:
        return QStringLiteral("live_panel_open_settings");
    case ScreenRecordingGrantEntry::detectionHintOpenSettings:
        break;
    }
    return QStringLiteral("detection_hint_open_settings");
}

// The one way the meeting windows and the settings page ask the user for the
// Screen Recording grant. Windows hold this rather than the whole settings
// object, so their tests can count the requests. GUI thread.
class ScreenRecordingGrantRequester {
public:
    // Receives the resolved access state.
    using Completion = std::function<void(ScreenRecordingAccessState)>;

    virtual ~ScreenRecordingGrantRequester() = default;
    // Returns at once; the request runs later on the GUI thread. A request
    // made while another runs does not run again: its completion (if any)
    // gets the running request's state.
    virtual void requestScreenRecordingGrant(ScreenRecordingGrantEntry entry, Completion completion) = 0;
};
