#pragma once

#include "audio/RecordingServices.h"

class AudioDevices;
class AudioLevelMonitor;
class MicrophoneManager;
class MicrophonePermissionCoordinator;
class SoundManager;

// Recording control's microphone access, cues and devices over the
// program's permission coordinator, sound manager (none where the program
// has no cue sounds), microphone manager and device registry. GUI thread.
class ApplicationRecordingServices final : public RecordingServices {
public:
    struct Services {
        MicrophonePermissionCoordinator& permission;
        AudioLevelMonitor& levelMonitor;
        SoundManager* sounds;
        MicrophoneManager& microphones;
        AudioDevices& devices;
    };

    explicit ApplicationRecordingServices(Services services) : m_services(services) {}

    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
    bool isMicrophoneAuthorized() const override;
    void setLevelMonitorPermission(bool granted) override;
    void playRecordingStartCue() override;
    void playRecordingStopCue() override;
    void muteOutputForRecording() override;
    void restoreOutputAfterRecording() override;
    std::optional<AudioDeviceId> resolveRecordingDeviceID(bool preferBuiltIn) const override;
    std::optional<QString> audioDeviceUID(AudioDeviceId device) const override;
    QString audioDeviceName(AudioDeviceId device) const override;
    QString selectedMicrophoneID() const override;
    void resetMicrophoneToAutomatic() override;

private:
    Services m_services;
};
