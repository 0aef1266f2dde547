#pragma once

#include "audio/StreamingSamplesRecorder.h"
#include "audio/VoiceTypingTailPolicy.h"
#include "audio/recorder/AUHALReadiness.h"
#include "platform/pulse/AudioDevices.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// The microphone recorder with live samples as recording control drives it:
// start, stop, pause, the dictation tail, its callbacks and what it records
// from. `AUHALRecorder` implements it; tests drive fakes of exact sequences.
// Every operation may be awaited from the GUI thread; the callbacks are
// called on the recorder's own thread.
class AUHALRecorderControl : public StreamingSamplesRecorder {
public:
    using SilenceCallback = std::function<void(AUHALSilenceCause cause, AudioDeviceId device, bool voiceDetected)>;
    using LevelCallback = std::function<void(float level)>;
    using DeviceSwitchedCallback = std::function<void(const QString& deviceName)>;
    using InterruptionCallback = std::function<void()>;

    // What the recorder's actor knows of the recording in progress.
    struct RunningState {
        std::optional<QString> activeRecordingURL;
        bool isAudioUnitRunning = false;
        AudioDeviceId currentDeviceID = 0;
        bool operator==(const RunningState&) const = default;
    };

    // Prepares a stopped stream for the device a start would use now. Never fails.
    virtual QCoro::Task<> prewarm() = 0;
    virtual QCoro::Task<> startRecording(QString path, bool preferBuiltIn, std::optional<QUuid> voiceTypingSessionID,
                                         std::stop_token stop = {}) = 0;
    virtual QCoro::Task<> stopRecording() = 0;
    virtual QCoro::Task<> pauseRecording() = 0;
    virtual QCoro::Task<> resumeRecording() = 0;
    virtual QCoro::Task<VoiceTypingTailDecision> waitForTailGrace(VoiceTypingTailPolicy policy,
                                                                  int minimumMilliseconds, int maximumMilliseconds,
                                                                  std::stop_token stop = {}) = 0;
    // Read on the recorder's actor, so it reflects every step queued before.
    virtual QCoro::Task<RunningState> runningState() = 0;

    virtual void setOnSilenceDetected(SilenceCallback callback) = 0;
    virtual void setOnAudioLevel(LevelCallback callback) = 0;
    virtual void setOnDeviceInterrupted(InterruptionCallback callback) = 0;
    virtual void setOnDeviceSwitched(DeviceSwitchedCallback callback) = 0;
    virtual void setOnSleepInterrupted(InterruptionCallback callback) = 0;
};
