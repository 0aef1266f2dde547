#pragma once

// The hint that explains why meeting detection cannot read window titles,
// as the detector drives it. GUI thread.
class MeetingDetectionPermissionHint {
public:
    virtual ~MeetingDetectionPermissionHint() = default;
    // The detector's latest reading of the Screen Recording answer: a denial
    // may bring the hint up, a grant takes it down.
    virtual void observeScreenRecordingPermission(bool granted) = 0;
    // Detection was switched off: the hint goes.
    virtual void dismissHint() = 0;
};

// No hint window in this build: nothing is shown.
class NullMeetingDetectionPermissionHint final : public MeetingDetectionPermissionHint {
public:
    void observeScreenRecordingPermission(bool) override {}
    void dismissHint() override {}
};
