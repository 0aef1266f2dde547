#pragma once

#include "core/FileOps.h"

class LinuxFileOps final : public FileOps {
public:
    int open(const char* path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int renameNoReplace(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int stat(const char* path, struct stat* info) override;
    int fchmod(int fd, mode_t mode) override;

    static LinuxFileOps& shared();
};
