#pragma once

#include "library/storage/StorageFailure.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

class FileOps;
class SecurityScopedBookmarks;

// Why no library is available, as key=value words for logs and support
// breadcrumbs. Any thread.
namespace LibraryAvailabilityDiagnosis {

struct BookmarkOutcome {
    enum class Kind { resolved, accessRefused, unresolvable };
    Kind kind = Kind::unresolvable;
    // resolved and accessRefused: the folder and the URL access was asked for.
    QString folder;
    QUrl accessURL;
    bool isStale = false;
    // unresolvable: why.
    StorageFailure error;
};

// Resolves the bookmark and opens scoped access to its folder. A resolved
// outcome leaves the access open; a caller that only looks closes it.
BookmarkOutcome classifyBookmark(const QByteArray& bookmark, SecurityScopedBookmarks& bookmarks);

// "documents", "desktop", "downloads", "icloud_drive", "cloud_storage",
// "external_volume", "home" or "other".
QString classifyLocation(const QString& path, const QString& homePath, const QString& documentsPath);

// 0 when stat succeeds on the path, else its error number.
int statErrno(const QString& path, FileOps& ops);

// "ok" when the Documents folder can be stat'ed, else "errno=" and the number.
QString documentsAccessProbe(const QString& documentsPath, FileOps& ops);

// The diagnosis line and the Documents probe.
std::pair<QString, QString> reasonLine(const std::optional<BookmarkOutcome>& outcome, const QString& configuredPath,
                                       const QString& homePath, const QString& documentsPath, FileOps& ops);

} // namespace LibraryAvailabilityDiagnosis
