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

    QCoro::Task<> prewarm() override {
        m_log.note(QStringLiteral("auhal.prewarm"));
        co_return;
    }
    QCoro::Task<> startRecording(QString path, bool, std::optional<QUuid> sessionID,
                                 std::stop_token) override {
        m_log.note(QStringLiteral("auhal.startRecording"));
        lastSessionID = sessionID;
        QCoro::Task<> holding = startHold.wait();
        co_await std::move(holding);
        if (startError)
            std::rethrow_exception(std::exchange(startError, nullptr));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
        state.activeRecordingURL = path;
        state.isAudioUnitRunning = true;
        state.currentDeviceID = 7;
        if (afterStart)
            afterStart();
    }
    QCoro::Task<> stopRecording() override {
        m_log.note(QStringLiteral("auhal.stopRecording"));
        if (onStop)
            onStop();
        QCoro::Task<> holding = stopHold.wait();
        co_await std::move(holding);
        if (stopError)
            std::rethrow_exception(std::exchange(stopError, nullptr));
        state = RunningState {};
    }
    QCoro::Task<> pauseRecording() override {
        m_log.note(QStringLiteral("auhal.pauseRecording"));
        QCoro::Task<> holding = pauseHold.wait();
        co_await std::move(holding);
    }
    QCoro::Task<> resumeRecording() override {
        m_log.note(QStringLiteral("auhal.resumeRecording"));
        QCoro::Task<> holding = pauseHold.wait();
        co_await std::move(holding);
    }
    QCoro::Task<VoiceTypingTailDecision> waitForTailGrace(VoiceTypingTailPolicy policy, int minimumMilliseconds,
                                                          int maximumMilliseconds, std::stop_token) override {
        m_log.note(QStringLiteral("auhal.waitForTailGrace(%1,%2,%3)")
                       .arg(policy == VoiceTypingTailPolicy::fixed ? QStringLiteral("fixed")
                                                                   : QStringLiteral("adaptive"))
                       .arg(minimumMilliseconds)
                       .arg(maximumMilliseconds));
        co_return policy == VoiceTypingTailPolicy::fixed ? VoiceTypingTailDecision::fixed : tailDecision;
    }
    QCoro::Task<> setOnStreamingSamples(StreamingSamplesCallback callback) override {
        m_log.note(callback ? QStringLiteral("auhal.setOnStreamingSamples") : QStringLiteral("auhal.removeStreamingSamples"));
        co_return;
    }
    QCoro::Task<> detachStreamingSamples() override { co_await setOnStreamingSamples({}); }
    QCoro::Task<RunningState> runningState() override { co_return state; }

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
