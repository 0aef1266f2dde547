/*
 * Reads whole files and removes single folder entries with POSIX calls, returning failures as
 * values rather than throwing them. mediaFileFailure wraps a failed call with its errno, while
 * fileStepFailure describes a refusal that has no errno, such as a changed folder. Each descriptor
 * opened here is closed on each return path, and the errno is always taken before that close,
 * which could overwrite it.
 */
#include "library/storage/media/MediaFileOperations.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Redaction.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

StorageFailure fileStepFailure(const QString& code, const QString& path, const QString& homePath) {
    StorageFailure failure;
    failure.domain = u"file"_s;
    failure.code = code;
    failure.description = code + u' ' + redactedPath(path, homePath);
    return failure;
}

} // namespace

StorageFailure mediaFileFailure(const QString& step, const QString& path, int errorNumber, const QString& homePath) {
    return StorageFailure::posix(errorNumber,
                                 step + u' ' + redactedPath(path, homePath) + u": "_s + errnoName(errorNumber));
}

std::variant<QByteArray, StorageFailure> readWholeFile(const QString& path, FileOps& ops, const QString& homePath) {
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW guards only the last part of the path, so a link there makes the open fail, while
    // links among the parent folders are still followed.
    const int fd = ops.open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return mediaFileFailure(u"open"_s, path, errno, homePath);
    QByteArray data;
    // readToEnd returns the error number itself, so closing first loses nothing. Bytes read before
    // the error are dropped.
    if (const int error = readToEnd(ops, fd, data)) {
        ops.close(fd);
        return mediaFileFailure(u"read"_s, path, error, homePath);
    }
    ops.close(fd);
    return data;
}

std::optional<StorageFailure> removeFromVerifiedFolder(const QString& folder, const QString& name, FileOps& ops,
                                                       const QString& homePath) {
    const QString path = folder + u'/' + name;
    // The name must be one plain entry: a slash or ".." would let the calls relative to the
    // descriptor reach outside the folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/'))
        return fileStepFailure(u"invalid_name"_s, path, homePath);

    const QByteArray folderName = QFile::encodeName(folder);
    const int fd = ops.open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return mediaFileFailure(u"open"_s, folder, errno, homePath);
    // The failure passed in is built before this body runs, so its errno is read ahead of the
    // close.
    const auto finish = [&](std::optional<StorageFailure> result) {
        ops.close(fd);
        return result;
    };

    struct stat opened {};
    struct stat named {};
    if (ops.fstat(fd, &opened) != 0)
        return finish(mediaFileFailure(u"fstat"_s, folder, errno, homePath));
    if (ops.lstat(folderName.constData(), &named) != 0)
        return finish(mediaFileFailure(u"lstat"_s, folder, errno, homePath));
    // Device and inode together identify a folder. If they differ, the path no longer names what
    // the descriptor holds, and nothing is removed.
    if (!S_ISDIR(named.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return finish(fileStepFailure(u"folder_changed"_s, folder, homePath));

    const QByteArray entry = QFile::encodeName(name);
    struct stat item {};
    // Looked up relative to the descriptor, so renaming or replacing the folder's path from now on
    // does not redirect the lookup or the removal.
    if (::fstatat(fd, entry.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return finish(std::nullopt);
        return finish(mediaFileFailure(u"fstatat"_s, path, errno, homePath));
    }
    if (S_ISLNK(item.st_mode))
        return finish(fileStepFailure(u"symbolic_link"_s, path, homePath));
    if (S_ISDIR(item.st_mode))
        return finish(fileStepFailure(u"is_folder"_s, path, homePath));
    // The entry may vanish between the check and this call, which counts as removed too. The flag
    // 0 makes unlinkat refuse a folder that took its place.
    if (ops.unlinkat(fd, entry.constData(), 0) != 0 && errno != ENOENT)
        return finish(mediaFileFailure(u"unlinkat"_s, path, errno, homePath));
    return finish(std::nullopt);
}
