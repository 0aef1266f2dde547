#pragma once

#include <optional>
#include <sys/types.h>

class QByteArray;
class QString;
struct stat;
struct statx;

// The POSIX calls behind durable writes, so tests can make any one of them
// fail with a chosen errno (CI runs as root, where permissions never fail).
// Each call behaves as its POSIX namesake: -1 and errno on failure.
class FileOps {
public:
    enum class Op {
        open, read, write, fsync, close, rename, renameNoReplace, unlink, unlinkat, stat, lstat, fstat, mkdir,
        access, fchmod, realpath, statx, pread, flock, renameExchange, lseek, ftruncate
    };

    virtual ~FileOps() = default;
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t size) = 0;
    virtual ssize_t write(int fd, const void* data, size_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    // renameat2(RENAME_NOREPLACE): EEXIST when the target exists.
    virtual int renameNoReplace(const char* from, const char* to) = 0;
    virtual int unlink(const char* path) = 0;
    // Removes `name` inside the folder open as `directoryFd` (AT_REMOVEDIR in
    // `flags` for a folder), so a verified parent cannot be swapped underneath.
    virtual int unlinkat(int directoryFd, const char* name, int flags) = 0;
    virtual int stat(const char* path, struct stat* info) = 0;
    virtual int lstat(const char* path, struct stat* info) = 0;
    virtual int fstat(int fd, struct stat* info) = 0;
    virtual int mkdir(const char* path, mode_t mode) = 0;
    virtual int access(const char* path, int mode) = 0;
    // realpath(3) into `resolved` (PATH_MAX bytes); nullptr and errno on failure.
    virtual char* realpath(const char* path, char* resolved) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    // statx(2): the birth time, which stat(2) does not carry, where the file
    // system records one (STATX_BTIME in `info->stx_mask`).
    virtual int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) = 0;

    // These have bodies that make the plain system call, so wrappers that
    // predate them keep working unchanged.
    virtual ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
    // flock(2) on the open file description.
    virtual int flock(int fd, int operation);
    // renameat2(RENAME_EXCHANGE): swaps two existing entries atomically;
    // EINVAL (or ENOSYS) where the file system or kernel cannot.
    virtual int renameExchange(const char* from, const char* to);
    // lseek(2), SEEK_DATA and SEEK_HOLE included: a copy finds a sparse
    // file's holes with them.
    virtual off_t lseek(int fd, off_t offset, int whence);
    virtual int ftruncate(int fd, off_t length);
    // copy_file_range(2) of `size` bytes from `fromOffset` in `fromFd` to
    // `toFd` at its own position, inside the kernel: the bytes copied, 0 at
    // the end of `fromFd`; EXDEV, ENOSYS, EINVAL or EOPNOTSUPP where the
    // kernel or the file systems cannot.
    virtual ssize_t copyFileRange(int fromFd, off_t fromOffset, int toFd, size_t size);
};

// Reads `fd` to its end, appending to `data` and retrying interrupted reads.
// 0, or the errno of the read that failed.
int readToEnd(FileOps& ops, int fd, QByteArray& data);
// As readToEnd, but stops once `limit` bytes have been appended. A caller
// that knows the size (e.g. from fstat) reserves it in `data` first: the
// bytes then go into that one buffer, in one read where the file allows.
int readUpTo(FileOps& ops, int fd, off_t limit, QByteArray& data);
// The whole of the small file at `path`; none when it cannot be opened or
// read, or holds more than `limit` bytes.
std::optional<QByteArray> readFileOfAtMost(FileOps& ops, const QString& path, off_t limit);
