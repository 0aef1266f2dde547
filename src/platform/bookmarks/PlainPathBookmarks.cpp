/*
 * Stores a local file's path as bookmark bytes and reads it back. create() writes a fixed prefix
 * and then the absolute path in UTF-8; resolve() and recordedPath() refuse bytes without that
 * prefix and decode what follows it. Only resolve() looks at the disk.
 */
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {
// Marks our own bookmarks so that foreign bytes never read as a path.
constexpr QByteArrayView kPrefix = "murmurscribe-bookmark:v1:";
} // namespace

std::optional<SecurityScopedBookmarks::Resolved> PlainPathBookmarks::resolve(const QByteArray& data,
                                                                             QString* error) const {
    if (!data.startsWith(kPrefix)) {
        if (error)
            *error = u"not a bookmark of this system"_s;
        return std::nullopt;
    }
    const QString path = QString::fromUtf8(data.mid(kPrefix.size()));
    // A relative path would name another file whenever the working directory changed, so it is
    // refused like an empty one.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
        if (error)
            *error = u"bookmark holds no absolute path"_s;
        return std::nullopt;
    }
    // A missing file is still a result, not a failure: the caller gets the URL with isStale set.
    return Resolved{QUrl::fromLocalFile(path), !QFileInfo::exists(path)};
}

std::optional<QByteArray> PlainPathBookmarks::create(const QUrl& url, QString* error) const {
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isAbsolute()) {
        if (error)
            *error = u"not a local file"_s;
        return std::nullopt;
    }
    return QByteArray(kPrefix.data(), kPrefix.size()) + QFileInfo(url.toLocalFile()).absoluteFilePath().toUtf8();
}

std::optional<QString> PlainPathBookmarks::recordedPath(const QByteArray& data) const {
    if (!data.startsWith(kPrefix))
        return std::nullopt;
    const QString path = QString::fromUtf8(data.mid(kPrefix.size()));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

PlainPathBookmarks& PlainPathBookmarks::shared() {
    static PlainPathBookmarks bookmarks;
    return bookmarks;
}
