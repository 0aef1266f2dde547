#pragma once

#include "meeting/detection/MeetingApp.h"
#include "meeting/store/MeetingSessionJournal.h"

#include <functional>

// Meeting detection as the coordinator drives it: monitoring on and off, the
// recording's start and end, and the four hooks the coordinator installs.
// The detector calls the hooks on the GUI thread. GUI thread.
class MeetingDetector {
public:
    virtual ~MeetingDetector() = default;

    virtual void startMonitoring() = 0;
    // The coordinator passes false: a full reset of the microphone fallback.
    virtual void stopMonitoring(bool keepMicrophoneFallbackHistory) = 0;
    virtual void recordingDidStart(MeetingApp app) = 0;
    // Forgets the recorded sources and clears the shared detection state as
    // a recording's end leaves it.
    virtual void recordingDidStop() = 0;
    // The app's next call is reported again.
    virtual void clearPromptedSession(MeetingApp app) = 0;
    // What detection last saw of the current meeting's app.
    virtual const MeetingAppDetectionState& appDetectionState() const = 0;
    // The app-wide Screen Recording answer has become "denied" (on the
    // application's activation). A detector without a reaction ignores it.
    virtual void handlePermissionCacheDenied() {}

    std::function<void(MeetingApp)> onMeetingDetected;
    std::function<void(MeetingApp, MeetingStopTrigger)> onMeetingEnded;
    // Whether a note recording or a dictation runs.
    std::function<bool()> isAppRecording;
    // Whether a meeting starts, records or stops.
    std::function<bool()> isMeetingLifecycleActive;
};

// No meeting detection in this build: nothing is ever detected.
class NullMeetingDetector final : public MeetingDetector {
public:
    void startMonitoring() override {}
    void stopMonitoring(bool) override {}
    void recordingDidStart(MeetingApp) override {}
    void recordingDidStop() override { m_state.clearAfterRecording(); }
    void clearPromptedSession(MeetingApp) override {}
    const MeetingAppDetectionState& appDetectionState() const override { return m_state; }

private:
    MeetingAppDetectionState m_state;
};
