#pragma once

#include "platform/meetingmic/MeetingMicrophoneStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SystemAudioClockSteering;

// The microphone stream's path from the sound server's slices to its tap:
// slices stamped with the CLOCK_MONOTONIC time of their first frame go in,
// are steered onto the monotonic clock (the system audio's one clock: frames
// numbered at the nominal rate), and come out cut into buffers of exactly
// the tap's size, each stamped with its place in the stream and its time.
// A stretch without slices is silence once the next slice shows how long it
// was; nothing comes out while none arrives. One thread at a time.
class MeetingMicrophoneDelivery {
public:
    using BufferSink = std::function<void(const MeetingMicrophoneTapBuffer&)>;

    // Throws MeetingMicrophoneStreamError when the format cannot be steered
    // (no channel, no whole positive rate) or `bufferFrames` is not positive.
    MeetingMicrophoneDelivery(MeetingMicrophoneStreamFormat format, std::int64_t bufferFrames);
    ~MeetingMicrophoneDelivery();
    MeetingMicrophoneDelivery(const MeetingMicrophoneDelivery&) = delete;
    MeetingMicrophoneDelivery& operator=(const MeetingMicrophoneDelivery&) = delete;

    const MeetingMicrophoneStreamFormat& format() const noexcept { return m_format; }
    std::int64_t bufferFrames() const noexcept { return m_bufferFrames; }
    // Later buffers have this size; frames already held go into them.
    // Throws MeetingMicrophoneStreamError for a size that is not positive.
    void setBufferFrames(std::int64_t frames);

    // One slice of `frames` interleaved frames whose first frame was
    // recorded at `firstFrameTime`; every buffer it completes goes to `sink`
    // before the call returns. Throws MeetingMicrophoneStreamError.
    void push(const float* samples, std::int64_t frames, double firstFrameTime, const BufferSink& sink);

    bool hasStarted() const noexcept;
    // Frames handed out in buffers since the first frame.
    std::int64_t deliveredFrames() const noexcept { return m_delivered; }
    // Frames steered but waiting for the rest of their buffer.
    std::int64_t heldFrames() const noexcept { return std::int64_t(m_held.size()) / m_format.channels; }

private:
    const MeetingMicrophoneStreamFormat m_format;
    const int m_rate;
    std::int64_t m_bufferFrames;
    std::unique_ptr<SystemAudioClockSteering> m_steering;
    // The monotonic frame number of the stream's first frame, and of the
    // first held frame.
    std::int64_t m_firstFrame = 0;
    std::int64_t m_heldFrom = 0;
    std::int64_t m_delivered = 0;
    std::vector<float> m_held;
};
