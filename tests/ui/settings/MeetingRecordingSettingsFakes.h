#pragma once

#include "fakes/meeting/HeldScreenRecordingAccessResolver.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"

#include <memory>

class SettingsStore;
class TimerSource;

// The meeting settings the Meeting Recording section edits, over the page's
// settings store, with a system that has not granted capture and an access
// resolution that answers "denied" at once unless a test holds it. The
// grant request runs here although a test runner hosts it, and resets
// nothing of the system's.
struct MeetingRecordingSettingsFakes {
    // Made on first use, so that a test seeds the store first; over the
    // overrides where a test has the real ones.
    StoredMeetingRecordingSettings& settingsOver(SettingsStore& store, TimerSource& timers) {
        if (!settings) {
            settings = std::make_unique<StoredMeetingRecordingSettings>(StoredMeetingRecordingSettings::Services{
                store, &access(), &capture(), &timers, [] {}, [] { return false; }});
        }
        return *settings;
    }
    const ScreenCaptureAccess& capture() const {
        return screenCaptureOverride ? *screenCaptureOverride : screenCapture;
    }
    ScreenRecordingAccessResolver& access() {
        return screenRecordingAccessOverride ? *screenRecordingAccessOverride : screenRecordingAccess;
    }

    FakeScreenCaptureAccess screenCapture = [] {
        FakeScreenCaptureAccess denied;
        denied.allowed = false;
        return denied;
    }();
    HeldScreenRecordingAccessResolver screenRecordingAccess;
    const ScreenCaptureAccess* screenCaptureOverride = nullptr;
    ScreenRecordingAccessResolver* screenRecordingAccessOverride = nullptr;
    std::unique_ptr<StoredMeetingRecordingSettings> settings;
};
