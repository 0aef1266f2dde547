#include "import/ProbingVideoImportControl.h"

#include "import/VideoProbe.h"

using namespace Qt::Literals::StringLiterals;

ProbingVideoImportControl::ProbingVideoImportControl(VideoMedia& media) : m_media(media) {}

QCoro::Task<void> ProbingVideoImportControl::checkVideo(QUrl video) {
    co_await VideoUtils::validateVideo(m_media, std::move(video));
}

QCoro::Task<void> ProbingVideoImportControl::importVideo(QUrl, std::shared_ptr<Message>) {
    throw Error(u"video_import_unavailable"_s, u"Video import is not available"_s, u"no video import wired"_s);
    co_return;
}
