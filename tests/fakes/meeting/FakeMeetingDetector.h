#pragma once

#include "meeting/detection/MeetingDetector.h"

#include <QList>

// A detector that tests drive: they report detections and meeting ends
// through the installed hooks and read what the coordinator asked of it.
class FakeMeetingDetector final : public MeetingDetector {
public:
    MeetingAppDetectionState state;
    int startMonitoringCalls = 0;
    QList<bool> stopMonitoringCalls;
    QList<MeetingApp> recordingStarts;
    int recordingStops = 0;
    QList<MeetingApp> clearedPromptedSessions;

    void startMonitoring() override { ++startMonitoringCalls; }
    void stopMonitoring(bool keepMicrophoneFallbackHistory) override {
        stopMonitoringCalls.append(keepMicrophoneFallbackHistory);
    }
    // What each start said detection had seen of its app.
    QList<MeetingAppDetectionState> recordingStartSessions;
    void recordingDidStart(MeetingApp app, const MeetingAppDetectionState& session) override {
        recordingStarts.append(app);
        recordingStartSessions.append(session);
    }
    void recordingDidStop() override {
        ++recordingStops;
        state.clearAfterRecording();
    }
    void clearPromptedSession(MeetingApp app) override { clearedPromptedSessions.append(app); }
    const MeetingAppDetectionState& appDetectionState() const override { return state; }
    void prepareUnnamedMeeting(const QString& name) override { state.prepareUnnamedMeeting(name); }
    int permissionCacheDenials = 0;
    void handlePermissionCacheDenied() override { ++permissionCacheDenials; }

    // What detection believes, as the entry models read it.
    MeetingDetectionState current;
    MeetingDetectionState detectionState() const override { return current; }
    void setDetectionState(const MeetingDetectionState& next) {
        current = next;
        Q_EMIT stateChanged();
    }

    void detect(MeetingApp app) {
        if (onMeetingDetected)
            onMeetingDetected(app);
    }
    void end(MeetingApp app, MeetingStopTrigger trigger) {
        if (onMeetingEnded)
            onMeetingEnded(app, trigger);
    }
};
