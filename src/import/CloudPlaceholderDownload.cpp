/*
 * Makes sure a file that may live in iCloud is present locally and yields the path to read. A
 * placeholder name is first mapped to the real file's name; a file that is not current is then
 * requested once and polled until it arrives, the caller stops the wait or the time runs out.
 * Outside iCloud, plain existence decides.
 */
#include "import/CloudPlaceholderDownload.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/TimerSleep.h"
#include "platform/cloud/CloudFileStatus.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

CloudDownloadError::CloudDownloadError(Kind kind)
    : Error(kind == Kind::fileNotFound ? u"file_not_found"_s : u"download_timed_out"_s,
            kind == Kind::fileNotFound ? u"File not found"_s : u"iCloud download timed out after 10 minutes"_s,
            kind == Kind::fileNotFound ? u"domain=VirevidState code=-1"_s : u"domain=VirevidState code=-2"_s),
      m_kind(kind) {}

QString CloudDownloadError::errorDomain() const {
    return QString::fromUtf16(kDomain);
}

qint64 CloudDownloadError::domainCode() const {
    return m_kind == Kind::fileNotFound ? -1 : -2;
}

namespace CloudPlaceholderDownload {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(500);

} // namespace

bool isICloudDrivePath(const QByteArray& path) {
    // A plain substring test over the whole path, so a folder containing one of these texts is
    // enough to match.
    return path.contains("Mobile Documents") || path.contains("com~apple~CloudDocs") || path.contains(".icloud");
}

QByteArray downloadTarget(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1);
    // The extension is what follows the last dot, and the leading dot is no
    // extension's start: ".icloud" alone is no placeholder.
    const qsizetype dot = name.lastIndexOf('.');
    if (!name.startsWith('.') || dot <= 0 || name.mid(dot + 1) != "icloud")
        return path;
    // Drops the leading dot and the seven characters of ".icloud": ".Talk.m4a.icloud" has 16
    // characters, and the 8 after the first are "Talk.m4a".
    return folder + name.mid(1, name.size() - 1 - 7);
}

QCoro::Task<QByteArray> downloadIfNeeded(QByteArray path, CloudFileStatus& status, const Clock& clock,
                                         TimerSource& timers, std::stop_token stop) {
    using Status = CloudFileStatus::DownloadStatus;
    const QByteArray target = downloadTarget(path);
    const std::optional<Status> first = status.downloadingStatus(target);
    if (first == Status::current)
        co_return target;
    if (!first && !isICloudDrivePath(target)) {
        if (status.fileExists(target))
            co_return target;
        // The target is missing but the given path exists, so it is a real file that merely has a
        // placeholder's name.
        if (status.fileExists(path))
            co_return path;
        throw CloudDownloadError(CloudDownloadError::Kind::fileNotFound);
    }

    status.startDownloading(target);
    // Monotonic time keeps the limit unaffected by changes to the wall clock.
    const double startedAt = clock.monotonicSeconds();
    for (;;) {
        co_await sleepOnTimer(timers, kPollInterval, stop);
        // Tested after each sleep and before the status, so a stopped wait ends as cancelled even
        // if the file has just arrived.
        if (stop.stop_requested())
            throw CancelledError();
        if (status.downloadingStatus(target) == Status::current)
            co_return target;
        // A file with at least one byte is accepted even when the status does not say current; an
        // empty one keeps the wait going.
        if (status.fileExists(target))
            if (const std::optional<qint64> size = status.fileSize(target); size && *size >= 1)
                co_return target;
        // Checked last, so a file that arrives during the final interval is still returned, and
        // the wait can overrun the limit by about one interval.
        if (clock.monotonicSeconds() - startedAt > kTimeoutSeconds)
            throw CloudDownloadError(CloudDownloadError::Kind::timedOut);
    }
}

} // namespace CloudPlaceholderDownload
