#pragma once

#include "meeting/detection/MeetingApp.h"
#include "meeting/detection/MeetingDetectionState.h"
#include "meeting/store/MeetingSessionJournal.h"

#include <QObject>

#include <functional>

// Meeting detection as the coordinator drives it: monitoring on and off, the
// recording's start and end, and the four hooks the coordinator installs.
// The detector calls the hooks on the GUI thread. What it believes now is
// observable: `stateChanged` follows every change of `detectionState()`.
// GUI thread.
class MeetingDetector : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MeetingDetector() override = default;

    // What detection believes now; idle where nothing detects.
    virtual MeetingDetectionState detectionState() const { return MeetingDetectionState::idle(); }

    virtual void startMonitoring() = 0;
    // The coordinator passes false: a full reset of the microphone fallback.
    virtual void stopMonitoring(bool keepMicrophoneFallbackHistory) = 0;
    // `session`: what detection had seen of the app when the meeting was
    // asked for. Only that application's end ends the recording, whatever
    // detection has seen since.
    virtual void recordingDidStart(MeetingApp app, const MeetingAppDetectionState& session) = 0;
    // Forgets the recorded sources and clears the shared detection state as
    // a recording's end leaves it.
    virtual void recordingDidStop() = 0;
    // The app's next call is reported again.
    virtual void clearPromptedSession(MeetingApp app) = 0;
    // What detection last saw of the current meeting's app.
    virtual const MeetingAppDetectionState& appDetectionState() const = 0;
    // A meeting the user starts without a detected app: `other` is named
    // `name`, no video site, no generic application behind it.
    virtual void prepareUnnamedMeeting(const QString& name) = 0;
    // The app-wide Screen Recording answer was refreshed (on the
    // application's activation): a denial stops full detection, a grant
    // starts it. A detector without a reaction ignores it.
    virtual void handlePermissionCacheDenied() {}

    std::function<void(MeetingApp)> onMeetingDetected;
    std::function<void(MeetingApp, MeetingStopTrigger)> onMeetingEnded;
    // Whether a note recording or a dictation runs.
    std::function<bool()> isAppRecording;
    // Whether a meeting starts, records or stops.
    std::function<bool()> isMeetingLifecycleActive;

Q_SIGNALS:
    void stateChanged();
};

// No meeting detection in this build: nothing is ever detected.
class NullMeetingDetector final : public MeetingDetector {
public:
    void startMonitoring() override {}
    void stopMonitoring(bool) override {}
    void recordingDidStart(MeetingApp, const MeetingAppDetectionState&) override {}
    void recordingDidStop() override { m_state.clearAfterRecording(); }
    void clearPromptedSession(MeetingApp) override {}
    const MeetingAppDetectionState& appDetectionState() const override { return m_state; }
    void prepareUnnamedMeeting(const QString& name) override { m_state.prepareUnnamedMeeting(name); }

private:
    MeetingAppDetectionState m_state;
};
