#pragma once

#include "platform/permissions/MicrophoneAuthorization.h"

class AudioDevices;

// Linux has no microphone grant: any client of the sound server may record.
// Access is "authorized" while the server is reachable and "not determined"
// before that; there is no prompt to show.
class SoundServerMicrophoneAuthorization final : public MicrophoneAuthorization {
public:
    explicit SoundServerMicrophoneAuthorization(const AudioDevices& devices);

    MicrophoneAuthorizationStatus status() const override;
    // Logs that a prompt does not apply and answers with the status at once.
    void requestAccess(Answer answer) override;

private:
    const AudioDevices& m_devices;
};
