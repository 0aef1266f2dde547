#pragma once

#include "audio/devices/AudioInputDevice.h"

// The microphone chosen for recording, as the app-wide state reads it. The
// microphone manager implements it; the null knows only the automatic entry.
class MicrophoneSelection {
public:
    virtual ~MicrophoneSelection() = default;
    // The Automatic entry while automatic routing is selected.
    virtual AudioInputDevice selectedInputDevice() const = 0;
};

class NullMicrophoneSelection final : public MicrophoneSelection {
public:
    AudioInputDevice selectedInputDevice() const override { return AudioInputDevice::automatic(); }
};
