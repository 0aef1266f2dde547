#pragma once

#include "platform/media/MediaDecoder.h"

// Decoding with FFmpeg (libavformat, libavcodec, libswresample). The first
// one created routes FFmpeg's log into ours, at warning level and above,
// with the paths of the files it opened in redacted form.
class FfmpegMediaDecoder final : public MediaDecoder {
public:
    FfmpegMediaDecoder();

    std::unique_ptr<MediaAudioReader> openAudioFile(const QString& path) override;
    std::unique_ptr<MediaAudioReader> openAsset(const QString& path) override;

    static FfmpegMediaDecoder& shared();
};
