#pragma once

#include "platform/meetingmic/MeetingMicrophoneStream.h"

#include <chrono>
#include <memory>

class PulseAudioDevices;
class ThreadReaper;

// Meeting microphone streams on the sound server connection of the
// program's PulseAudioDevices: each a record stream on one source, by its
// server name, that never moves to another (a vanished source ends it),
// delivering float32 in the source's own rate and channels. The client
// library's read callback only copies into a lock-free ring; a delivery
// thread of each stream steers the frames onto CLOCK_MONOTONIC, cuts the
// tap's buffers and calls the tap and the observer.
//
// The devices must outlive this object, and this object its streams.
class PulseMeetingMicrophoneStreams final : public MeetingMicrophoneStreams {
public:
    // The longest wait for the server to set a stream up.
    static constexpr std::chrono::milliseconds kStartTimeout {10'000};

    explicit PulseMeetingMicrophoneStreams(PulseAudioDevices& devices,
                                           std::chrono::milliseconds startTimeout = kStartTimeout);
    ~PulseMeetingMicrophoneStreams() override;

    std::unique_ptr<MeetingMicrophoneStream> makeStream() override;

private:
    PulseAudioDevices& m_devices;
    const std::chrono::milliseconds m_startTimeout;
    // Joins the threads of streams destroyed from inside their own tap or
    // observer.
    std::unique_ptr<ThreadReaper> m_reaper;
};
