#pragma once

#include "core/Error.h"
#include "platform/pulse/AudioDevices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

// Where a meeting's near side comes from: one record stream on one input
// source at a time, delivering interleaved 32-bit floats in the source's own
// rate and channels, in buffers of a fixed size, on a thread of the layer's
// own (never the sound server client's thread). On Linux it is a PulseAudio
// record stream that never moves to another source; a fake stands in for
// tests.

// A stream's format.
struct MeetingMicrophoneStreamFormat {
    double sampleRate = 0;
    int channels = 0;
    bool operator==(const MeetingMicrophoneStreamFormat&) const = default;
};

// One buffer as the stream delivers it.
struct MeetingMicrophoneTapBuffer {
    MeetingMicrophoneStreamFormat format;
    std::int64_t frameCount = 0;
    // frameCount × channels interleaved values; valid for the call only.
    std::span<const float> samples;
    // The stream position of the first frame, in frames since the stream
    // started, counted on CLOCK_MONOTONIC at the nominal rate (the layer
    // steers the source's own clock onto it); absent when unknown.
    std::optional<std::int64_t> sampleTime;
    // CLOCK_MONOTONIC seconds when the first frame was recorded; absent when
    // unknown.
    std::optional<double> hostTime;
};

// What happened to a running stream, reported on any thread.
enum class MeetingMicrophoneStreamEvent {
    // The stream ended without being stopped: its source went away, or the
    // sound server dropped it or went away itself.
    ended,
    // The server suspended the source (it stops delivering) or resumed it;
    // both count as a change of the source's configuration.
    suspended,
    resumed,
};

// A failure of the layer: the sound server's error code and its text.
class MeetingMicrophoneStreamError final : public Error {
public:
    MeetingMicrophoneStreamError(int status, const QString& detail);
    int status() const noexcept { return m_status; }
    QString errorDomain() const override;
    qint64 domainCode() const override;

private:
    int m_status;
};

// One stream, made unconnected. Any thread, one caller at a time.
class MeetingMicrophoneStream {
public:
    using Tap = std::function<void(const MeetingMicrophoneTapBuffer&)>;
    using Observer = std::function<void(MeetingMicrophoneStreamEvent)>;

    // Stops first when running; no tap or observer call runs once it
    // returned.
    virtual ~MeetingMicrophoneStream() = default;

    // Before start: read `source` instead of the server's default input.
    // 0, or the server's error code when that source cannot be bound (it is
    // not in the device table, or is a monitor); the stream then reads the
    // default.
    virtual int bind(AudioDeviceId source) = 0;
    // The format buffers come in: the bound source's own (the default input's
    // when nothing is bound) as the device table has it now.
    virtual MeetingMicrophoneStreamFormat format() const = 0;

    // Buffers of `bufferFrames` frames go to `tap`, on the layer's delivery
    // thread, in order. Throws MeetingMicrophoneStreamError.
    virtual void installTap(std::int64_t bufferFrames, Tap tap) = 0;
    // No tap call runs once this returned.
    virtual void removeTap() = 0;
    virtual void setObserver(Observer observer) = 0;

    // Connects to the source and starts delivery; throws
    // MeetingMicrophoneStreamError. A started stream is not started again.
    virtual void start() = 0;
    // Corks and disconnects. Blocks until the server answered, which a
    // hung server may never do: callers bound it themselves.
    virtual void stop() = 0;
    // Connected, not corked and not ended.
    virtual bool isRunning() const = 0;
    // The source the running stream reads; absent before start, after its
    // end and when it cannot be read.
    virtual std::optional<AudioDeviceId> currentDevice() const = 0;
};

class MeetingMicrophoneStreams {
public:
    virtual ~MeetingMicrophoneStreams() = default;
    // A new stream; throws MeetingMicrophoneStreamError when none can be
    // made (no server).
    virtual std::unique_ptr<MeetingMicrophoneStream> makeStream() = 0;
};
