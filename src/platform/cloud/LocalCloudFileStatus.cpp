#include "platform/cloud/CloudFileStatus.h"

#include "core/Error.h"
#include "core/FileOps.h"
#include "core/PosixError.h"
#include "core/Redaction.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A download request for something that is there but is no regular file:
// a folder, a FIFO, a device.
class NotRegularFileError final : public Error {
public:
    explicit NotRegularFileError(const QByteArray& path)
        : Error(u"not_a_regular_file"_s, u"not a regular file"_s,
                u"op=startDownloading path=%1"_s.arg(redactedPath(QFile::decodeName(path)))) {}
};

} // namespace

LocalCloudFileStatus::LocalCloudFileStatus(std::shared_ptr<FileOps> ops) : m_ops(std::move(ops)) {}

std::optional<CloudFileStatus::DownloadStatus> LocalCloudFileStatus::downloadingStatus(const QByteArray& path) {
    struct stat info {};
    if (m_ops->stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
        return DownloadStatus::current;
    return std::nullopt;
}

void LocalCloudFileStatus::startDownloading(const QByteArray& path) {
    struct stat info {};
    if (m_ops->stat(path.constData(), &info) != 0)
        throw PosixError(errno, u"stat", QFile::decodeName(path));
    if (!S_ISREG(info.st_mode))
        throw NotRegularFileError(path);
    // A regular file that appeared since its status was read is local
    // already: there is no placeholder to fetch.
    throw PosixError(EEXIST, u"startDownloading", QFile::decodeName(path));
}

bool LocalCloudFileStatus::fileExists(const QByteArray& path) {
    struct stat info {};
    return m_ops->stat(path.constData(), &info) == 0;
}

std::optional<qint64> LocalCloudFileStatus::fileSize(const QByteArray& path) {
    struct stat info {};
    if (m_ops->stat(path.constData(), &info) != 0)
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}
