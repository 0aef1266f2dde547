/*
 * Hands out named subfolders of one root, making and checking first the root, then the subfolder,
 * on every call. Nothing is remembered between calls, so a folder changed or removed since the
 * last one is noticed or made again. Failures of the system calls and folders that fail the check
 * both leave as TemporaryFolderError, told apart by its kind.
 */
#include "platform/tempdir/PrivateTemporaryFolders.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/PrivateFolder.h"
#include "core/Redaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tmp"_s;
}

} // namespace

// An error number of 0 means no system call is to blame and is written as "none".
TemporaryFolderError::TemporaryFolderError(Kind kind, int errorNumber, const QString& path)
    : Error(kind == Kind::untrusted ? u"temporary_folder_untrusted"_s : u"temporary_folder_unavailable"_s,
            QCoreApplication::translate("TemporaryFolderError", "The temporary folder cannot be used."),
            u"kind=%1 errno=%2 path=%3"_s.arg(kind == Kind::untrusted ? u"untrusted"_s : u"unavailable"_s,
                                              errorNumber ? errnoName(errorNumber) : u"none"_s, redactedPath(path))),
      m_kind(kind) {}

PrivateTemporaryFolders::PrivateTemporaryFolders(FileOps& files) : PrivateTemporaryFolders(files, defaultRoot()) {}

// The cleaned path has no trailing slash, so joining a name with '/' gives a single separator.
PrivateTemporaryFolders::PrivateTemporaryFolders(FileOps& files, QString root)
    : m_files(files), m_root(QDir::cleanPath(std::move(root))) {}

QString PrivateTemporaryFolders::folder(const QString& name) {
    // The name must be one plain path component; a slash, "." or ".." would lead to a folder other
    // than a direct child of the root.
    if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s)
        throw TemporaryFolderError(TemporaryFolderError::Kind::untrusted, 0, name);
    ensurePrivateFolder(m_root, true);
    const QString path = m_root + u'/' + name;
    ensurePrivateFolder(path, false);
    return path;
}

void PrivateTemporaryFolders::ensurePrivateFolder(const QString& path, bool createParents) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // lstat describes a link itself instead of its target, so a link in the folder's place does
    // not pass for the folder.
    if (m_files.lstat(encoded.constData(), &info) != 0) {
        if (errno != ENOENT)
            throw TemporaryFolderError(TemporaryFolderError::Kind::unavailable, errno, path);
        // The folders above the root (the cache folder) are the user's own and
        // may be shared with other programs of theirs, so they are only created.
        if (createParents)
            QDir().mkpath(QFileInfo(path).path());
        // EEXIST is no failure here: another process may have made the folder since the lstat
        // above. The second lstat then describes whatever stands there now, and it goes through
        // the same check as a folder found at once.
        if (m_files.mkdir(encoded.constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
            throw TemporaryFolderError(TemporaryFolderError::Kind::unavailable, errno, path);
        if (m_files.lstat(encoded.constData(), &info) != 0)
            throw TemporaryFolderError(TemporaryFolderError::Kind::unavailable, errno, path);
    }
    switch (privateFolderState(info)) {
    case PrivateFolderState::isPrivate:
        return;
    case PrivateFolderState::notAFolder:
    case PrivateFolderState::otherOwner:
        throw TemporaryFolderError(TemporaryFolderError::Kind::untrusted, 0, path);
    case PrivateFolderState::otherMode:
        break;
    }
    // Ours, but open wider (a umask, an older build): narrowed through a
    // descriptor of the very folder that was checked.
    const int fd = m_files.open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        throw TemporaryFolderError(TemporaryFolderError::Kind::unavailable, errno, path);
    struct stat opened {};
    // The path could have come to name another folder between lstat and open. Equal device and
    // inode numbers show that the descriptor refers to the folder whose owner was checked;
    // otherwise its mode is left alone and the call throws.
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino;
    const int changed = same ? m_files.fchmod(fd, kPrivateFolderMode) : -1;
    // Kept before close, which may overwrite errno.
    const int error = errno;
    m_files.close(fd);
    if (!same)
        throw TemporaryFolderError(TemporaryFolderError::Kind::untrusted, 0, path);
    if (changed != 0)
        throw TemporaryFolderError(TemporaryFolderError::Kind::untrusted, error, path);
}

// The caller owns the returned descriptor. An existing file of that name is not reused: the open
// fails with EEXIST. The umask can only take bits away from 0600.
int PrivateTemporaryFolders::createExclusive(FileOps& files, const QString& path) {
    return files.open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
