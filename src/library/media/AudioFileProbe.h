#pragma once

#include <QString>

#include <exception>
#include <optional>

// Frames and sample rate of a file that opens as audio.
struct AudioFileLength {
    qint64 frameCount = 0;
    double sampleRate = 0;
    bool operator==(const AudioFileLength&) const = default;
};

// What a file holds as audio, for a caller that must know more than its
// length: an import deciding what its copy is worth.
struct AudioFileInspection {
    // As AudioFileProbe::length answers.
    std::optional<AudioFileLength> length;
    // When the file ends before the length its index declares (a copy cut
    // short): that declared length in seconds; `length` is what it holds.
    std::optional<double> declaredSecondsOfCutFile;
    // Set when the file's own bytes cannot be read as audio by any reader
    // here (no known format, a damaged one, no audio stream): the error that
    // says why. A failure that may pass (a read error) leaves it empty.
    std::exception_ptr unreadable;
};

// Opens a file as audio and reports its length; none when it does not open
// as audio. Any thread; implementations hold no mutable state.
class AudioFileProbe {
public:
    virtual ~AudioFileProbe() = default;
    virtual std::optional<AudioFileLength> length(const QString& path) const = 0;
    // The length and what else the file says; a probe that knows no more
    // gives the length alone.
    virtual AudioFileInspection inspect(const QString& path) const { return {length(path), std::nullopt, nullptr}; }
};

// Until the media decoders exist nothing opens as audio.
class NullAudioFileProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> length(const QString&) const override { return std::nullopt; }
};
