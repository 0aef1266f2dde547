/*
 * Turns an unusable library location into short key=value words for a log. classifyBookmark tries
 * to open the bookmark, and its outcome can then be handed to reasonLine, which adds what stat
 * says about the configured path and its parent. Folder names never reach the location words,
 * because classifyLocation reduces a path to a fixed category first. There is no shared state:
 * file access goes through the FileOps passed in, and results describe the moment of the call,
 * hence the "_now" reasons.
 */
#include "library/storage/location/LibraryAvailabilityDiagnosis.h"

#include "core/FileOps.h"
#include "library/storage/location/LibraryPaths.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace LibraryAvailabilityDiagnosis {

BookmarkOutcome classifyBookmark(const QByteArray& bookmark, SecurityScopedBookmarks& bookmarks) {
    // A failed resolve returns early with folder and accessURL still empty.
    BookmarkOutcome outcome;
    QString error;
    const auto resolved = bookmarks.resolve(bookmark, &error);
    if (!resolved) {
        outcome.kind = BookmarkOutcome::Kind::unresolvable;
        outcome.error.domain = u"bookmark"_s;
        outcome.error.code = u"unresolvable"_s;
        // The code stands in when the resolver gives no text, so the description is never empty.
        outcome.error.description = error.isEmpty() ? outcome.error.code : error;
        return outcome;
    }
    // Filled in before access is asked for, so a refused outcome still tells which folder was
    // meant.
    outcome.accessURL = resolved->url;
    outcome.folder = standardisedPath(resolved->url.toLocalFile());
    outcome.isStale = resolved->isStale;
    outcome.kind = bookmarks.startAccessing(resolved->url) ? BookmarkOutcome::Kind::resolved
                                                           : BookmarkOutcome::Kind::accessRefused;
    return outcome;
}

QString classifyLocation(const QString& path, const QString& homePath, const QString& documentsPath) {
    const QString standardised = standardisedPath(path);
    const QString home = standardisedPath(homePath);
    // Without a home, "/Desktop" and the like would be tested at the root, so an empty home
    // switches off all these checks, the Documents one included.
    const auto below = [&](const QString& folder) { return !home.isEmpty() && isPathBelow(standardised, folder); };
    // The first match wins, so narrow folders come before wide ones. With the home "/mnt/al",
    // "/mnt/al/Desktop/x" is "desktop", but "/mnt/al/x" is "external_volume", as the volume roots
    // are tested before the home.
    if (below(documentsPath.isEmpty() ? home + u"/Documents"_s : documentsPath))
        return u"documents"_s;
    if (below(home + u"/Desktop"_s))
        return u"desktop"_s;
    if (below(home + u"/Downloads"_s))
        return u"downloads"_s;
    if (below(home + u"/Library/Mobile Documents"_s))
        return u"icloud_drive"_s;
    if (below(home + u"/Library/CloudStorage"_s))
        return u"cloud_storage"_s;
    for (const QString& volumes : {u"/Volumes"_s, u"/media"_s, u"/run/media"_s, u"/mnt"_s}) {
        if (isPathBelow(standardised, volumes))
            return u"external_volume"_s;
    }
    if (below(home))
        return u"home"_s;
    return u"other"_s;
}

int statErrno(const QString& path, FileOps& ops) {
    struct stat info {};
    if (ops.stat(QFile::encodeName(path).constData(), &info) == 0)
        return 0;
    return errno;
}

QString documentsAccessProbe(const QString& documentsPath, FileOps& ops) {
    const int error = statErrno(documentsPath, ops);
    return error == 0 ? u"ok"_s : u"errno=%1"_s.arg(error);
}

std::pair<QString, QString> reasonLine(const std::optional<BookmarkOutcome>& outcome, const QString& configuredPath,
                                       const QString& homePath, const QString& documentsPath, FileOps& ops) {
    // Taken once and used twice below: to choose the reason and as the errno word.
    const int error = configuredPath.isEmpty() ? 0 : statErrno(configuredPath, ops);
    QStringList words;
    if (!outcome && configuredPath.isEmpty()) {
        words = {u"reason=no_configured_path"_s, u"path_kind=none"_s};
    } else {
        // Without an outcome the path alone explains the failure. A missing "/mnt/disk/Lib" on a
        // mounted disk gives "reason=custom_path_missing path_kind=custom location=external_volume
        // errno=2 parent=ok".
        if (!outcome) {
            QString reason = u"stat_failed"_s;
            if (error == 0)
                reason = u"custom_path_present_now"_s;
            else if (error == EPERM || error == EACCES)
                reason = u"stat_denied"_s;
            else if (error == ENOENT)
                reason = u"custom_path_missing"_s;
            words = {u"reason="_s + reason, u"path_kind=custom"_s};
        } else {
            switch (outcome->kind) {
            case BookmarkOutcome::Kind::resolved:
                words = {u"reason=bookmark_resolved_now"_s, u"path_kind=bookmark"_s,
                         u"bookmark_location="_s + classifyLocation(outcome->folder, homePath, documentsPath)};
                break;
            case BookmarkOutcome::Kind::accessRefused:
                words = {u"reason=bookmark_access_refused"_s, u"path_kind=bookmark"_s,
                         u"bookmark_location="_s + classifyLocation(outcome->folder, homePath, documentsPath)};
                break;
            case BookmarkOutcome::Kind::unresolvable:
                words = {u"reason=bookmark_unresolvable"_s, u"path_kind=bookmark"_s,
                         u"bookmark_error="_s + storageErrorSummary(outcome->error)};
                break;
            }
        }
        if (!configuredPath.isEmpty()) {
            // The parent tells a missing folder from a missing volume: with the disk unplugged,
            // the parent fails as well.
            const int parentError = statErrno(QFileInfo(standardisedPath(configuredPath)).path(), ops);
            words.append(u"location="_s + classifyLocation(configuredPath, homePath, documentsPath));
            words.append(u"errno=%1"_s.arg(error));
            words.append(parentError == 0 ? u"parent=ok"_s : u"parent=errno=%1"_s.arg(parentError));
        }
    }
    return {words.join(u' '), documentsAccessProbe(documentsPath, ops)};
}

} // namespace LibraryAvailabilityDiagnosis
