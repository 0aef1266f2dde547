#pragma once

#include "core/FileOps.h"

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
    int mkdir(const char* path, mode_t mode) override;
    int access(const char* path, int mode) override;
    char* realpath(const char* path, char* resolved) override;
    int fchmod(int fd, mode_t mode) override;

    static LinuxFileOps& shared();
};
