#pragma once

#include "meeting/detection/MeetingApp.h"

#include <QString>

// What meeting detection believes now: not running, watching, a meeting seen
// in an app, that app's meeting recorded, or an error (which the detector
// itself never reports). A value; any thread.
struct MeetingDetectionState {
    enum class Kind { idle, monitoring, meetingActive, recording, error };

    Kind kind = Kind::idle;
    // The app of `meetingActive` and `recording`; `other` for the rest.
    MeetingApp app = MeetingApp::other;
    // The message of `error`.
    QString message;
    bool operator==(const MeetingDetectionState&) const = default;

    static MeetingDetectionState idle() { return {}; }
    static MeetingDetectionState monitoring() { return {Kind::monitoring, MeetingApp::other, {}}; }
    static MeetingDetectionState meetingActive(MeetingApp app) { return {Kind::meetingActive, app, {}}; }
    static MeetingDetectionState recording(MeetingApp app) { return {Kind::recording, app, {}}; }
    static MeetingDetectionState error(QString message) { return {Kind::error, MeetingApp::other, std::move(message)}; }

    bool isMeetingActive(MeetingApp with) const { return kind == Kind::meetingActive && app == with; }
    bool isRecording(MeetingApp with) const { return kind == Kind::recording && app == with; }
    // A meeting of Zoom, Teams or Google Meet is seen (not `other`).
    bool isKnownMeetingActive() const { return kind == Kind::meetingActive && app != MeetingApp::other; }
};

// "idle", "monitoring", "meetingActive(zoom)", "recording(teams)",
// "error(<message>)", as log lines name a state.
QString rawText(const MeetingDetectionState& state);
