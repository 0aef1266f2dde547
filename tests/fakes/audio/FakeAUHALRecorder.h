#pragma once

#include "audio/recorder/AUHALRecorderControl.h"
#include "fakes/CallRecorder.h"
#include "fakes/core/FakeHold.h"

#include <QFile>

#include <exception>
#include <functional>
#include <optional>

// The microphone recorder as recording control drives it, scripted: starts
// create an empty file at the path, may wait on a hold or fail with a
// scripted error; records "auhal.<operation>". The interruption callbacks it
// was given are kept, so tests fire them as the recorder would.
class FakeAUHALRecorder final : public AUHALRecorderControl {
public:
    explicit FakeAUHALRecorder(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    QCoro::Task<> prewarm() override;
    QCoro::Task<> startRecording(QString path, bool, std::optional<QUuid> sessionID,
                                 std::stop_token) override;
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    QCoro::Task<VoiceTypingTailDecision> waitForTailGrace(VoiceTypingTailPolicy policy, int minimumMilliseconds,
                                                          int maximumMilliseconds, std::stop_token) override;
    QCoro::Task<> setOnStreamingSamples(StreamingSamplesCallback callback) override;
    QCoro::Task<> detachStreamingSamples() override;
    QCoro::Task<RunningState> runningState() override;

    void setOnSilenceDetected(SilenceCallback) override {}
    void setOnAudioLevel(LevelCallback) override {}
    void setOnDeviceInterrupted(InterruptionCallback callback) override { onDeviceInterrupted = std::move(callback); }
    void setOnDeviceSwitched(DeviceSwitchedCallback) override {}
    void setOnSleepInterrupted(InterruptionCallback callback) override { onSleepInterrupted = std::move(callback); }

    // Fires the device (or sleep) interruption as the recorder does: the file
    // closed, the active recording cleared, the three callbacks taken out.
    void interrupt(bool sleep = false) {
        state = RunningState {};
        InterruptionCallback fire = sleep ? std::exchange(onSleepInterrupted, {}) : std::exchange(onDeviceInterrupted, {});
        onDeviceInterrupted = {};
        onSleepInterrupted = {};
        if (fire)
            fire();
    }

    QStringList calls() const { return m_log.calls(); }

    // Runs as a stop begins.
    std::function<void()> onStop;
    // Runs as a start that succeeded returns.
    std::function<void()> afterStart;
    FakeHold startHold;
    FakeHold stopHold;
    FakeHold pauseHold;
    std::exception_ptr startError;
    std::exception_ptr stopError;
    VoiceTypingTailDecision tailDecision = VoiceTypingTailDecision::adaptiveQuiet;
    RunningState state;
    std::optional<QUuid> lastSessionID;

    InterruptionCallback onDeviceInterrupted;
    InterruptionCallback onSleepInterrupted;

private:
    CallLog m_log;
};
