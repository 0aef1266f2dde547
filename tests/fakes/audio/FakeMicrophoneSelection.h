#pragma once

#include "audio/devices/MicrophoneSelection.h"

// The device the test selected; the automatic entry until then.
class FakeMicrophoneSelection final : public MicrophoneSelection {
public:
    AudioInputDevice selectedInputDevice() const override { return selected; }

    AudioInputDevice selected = AudioInputDevice::automatic();
};
