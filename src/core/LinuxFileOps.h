#pragma once

#include "core/FileOps.h"

#include <functional>

// The steps of a move that never replaces an existing file, as system calls.
struct NoReplaceRenameSteps {
    std::function<int(const char* from, const char* to)> renameNoReplace;
    std::function<int(const char* existing, const char* created)> link;
    std::function<int(const char* path)> unlink;
    std::function<int(const char* path, struct stat* info)> lstat;
    std::function<int(const char* from, const char* to)> rename;
};

// Moves `from` to `to` unless `to` exists (then -1 and EEXIST). File systems
// without the no-replace rename (NFS, many FUSE mounts answer EINVAL) get a
// hard link and an unlink, which also never replace; those without hard
// links get a check for `to` followed by a plain rename. -1 and errno on
// failure, with `from` still in place.
int renameWithoutReplacing(const NoReplaceRenameSteps& steps, const char* from, const char* to);

class LinuxFileOps final : public FileOps {
public:
    int open(const char* path, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, size_t size) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int renameNoReplace(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int unlinkat(int directoryFd, const char* name, int flags) override;
    int stat(const char* path, struct stat* info) override;
    int lstat(const char* path, struct stat* info) override;
    int fstat(int fd, struct stat* info) override;
    int mkdir(const char* path, mode_t mode) override;
    int access(const char* path, int mode) override;
    char* realpath(const char* path, char* resolved) override;
    int fchmod(int fd, mode_t mode) override;
    int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) override;

    static LinuxFileOps& shared();
};
