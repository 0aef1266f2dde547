#pragma once

#include "core/Error.h"

#include <QString>

#include <memory>
#include <span>

// What a writer writes: AAC in an MPEG-4 audio file (".m4a"), or 16-bit
// linear PCM or 32-bit float samples in a WAV file.
enum class AudioFileFormat { m4aAac, wavPcm16, wavFloat32 };

struct AudioFileSpec {
    AudioFileFormat format = AudioFileFormat::wavPcm16;
    // Of the samples handed in and of the file.
    int sampleRate = 48'000;
    int channels = 1;
    // AAC only.
    int bitRate = 128'000;

    bool operator==(const AudioFileSpec&) const = default;
};

// A writer or its file failed. The log detail names the failed step and,
// for a file call, the errno by name; no path.
class AudioFileWriteError final : public Error {
public:
    enum class Kind {
        // Creating, writing, syncing or closing the file.
        file,
        // The encoder or container refused the format (rate, channels).
        encoder,
    };
    AudioFileWriteError(Kind kind, const QString& detail);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// One audio file being written, from interleaved 32-bit float samples. Used
// by one thread at a time. Destroying a writer that was not finished closes
// its file as it stands.
class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    // Encodes and writes; throws AudioFileWriteError. After a failure the
    // writer takes nothing more.
    virtual void write(std::span<const float> samples) = 0;
    // Writes what the encoder still holds and the container's closing parts
    // (the WAV header's sizes, the MPEG-4 index), then syncs and closes the
    // file; throws AudioFileWriteError.
    virtual void finish() = 0;
    // Frames taken so far.
    virtual qint64 framesWritten() const = 0;
};

// Creates audio files. Safe to use from several threads.
class AudioFileWriters {
public:
    virtual ~AudioFileWriters() = default;
    // A new file (never an existing one, never through a link), mode 0600,
    // ready to take samples. Throws AudioFileWriteError; a failed creation
    // leaves no file behind.
    virtual std::unique_ptr<AudioFileWriter> create(const QString& path, const AudioFileSpec& spec) = 0;
};
