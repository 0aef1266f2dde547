#pragma once

#include "import/VideoImportControl.h"

#include <functional>

class VideoMedia;

// The video checks and imports of a note's retry over the video utilities:
// a picked file that is missing or no usable video is refused with its
// video error; the import is the app-wide state's, handed in once the state
// exists (this service cannot reach it). Until then an import fails as the
// null control's does and the note keeps its retry. GUI thread.
class ProbingVideoImportControl final : public VideoImportControl {
public:
    using Importer = std::function<QCoro::Task<void>(QUrl video, std::shared_ptr<Message> replacing)>;

    explicit ProbingVideoImportControl(VideoMedia& media);

    // The import the state runs; empty to detach it again.
    void setImporter(Importer importer);

    QCoro::Task<void> checkVideo(QUrl video) override;
    QCoro::Task<void> importVideo(QUrl video, std::shared_ptr<Message> replacing) override;

private:
    VideoMedia& m_media;
    Importer m_importer;
};
