/*
 * Passes each import request of the window on to the media import slice and finishes when the
 * slice's task does, so an exception thrown there reaches the caller that awaits.
 */
#include "state/import/StateMediaImportControl.h"

#include "library/record/Message.h"
#include "state/import/MediaImportState.h"

#include <QCoro/QCoroTask>

QCoro::Task<void> StateMediaImportControl::importAudioFile(QUrl url) {
    // The note the import made is the library's now; the window finds it there.
    co_await m_imports.importAudioFile(std::move(url), std::nullopt);
}

QCoro::Task<void> StateMediaImportControl::importVideo(QUrl url) {
    // The interface offers the window no counterpart for the last two arguments, so they are
    // passed as absent.
    co_await m_imports.importVideo(std::move(url), nullptr, std::nullopt);
}

QCoro::Task<void> StateMediaImportControl::importMediaFile(QUrl url, std::optional<QUuid> batchID) {
    co_await m_imports.importMediaFile(std::move(url), batchID);
}

QCoro::Task<void> StateMediaImportControl::importMediaBatch(QList<QUrl> urls, QString entry,
                                                            std::chrono::nanoseconds pollInterval,
                                                            PerFileImport perFile) {
    co_await m_imports.importMediaBatch(std::move(urls), std::move(entry), pollInterval, std::move(perFile));
}
