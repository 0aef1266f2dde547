#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

class FileOps;

// The cloud status of a file that a synchronised folder may hold only as a
// placeholder, and the request to fetch its contents. Paths are the bytes
// the file system names. Any thread; calls may block as long as a stat.
class CloudFileStatus {
public:
    enum class DownloadStatus { current, downloaded, notDownloaded };

    virtual ~CloudFileStatus() = default;
    // None when the file has no cloud status (or it cannot be read).
    virtual std::optional<DownloadStatus> downloadingStatus(const QByteArray& path) = 0;
    // Asks for the contents to be fetched; throws the system's error when
    // the request is refused. Returns without waiting for the download.
    virtual void startDownloading(const QByteArray& path) = 0;
    virtual bool fileExists(const QByteArray& path) = 0;
    // The size in bytes; none when it cannot be read.
    virtual std::optional<qint64> fileSize(const QByteArray& path) = 0;
};

// Linux has no placeholder files: FUSE mounts (GVfs among them) and network
// shares fetch a file's contents when it is read. An existing regular file
// is therefore always "current" and anything else has no status; a download
// request always fails, with the stat error or "not a regular file", since
// there is nothing to ask for and a wait would only poll in vain.
class LocalCloudFileStatus final : public CloudFileStatus {
public:
    explicit LocalCloudFileStatus(std::shared_ptr<FileOps> ops);

    std::optional<DownloadStatus> downloadingStatus(const QByteArray& path) override;
    // Always throws: the stat error as PosixError, "not a regular file" for
    // anything else that is there, EEXIST for a regular file (local already).
    void startDownloading(const QByteArray& path) override;
    bool fileExists(const QByteArray& path) override;
    std::optional<qint64> fileSize(const QByteArray& path) override;

private:
    std::shared_ptr<FileOps> m_ops;
};
