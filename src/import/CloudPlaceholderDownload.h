#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <stop_token>

class Clock;
class CloudFileStatus;
class TimerSource;

// Failures of the cloud placeholder download, in the "VirevidState" domain:
// -1 "File not found", -2 "iCloud download timed out after 10 minutes".
class CloudDownloadError final : public Error {
public:
    enum class Kind { fileNotFound, timedOut };

    static constexpr auto kDomain = u"VirevidState";

    explicit CloudDownloadError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    QString errorDomain() const override;
    qint64 domainCode() const override;

private:
    Kind m_kind;
};

namespace CloudPlaceholderDownload {

inline constexpr double kPollSeconds = 0.5;
inline constexpr double kTimeoutSeconds = 600.0;

// Whether the path lies in a synchronised cloud folder by its name:
// "Mobile Documents", "com~apple~CloudDocs" or ".icloud" anywhere in it.
bool isICloudDrivePath(const QByteArray& path);
// The file a placeholder stands for: ".Interview.m4a.icloud" gives
// "Interview.m4a" in the same folder; any other path is its own target.
QByteArray downloadTarget(const QByteArray& path);

// The path to import from once its contents are local: the path itself,
// the real-name sibling of a placeholder, or (when there is nothing to
// download and the sibling does not exist) the given path. Asks `status` to
// fetch the file when needed and polls every half second, on `timers`, for
// at most 600 s of `clock`'s monotonic time. Throws CloudDownloadError, the
// refused request's error as it came, or CancelledError as soon as `stop`
// is requested during a wait. On the caller's thread, which runs a Qt event
// loop; blocks only for the status calls.
QCoro::Task<QByteArray> downloadIfNeeded(QByteArray path, CloudFileStatus& status, const Clock& clock,
                                         TimerSource& timers, std::stop_token stop = {});

} // namespace CloudPlaceholderDownload
