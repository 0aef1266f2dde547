#pragma once

#include "core/OneShotResult.h"
#include "import/MediaImportControl.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// The media import as a test scripts it. Every call is recorded in order; a
// batch runs its per-file operation over its files (so those calls follow
// it), after waiting for releaseBatches() while `holdBatches` is set. Every
// operation fails with `failure` when that is set. `available` is what the
// import says of itself.
class FakeMediaImportControl final : public MediaImportControl {
public:
    struct Call {
        QString operation;
        QList<QUrl> urls;
        QString entry;
        std::chrono::nanoseconds pollInterval{0};
        bool operator==(const Call&) const = default;
    };

    bool available = true;
    bool holdBatches = false;
    std::optional<Error> failure;
    QList<Call> calls;

    bool isImportAvailable() const override { return available; }

    QCoro::Task<void> importAudioFile(QUrl url) override;
    QCoro::Task<void> importVideo(QUrl url) override;
    QCoro::Task<void> importMediaFile(QUrl url, std::optional<QUuid> batchID) override;
    QCoro::Task<void> importMediaBatch(QList<QUrl> urls, QString entry, std::chrono::nanoseconds pollInterval,
                                       PerFileImport perFile) override;

    // Lets every held batch go on; they resume on a later turn of the event loop.
    void releaseBatches() {
        for (const std::shared_ptr<OneShotResult<void>>& held : std::as_const(m_held))
            held->resolve();
        m_held.clear();
    }
    qsizetype heldBatchCount() const { return m_held.size(); }

private:
    void failIfScripted() const {
        if (failure)
            throw *failure;
    }

    QList<std::shared_ptr<OneShotResult<void>>> m_held;
};
