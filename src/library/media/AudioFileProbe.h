#pragma once

#include <QString>

#include <optional>

// Frames and sample rate of a file that opens as audio.
struct AudioFileLength {
    qint64 frameCount = 0;
    double sampleRate = 0;
    bool operator==(const AudioFileLength&) const = default;
};

// Opens a file as audio and reports its length; none when it does not open
// as audio. Any thread; implementations hold no mutable state.
class AudioFileProbe {
public:
    virtual ~AudioFileProbe() = default;
    virtual std::optional<AudioFileLength> length(const QString& path) const = 0;
};

// Until the media decoders exist nothing opens as audio.
class NullAudioFileProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> length(const QString&) const override { return std::nullopt; }
};
