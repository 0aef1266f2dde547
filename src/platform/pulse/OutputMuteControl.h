#pragma once

#include "platform/pulse/AudioDevices.h"

// Mutes and unmutes output devices (sinks). Mute and volume themselves are
// read from the device snapshot, which shows a change made here as soon as
// the call has returned.
class OutputMuteControl {
public:
    virtual ~OutputMuteControl() = default;
    // Whether the sink is there to be muted now.
    virtual bool hasMuteControl(AudioDeviceId sink) const = 0;
    // Waits for the sound server's answer (a bounded wait); 0 when the sink's
    // mute is now `muted`, otherwise the server's error number.
    virtual int setSinkMute(AudioDeviceId sink, bool muted) = 0;
};
