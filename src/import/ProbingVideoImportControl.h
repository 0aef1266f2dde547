#pragma once

#include "import/VideoImportControl.h"

class VideoMedia;

// The video checks of a note's retry over the video utilities: a picked
// file that is missing or no usable video is refused with its video error.
// The import of a video into a note is not built yet, so that still fails
// as the null control's does and the note keeps its retry. GUI thread.
class ProbingVideoImportControl final : public VideoImportControl {
public:
    explicit ProbingVideoImportControl(VideoMedia& media);

    QCoro::Task<void> checkVideo(QUrl video) override;
    QCoro::Task<void> importVideo(QUrl video, std::shared_ptr<Message> replacing) override;

private:
    VideoMedia& m_media;
};
