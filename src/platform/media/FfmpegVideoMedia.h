#pragma once

#include "platform/media/VideoMedia.h"

// Video files read with FFmpeg (libavformat, libavcodec, libswresample,
// libswscale). Frames become RGB through libswscale, already at the size
// that fits the bound; QImage then turns them upright.
class FfmpegVideoMedia final : public VideoMedia {
public:
    VideoStreamFacts probe(const QString& path, std::stop_token stop) override;
    QImage uprightFrame(const QString& path, double seconds, QSize bound) override;
    void exportAudio(const QString& path, const QString& outputPath, AudioFileWriters& writers,
                     std::stop_token stop) override;

    static FfmpegVideoMedia& shared();
};
