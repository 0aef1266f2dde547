#pragma once

#include "platform/media/VideoMedia.h"

// Video files read with FFmpeg (libavformat, libavcodec, libswresample,
// libswscale). Frames become RGB through libswscale, already at the size
// that fits the bound; QImage then turns them upright.
class FfmpegVideoMedia final : public VideoMedia {
public:
    VideoStreamFacts probe(const QByteArray& path, std::stop_token stop) override;
    QImage uprightFrame(const QByteArray& path, double seconds, QSize bound) override;
    void exportAudio(const QByteArray& path, const QString& outputPath, AudioFileWriters& writers,
                     std::stop_token stop) override;

    static FfmpegVideoMedia& shared();
};
