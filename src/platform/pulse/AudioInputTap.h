#pragma once

#include "core/Error.h"
#include "platform/pulse/AudioDevices.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Why a record stream could not be opened.
class AudioInputTapError final : public Error {
public:
    enum class Kind {
        // The stream object could not be made (format, server refused).
        createFailed,
        // The stream could not be connected to the device.
        startFailed,
    };
    AudioInputTapError(Kind kind, const QString& detail);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// Record streams of 32-bit float samples in blocks of a fixed number of
// frames, for meters that read the input without recording it.
class AudioInputTap {
public:
    struct Input {
        AudioDeviceId deviceId = 0;
        QString serverName;
        QString name;
        double sampleRate = 0;
        int channelCount = 0;
    };
    // The first channel of one full block, on the thread that opened the
    // stream. It must not close the stream it is called for.
    using BlockConsumer = std::function<void(const float* samples, int frames)>;

    // Open while it exists; destroyed on the thread that opened it.
    class Stream {
    public:
        virtual ~Stream() = default;
    };

    virtual ~AudioInputTap() = default;
    // The default input now (never a monitor); none when there is none or
    // the sound server is not reachable.
    virtual std::optional<Input> defaultInput() const = 0;
    // Throws AudioInputTapError. The stream does not follow the default
    // input elsewhere: when its device goes, the stream ends.
    virtual std::unique_ptr<Stream> open(const Input& input, int blockFrames, BlockConsumer consumer) = 0;
};
