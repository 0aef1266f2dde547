#pragma once

#include "platform/pulse/AudioInputTap.h"

class PulseAudioDevices;

// Record streams on the connection of a PulseAudioDevices, which must outlive
// every stream opened here. The client library's read callback only copies
// the first channel into a preallocated ring of blocks and wakes the opening
// thread through an eventfd: it never allocates, locks or logs.
class PulseAudioInputTap final : public AudioInputTap {
public:
    explicit PulseAudioInputTap(PulseAudioDevices& devices);

    using AudioInputTap::open;
    std::optional<Input> defaultInput() const override;
    std::unique_ptr<Stream> open(const Input& input, const Options& options, BlockConsumer consumer,
                                 Events events) override;

private:
    PulseAudioDevices& m_devices;
};
