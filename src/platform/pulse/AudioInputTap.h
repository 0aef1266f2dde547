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
// frames: the meters that read the input without recording it, and the
// recorder that writes it to a file.
class AudioInputTap {
public:
    struct Input {
        AudioDeviceId deviceId = 0;
        QString serverName;
        QString name;
        // The stream's own format; the server converts the device's to it.
        double sampleRate = 0;
        int channelCount = 0;
    };
    // The first channel of one full block, on the thread that opened the
    // stream. It must not close the stream it is called for.
    using BlockConsumer = std::function<void(const float* samples, int frames)>;

    struct Options {
        int blockFrames = 1024;
        // Blocks the opening thread may fall behind before new ones are
        // dropped; all of them are allocated when the stream opens.
        int ringBlocks = 16;
        // What the sound server shows for the stream.
        QString streamName = QStringLiteral("Level meter");
    };

    // What happens to the stream itself, on the thread that opened it. The
    // handlers must not close the stream they are called for.
    struct Events {
        // The server has connected the stream to its device.
        std::function<void()> started;
        // The stream ended without being closed (its device went, the server
        // went or refused it); `detail` is the server's reason.
        std::function<void(const QString& detail)> ended;
    };

    // Open while it exists; destroyed on the thread that opened it.
    class Stream {
    public:
        virtual ~Stream() = default;
        // Connected and not ended.
        virtual bool isRunning() const = 0;
        // A corked stream stops reading from its device until uncorked.
        virtual void setCorked(bool corked) = 0;
        // Full blocks lost because the opening thread fell behind.
        virtual quint64 droppedBlocks() const = 0;
    };

    virtual ~AudioInputTap() = default;
    // The default input now (never a monitor); none when there is none or
    // the sound server is not reachable.
    virtual std::optional<Input> defaultInput() const = 0;
    // Throws AudioInputTapError. The stream does not follow the default
    // input elsewhere: when its device goes, the stream ends.
    virtual std::unique_ptr<Stream> open(const Input& input, const Options& options, BlockConsumer consumer,
                                         Events events) = 0;
    std::unique_ptr<Stream> open(const Input& input, int blockFrames, BlockConsumer consumer) {
        Options options;
        options.blockFrames = blockFrames;
        return open(input, options, std::move(consumer), {});
    }
};
