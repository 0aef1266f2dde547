/*
 * Lists, removes and creates folders, reporting failures as errno values or an empty optional.
 * Removal is a recursion: removeFileTree checks and opens the top folder, removeEntriesOf lists a
 * folder and passes each name to removeAt, and removeAt calls removeEntriesOf again for a
 * subfolder. The first failure ends the walk, leaving what was not yet removed.
 */
#include "core/FileTree.h"

#include "core/FileOps.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The duplicate shares its read position with `folderFd`, so listing moves that too; every caller
// here passes a descriptor it has just opened.
std::optional<std::vector<QByteArray>> namesInOpenFolder(int folderFd) {
    // The listing consumes its own descriptor, so the caller keeps `folderFd`.
    const int listingFd = ::dup(folderFd);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!listing) {
        if (listingFd >= 0)
            ::close(listingFd);
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        return std::nullopt;
    return names;
}

int removeEntriesOf(FileOps& files, int folderFd, const std::vector<QByteArray>& last = {});

// Works on a name relative to the open parent. A subfolder's descriptor stays open while its
// contents go, so the walk holds one per level of depth.
int removeAt(FileOps& files, int parentFd, const char* name) {
    struct stat info {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return files.unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
    // If the entry became a link since fstatat, O_NOFOLLOW makes this open fail rather than lead
    // outside the tree.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int inner = removeEntriesOf(files, fd);
    ::close(fd);
    if (inner != 0)
        return inner;
    return files.unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// The entries named in `last` go after all the others, in that order.
int removeEntriesOf(FileOps& files, int folderFd, const std::vector<QByteArray>& last) {
    // The whole listing is read before anything is removed, so deletions cannot disturb it.
    std::optional<std::vector<QByteArray>> names = namesInOpenFolder(folderFd);
    if (!names)
        return errno ? errno : EIO;
    if (!last.empty()) {
        std::vector<QByteArray> ordered;
        ordered.reserve(names->size());
        for (const QByteArray& name : *names) {
            if (std::find(last.begin(), last.end(), name) == last.end())
                ordered.push_back(name);
        }
        // With entries a, b, c, d and `last` holding c, x, a, the order becomes b, d, c, a; x is
        // skipped because it is not in the folder.
        for (const QByteArray& name : last) {
            if (std::find(names->begin(), names->end(), name) != names->end())
                ordered.push_back(name);
        }
        names = std::move(ordered);
    }
    for (const QByteArray& name : *names) {
        if (const int error = removeAt(files, folderFd, name.constData()); error != 0)
            return error;
    }
    return 0;
}

} // namespace

std::optional<std::vector<QByteArray>> listFolderNames(FileOps& files, const QString& folder) {
    const int fd = files.open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<QByteArray>> names = namesInOpenFolder(fd);
    files.close(fd);
    return names;
}

int removeFileTree(FileOps& files, const QString& path, const std::vector<QByteArray>& removeLast) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (files.lstat(encoded.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return files.unlink(encoded.constData()) == 0 ? 0 : errno;
    const int fd = files.open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    // O_NOFOLLOW refuses a link but not another real folder put in this place, so device and inode
    // must match those lstat saw; otherwise ESTALE, with nothing removed.
    struct stat opened {};
    int error = 0;
    if (files.fstat(fd, &opened) != 0)
        error = errno;
    else if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        error = ESTALE;
    else
        error = removeEntriesOf(files, fd, removeLast);
    files.close(fd);
    if (error != 0)
        return error;
    // A folder swapped for a link meanwhile is not a folder to rmdir: ENOTDIR.
    return files.unlinkat(AT_FDCWD, encoded.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Goes up until a folder exists, then creates on the way back: for "/a/b" with neither there, "/a"
// is made first.
int createFolderWithParents(FileOps& files, const QString& path, mode_t mode) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (files.stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    const qsizetype slash = path.lastIndexOf(u'/');
    // "b" (no slash) and "/a" (slash at 0) have no parent to create, which ends the recursion.
    if (slash > 0) {
        if (const int error = createFolderWithParents(files, path.left(slash), mode); error != 0)
            return error;
    }
    if (files.mkdir(native.constData(), mode) == 0)
        return 0;
    const int error = errno;
    // The folder may have appeared since the first stat. A path ending in a slash also comes here:
    // for "/a/b/" the recursion has already made "/a/b".
    if (error == EEXIST && files.stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return 0;
    return error;
}
