/*
 * Records calls before any hold or scripted failure, so failed and held calls are also listed.
 */
#include "fakes/import/FakeMediaImportControl.h"

QCoro::Task<void> FakeMediaImportControl::importAudioFile(QUrl url) {
    calls.append({QStringLiteral("importAudioFile"), {url}, {}, {}});
    failIfScripted();
    co_return;
}

QCoro::Task<void> FakeMediaImportControl::importVideo(QUrl url) {
    calls.append({QStringLiteral("importVideo"), {url}, {}, {}});
    failIfScripted();
    co_return;
}

// The batch ID is dropped, so recorded calls cannot show which batch a file came from.
QCoro::Task<void> FakeMediaImportControl::importMediaFile(QUrl url, std::optional<QUuid>) {
    calls.append({QStringLiteral("importMediaFile"), {url}, {}, {}});
    failIfScripted();
    co_return;
}

QCoro::Task<void> FakeMediaImportControl::importMediaBatch(QList<QUrl> urls, QString entry,
                                                           std::chrono::nanoseconds pollInterval,
                                                           PerFileImport perFile) {
    calls.append({QStringLiteral("importMediaBatch"), urls, entry, pollInterval});
    if (holdBatches) {
        // Shared with the coroutine because releaseBatches() clears the list right after
        // resolving.
        auto held = std::make_shared<OneShotResult<void>>();
        m_held.append(held);
        QObject anchor;
        co_await held->wait(anchor);
    }
    // Checked after the hold, so a failure set while the batch waits still applies.
    failIfScripted();
    const QUuid batchID = QUuid::createUuid();
    for (const QUrl& url : urls) {
        QCoro::Task<void> importing = perFile(url, batchID);
        // Files run one at a time; an exception skips the rest.
        co_await std::move(importing);
    }
}
