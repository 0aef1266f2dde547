#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// What the shell asks of the meeting machinery: start-up, the quit decision
// and the quit path. The meeting coordinator implements it; the null has no
// meeting, ever.
class MeetingControl {
public:
    virtual ~MeetingControl() = default;
    virtual void configure() = 0;
    virtual void startDetection() = 0;
    virtual void logSystemRequirementNote() = 0;
    // A meeting is starting or recording and no stop transaction runs.
    virtual bool hasUnstoppedMeeting() const = 0;
    // Seconds since the running stop transaction started; none without one.
    virtual std::optional<double> stopTransactionElapsed(double nowSeconds) const = 0;
    virtual bool isCapturing() const = 0;
    virtual void closeRecordingIndicatorWindow() = 0;
    virtual void closePermissionPanel() = 0;
    virtual void closePrompt() = 0;
    virtual void cleanup() = 0;
    // The screen-recording permission cache changed (application activation).
    virtual void handlePermissionCacheChanged() = 0;
    // The notes whose meeting re-transcription runs.
    virtual QSet<QUuid> reTranscribingMessageIDs() const = 0;
    // A meeting is being started, recorded or stopped: model and backend
    // switches must not take its engine away.
    virtual bool isMeetingLifecycleActive() const = 0;
    // A termination signal or the session's end: stops the meeting that
    // starts or records, or joins the stop already under way, and calls
    // `done` once, when the meeting is saved or after
    // `kTerminationStopSeconds`, whichever comes first (at once when no
    // meeting runs). Its text is on disk before `done` either way, as far as
    // the disk takes it. Never waits.
    static constexpr double kTerminationStopSeconds = 8.0;
    virtual void stopForTermination(std::function<void()> done) = 0;
};

class NullMeetingControl final : public MeetingControl {
public:
    void configure() override {}
    void startDetection() override {}
    void logSystemRequirementNote() override {}
    bool hasUnstoppedMeeting() const override { return false; }
    std::optional<double> stopTransactionElapsed(double) const override { return std::nullopt; }
    bool isCapturing() const override { return false; }
    void closeRecordingIndicatorWindow() override {}
    void closePermissionPanel() override {}
    void closePrompt() override {}
    void cleanup() override {}
    void handlePermissionCacheChanged() override {}
    QSet<QUuid> reTranscribingMessageIDs() const override { return {}; }
    bool isMeetingLifecycleActive() const override { return false; }
    void stopForTermination(std::function<void()> done) override { done(); }
};
