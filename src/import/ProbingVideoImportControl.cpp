/*
 * Passes a video check to VideoUtils and an import to the function set last; with none set, the
 * import throws once its task runs.
 */
#include "import/ProbingVideoImportControl.h"

#include "import/VideoProbe.h"

using namespace Qt::Literals::StringLiterals;

ProbingVideoImportControl::ProbingVideoImportControl(VideoMedia& media) : m_media(media) {}

void ProbingVideoImportControl::setImporter(Importer importer) {
    m_importer = std::move(importer);
}

QCoro::Task<void> ProbingVideoImportControl::checkVideo(QUrl video) {
    co_await VideoUtils::validateVideo(m_media, std::move(video));
}

QCoro::Task<void> ProbingVideoImportControl::importVideo(QUrl video, std::shared_ptr<Message> replacing) {
    if (!m_importer)
        throw Error(u"video_import_unavailable"_s, u"Video import is not available"_s, u"no video import wired"_s);
    // A copy: the importer may be replaced while this import runs.
    const Importer importer = m_importer;
    // If the importer is a coroutine lambda, its captures live in the function object, which must
    // outlast the await.
    QCoro::Task<void> importing = importer(std::move(video), std::move(replacing));
    co_await std::move(importing);
}
