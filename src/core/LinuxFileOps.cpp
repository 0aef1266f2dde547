/*
 * Forwards file operations to Linux calls and leaves errno for the caller to read. On top of these
 * come a move that falls back step by step where a file system lacks the no-replace rename, and
 * readers that work through a FileOps reference, so another implementation can stand in. readUpTo
 * does the reading for the other two and returns the error number itself, with 0 for success.
 */
#include "core/LinuxFileOps.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

ssize_t FileOps::pread(int fd, void* buffer, size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}

ssize_t FileOps::copyFileRange(int fromFd, off_t fromOffset, int toFd, size_t size) {
    // The kernel advances this local copy, so the source descriptor's own position stays put and
    // the caller must move fromOffset on by the returned count. The null target offset means that
    // writing starts at toFd's position and advances it.
    loff_t from = fromOffset;
    return ::copy_file_range(fromFd, &from, toFd, nullptr, size, 0);
}

int FileOps::flock(int fd, int operation) {
    return ::flock(fd, operation);
}

int FileOps::renameExchange(const char* from, const char* to) {
    // The system call itself, since older C libraries have no wrapper.
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE));
}

off_t FileOps::lseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int FileOps::ftruncate(int fd, off_t length) {
    // A signal can interrupt the call before it has done anything, so it is simply repeated; other
    // errors go back to the caller.
    int result;
    do {
        result = ::ftruncate(fd, length);
    } while (result < 0 && errno == EINTR);
    return result;
}

int LinuxFileOps::open(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t LinuxFileOps::read(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t LinuxFileOps::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int LinuxFileOps::fsync(int fd) {
    return ::fsync(fd);
}

int LinuxFileOps::close(int fd) {
    return ::close(fd);
}

int LinuxFileOps::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int renameWithoutReplacing(const NoReplaceRenameSteps& steps, const char* from, const char* to) {
    if (steps.renameNoReplace(from, to) == 0)
        return 0;
    // Only these errors mean that the no-replace rename is not supported here. Any other, such as
    // EEXIST for a taken target, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // For a moment the file has both names. link fails with EEXIST when the target exists, so
    // nothing is overwritten.
    if (steps.link(from, to) == 0) {
        if (steps.unlink(from) == 0)
            return 0;
        // The old name could not be removed, so the new one is taken back and the file keeps only
        // its first name. errno is saved because this second unlink may change it.
        const int error = errno;
        steps.unlink(to);
        errno = error;
        return -1;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return -1;
    // lstat, unlike stat, does not follow links, so a dangling symbolic link at the target also
    // counts as existing. Only ENOENT shows that the name is free; after any other error that is
    // unknown and the move stops.
    struct stat info {};
    if (steps.lstat(to, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return steps.rename(from, to);
}

int LinuxFileOps::renameNoReplace(const char* from, const char* to) {
    static const NoReplaceRenameSteps steps {
        // The system call itself, since older C libraries have no wrapper.
        [](const char* a, const char* b) {
            return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE));
        },
        [](const char* a, const char* b) { return ::link(a, b); },
        [](const char* path) { return ::unlink(path); },
        [](const char* path, struct stat* info) { return ::lstat(path, info); },
        [](const char* a, const char* b) { return ::rename(a, b); },
    };
    return renameWithoutReplacing(steps, from, to);
}

int LinuxFileOps::unlink(const char* path) {
    return ::unlink(path);
}

int LinuxFileOps::unlinkat(int directoryFd, const char* name, int flags) {
    return ::unlinkat(directoryFd, name, flags);
}

int LinuxFileOps::lstat(const char* path, struct stat* info) {
    return ::lstat(path, info);
}

int LinuxFileOps::mkdir(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}

int LinuxFileOps::access(const char* path, int mode) {
    return ::access(path, mode);
}

char* LinuxFileOps::realpath(const char* path, char* resolved) {
    return ::realpath(path, resolved);
}

int LinuxFileOps::stat(const char* path, struct stat* info) {
    return ::stat(path, info);
}

int LinuxFileOps::fstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}

int LinuxFileOps::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int LinuxFileOps::statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) {
    return ::statx(directoryFd, path, flags, mask, info);
}

LinuxFileOps& LinuxFileOps::shared() {
    static LinuxFileOps ops;
    return ops;
}

int readToEnd(FileOps& ops, int fd, QByteArray& data) {
    // With the largest possible limit, the loop ends at the end of the file or at an error.
    return readUpTo(ops, fd, std::numeric_limits<off_t>::max(), data);
}

// Appends to what data already holds, and keeps the bytes read so far when a later read fails. A
// limit of 0 reads nothing and returns 0.
int readUpTo(FileOps& ops, int fd, off_t limit, QByteArray& data) {
    constexpr qsizetype kStep = 64 * 1024;
    off_t left = limit;
    while (left > 0) {
        // Straight into the buffer's tail: the whole of a capacity reserved
        // beforehand in one read, else a step at a time.
        const qsizetype room = std::max(kStep, data.capacity() - data.size());
        // An empty array with 1,000,000 bytes reserved and a larger limit asks for all of them at
        // once; with nothing reserved it asks for 65,536.
        const auto step = static_cast<qsizetype>(std::min<off_t>(left, room));
        const qsizetype at = data.size();
        data.resize(at + step);
        const ssize_t got = ops.read(fd, data.data() + at, static_cast<size_t>(step));
        // Saved before truncate, which could change errno.
        const int error = errno;
        // Cuts off the part of the tail that the read did not fill; after a failed read (-1) that
        // is the whole step.
        data.truncate(at + std::max<ssize_t>(got, 0));
        if (got < 0 && error == EINTR)
            continue;
        if (got < 0)
            return error;
        if (got == 0)
            return 0;
        left -= got;
    }
    return 0;
}

std::optional<QByteArray> readFileOfAtMost(FileOps& ops, const QString& path, off_t limit) {
    const int fd = ops.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    // The one extra byte tells a full file from one that is too long. With a limit of 10, a file
    // of 25 bytes yields 11 and is refused, while one of exactly 10 yields 10 and is returned.
    const int error = readUpTo(ops, fd, limit + 1, bytes);
    ops.close(fd);
    if (error != 0 || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}
