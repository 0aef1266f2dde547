#pragma once

#include "platform/pulse/AudioDevices.h"

#include <QString>

#include <functional>
#include <optional>

// What recording control uses of the audio subsystem besides the two
// recorders: microphone access, the start and stop cues with the output
// muting of dictation, and the input devices. The composition root
// implements it over the permission coordinator, the sound manager and the
// microphone manager; GUI thread.
class RecordingServices {
public:
    virtual ~RecordingServices() = default;

    // The completion runs exactly once on the GUI thread, at once when the
    // answer is already known.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> completion) = 0;
    virtual bool isMicrophoneAuthorized() const = 0;
    // The level meter learns whether it may open the microphone.
    virtual void setLevelMonitorPermission(bool granted) = 0;

    // Never waits for the sound.
    virtual void playRecordingStartCue() = 0;
    // From its beginning at the cue volume; nothing without a cue.
    virtual void playRecordingStopCue() = 0;
    // Mutes the system output while a dictation records.
    virtual void muteOutputForRecording() = 0;
    // Unmutes the output that was muted for a dictation, if any.
    virtual void restoreOutputAfterRecording() = 0;

    // The input a recording with the preference would use now; none when
    // there is none.
    virtual std::optional<AudioDeviceId> resolveRecordingDeviceID(bool preferBuiltIn) const = 0;
    virtual std::optional<QString> audioDeviceUID(AudioDeviceId device) const = 0;
    // Empty when the device has no name.
    virtual QString audioDeviceName(AudioDeviceId device) const = 0;
    // The microphone chosen in the application ("automatic" for none).
    virtual QString selectedMicrophoneID() const = 0;
    // Chooses and stores the automatic microphone.
    virtual void resetMicrophoneToAutomatic() = 0;
};

// No microphone, no cues, no devices: every start is refused.
class NullRecordingServices final : public RecordingServices {
public:
    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override { completion(false); }
    bool isMicrophoneAuthorized() const override { return false; }
    void setLevelMonitorPermission(bool) override {}
    void playRecordingStartCue() override {}
    void playRecordingStopCue() override {}
    void muteOutputForRecording() override {}
    void restoreOutputAfterRecording() override {}
    std::optional<AudioDeviceId> resolveRecordingDeviceID(bool) const override { return std::nullopt; }
    std::optional<QString> audioDeviceUID(AudioDeviceId) const override { return std::nullopt; }
    QString audioDeviceName(AudioDeviceId) const override { return {}; }
    QString selectedMicrophoneID() const override { return QStringLiteral("automatic"); }
    void resetMicrophoneToAutomatic() override {}
};
