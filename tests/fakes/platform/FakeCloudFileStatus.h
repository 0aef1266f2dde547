#pragma once

#include "platform/cloud/CloudFileStatus.h"

#include <QHash>
#include <QList>

#include <exception>
#include <functional>

// Cloud statuses as a synchronised folder would report them, which Linux
// never does: per path, the statuses that successive reads give (the last
// one repeats), files that exist with their sizes, and a download request
// that may be refused. Records every request. One thread.
class FakeCloudFileStatus final : public CloudFileStatus {
public:
    void setStatuses(const QByteArray& path, QList<std::optional<DownloadStatus>> statuses) {
        m_statuses[path] = std::move(statuses);
    }
    void setFile(const QByteArray& path, qint64 size) { m_sizes[path] = size; }
    void refuseDownloads(std::exception_ptr error) { m_refusal = std::move(error); }
    // Runs on every status read, before it answers: a download that makes
    // progress while the caller waits.
    std::function<void(const QByteArray&)> onStatusRead;

    QList<QByteArray> downloadRequests;
    int statusReads = 0;

    std::optional<DownloadStatus> downloadingStatus(const QByteArray& path) override {
        ++statusReads;
        if (onStatusRead)
            onStatusRead(path);
        QList<std::optional<DownloadStatus>>& queue = m_statuses[path];
        if (queue.isEmpty())
            return std::nullopt;
        return queue.size() == 1 ? queue.first() : queue.takeFirst();
    }
    void startDownloading(const QByteArray& path) override {
        downloadRequests.append(path);
        if (m_refusal)
            std::rethrow_exception(m_refusal);
    }
    bool fileExists(const QByteArray& path) override { return m_sizes.contains(path); }
    std::optional<qint64> fileSize(const QByteArray& path) override {
        if (!m_sizes.contains(path))
            return std::nullopt;
        return m_sizes.value(path);
    }

private:
    QHash<QByteArray, QList<std::optional<DownloadStatus>>> m_statuses;
    QHash<QByteArray, qint64> m_sizes;
    std::exception_ptr m_refusal;
};
