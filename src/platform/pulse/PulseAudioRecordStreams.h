#pragma once

#include "platform/pulse/AudioRecordStreams.h"

class PulseAudioDevices;

// Recording streams on the connection of a PulseAudioDevices, which must
// outlive every stream opened here. The server converts to 16-bit mono at
// the device's own rate; the read callback only appends each slice to the
// context's ring.
class PulseAudioRecordStreams final : public AudioRecordStreams {
public:
    // The fragment the server hands over at a time: about 10 ms.
    static constexpr double kFragmentSeconds = 0.01;

    explicit PulseAudioRecordStreams(PulseAudioDevices& devices);

    std::unique_ptr<AudioRecordStream> open(const Device& device, std::shared_ptr<RecorderContext> context) override;

private:
    PulseAudioDevices& m_devices;
};
