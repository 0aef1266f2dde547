#pragma once

#include "platform/media/AudioFileWriter.h"

class FileOps;

// Audio files written with FFmpeg: the native AAC encoder in the "ipod"
// (M4A) container, or 16-bit PCM or 32-bit float samples in a WAV
// container. The file is created exclusively (mode 0600, never through a
// link) and every write, sync and close goes through FileOps; the
// containers seek back at the end to fill in their index and sizes. One
// libswresample context per file turns the float input into the encoder's
// sample format, its state kept across writes.
class FfmpegAudioFileWriters final : public AudioFileWriters {
public:
    explicit FfmpegAudioFileWriters(FileOps& files);

    std::unique_ptr<AudioFileWriter> create(const QString& path, const AudioFileSpec& spec) override;

private:
    FileOps& m_files;
};
