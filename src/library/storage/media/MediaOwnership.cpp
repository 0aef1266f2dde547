/*
 * Decides whether a file lies directly in one of a list of folders, comparing paths only after
 * their links are resolved. resolvedMediaPath walks upwards until realpath succeeds, and
 * matchOwnedMediaFile applies it to the file and to each root alike, so both sides have the same
 * form.
 */
#include "library/storage/media/MediaOwnership.h"

#include "core/FileOps.h"
#include "core/PathParts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>

using namespace Qt::Literals::StringLiterals;

std::optional<QString> resolvedMediaPath(const QString& path, FileOps& ops) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    QString existing = path;
    // A trailing slash would make the last name empty in the walk below.
    while (existing.size() > 1 && existing.endsWith(u'/'))
        existing.chop(1);
    QString rest;
    char resolved[PATH_MAX];
    for (;;) {
        if (ops.realpath(QFile::encodeName(existing).constData(), resolved)) {
            const QString base = QFile::decodeName(resolved);
            return QDir::cleanPath(rest.isEmpty() ? base : base + u'/' + rest);
        }
        // Only a missing part moves the walk up; an error such as EACCES ends it with none.
        if ((errno != ENOENT && errno != ENOTDIR) || existing == u"/")
            return std::nullopt;
        const qsizetype slash = existing.lastIndexOf(u'/');
        const QString name = existing.mid(slash + 1);
        // With /lib a link to /data and "new" missing, /lib/new/a.wav collects "a.wav", then
        // "new/a.wav"; /lib then resolves and the result is /data/new/a.wav.
        rest = rest.isEmpty() ? name : name + u'/' + rest;
        existing = slash == 0 ? u"/"_s : existing.left(slash);
    }
}

std::optional<OwnedMediaFile> matchOwnedMediaFile(const QString& path, const QStringList& roots, FileOps& ops) {
    const std::optional<QString> file = resolvedMediaPath(path, ops);
    if (!file)
        return std::nullopt;
    const QString parent = PathParts::parentFolder(*file);
    for (const QString& root : roots) {
        const std::optional<QString> resolvedRoot = resolvedMediaPath(root, ops);
        if (!resolvedRoot || *resolvedRoot == *file)
            continue;
        if (*resolvedRoot == parent)
            return OwnedMediaFile{*file, *resolvedRoot};
    }
    return std::nullopt;
}
