#pragma once

#include "core/Error.h"
#include "platform/pulse/AudioDevices.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct RecorderContext;

// Why a recording stream could not be opened.
class AudioRecordStreamError final : public Error {
public:
    enum class Kind {
        // The stream object could not be made (format, server refused).
        createFailed,
        // It could not be connected to the device, or ended while connecting.
        connectFailed,
    };
    AudioRecordStreamError(Kind kind, int status, const QString& detail);
    Kind kind() const noexcept { return m_kind; }
    // The sound server's error code, 0 when it gave none.
    int status() const noexcept { return m_status; }

private:
    Kind m_kind;
    int m_status;
};

// One record stream of one input device for a recording: 16-bit mono
// samples at the device's own rate, appended to a RecorderContext by the
// real-time callback. Opened stopped (corked), so that a recording only has
// to start it. It never follows the default input elsewhere: when its device
// goes, the stream ends and says so. Any thread, one at a time.
class AudioRecordStream {
public:
    // Called once, on any thread, when the stream ended without being
    // closed (its device went, the server dropped it).
    using EndedHandler = std::function<void()>;

    // In frames of the device; none when the figure cannot be read.
    struct Latency {
        std::optional<double> latencyFrames;
        std::optional<double> safetyOffsetFrames;
        std::optional<double> bufferFrames;
        bool operator==(const Latency&) const = default;
    };

    // Disconnects; no callback runs once the destructor returned.
    virtual ~AudioRecordStream() = default;

    // Uncorks / corks: 0, or the sound server's error code.
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual bool hasEnded() const = 0;
    virtual Latency latency() const = 0;
    // Replaces the handler; empty removes it. A stream that has already
    // ended calls a new handler at once.
    virtual void setEndedHandler(EndedHandler handler) = 0;
};

class AudioRecordStreams {
public:
    struct Device {
        AudioDeviceId id = 0;
        QString serverName;
        double sampleRate = 0;
    };

    virtual ~AudioRecordStreams() = default;
    // A stopped stream that is connected and ready; throws
    // AudioRecordStreamError. The context is shared with the callback.
    virtual std::unique_ptr<AudioRecordStream> open(const Device& device,
                                                    std::shared_ptr<RecorderContext> context) = 0;
};
