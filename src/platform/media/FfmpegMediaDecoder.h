#pragma once

#include "platform/media/MediaDecoder.h"

#include <memory>

// Decoding with FFmpeg (libavformat, libavcodec, libswresample). The first
// one created routes FFmpeg's log into ours, at warning level and above,
// with the paths of the files it opened in redacted form.
//
// The probes remember what they found per file, by its path, device, inode,
// size and modification time: a file that took half a minute to open (gigabytes
// the demuxer reads through) is not opened again while it is unchanged, and
// one that changes in any of these is opened afresh. A failure is kept only
// when it is the file's own (its bytes, no audio, a video stream for the
// audio-file reader), never one that may pass.
class FfmpegMediaDecoder final : public MediaDecoder {
public:
    FfmpegMediaDecoder();
    ~FfmpegMediaDecoder() override;

    std::unique_ptr<MediaAudioReader> openAudioFile(const QString& path) override;
    std::unique_ptr<MediaAudioReader> openAsset(const QString& path) override;
    MediaFileFacts probeAudioFile(const QString& path) override;
    MediaFileFacts probeAsset(const QString& path) override;

    static FfmpegMediaDecoder& shared();

private:
    struct ProbeMemory;
    MediaFileFacts probe(const QString& path, bool audioFileOnly);
    std::unique_ptr<ProbeMemory> m_probes;
};
