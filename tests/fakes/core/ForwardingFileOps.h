/*
 * Passes file calls straight through to another FileOps, so a derived class starts from complete
 * behaviour and replaces just what it needs. Arguments and results go through unchanged, and
 * nothing runs after the inner call, so errno reaches the caller as the inner layer left it.
 * Layers can be stacked, since the inner one may itself be a forwarding wrapper.
 */
#pragma once

#include "core/FileOps.h"
#include "core/LinuxFileOps.h"

// Every call passes to an inner layer, the real calls unless another is
// given; a test's wrapper derives from it and overrides only the calls it
// watches or changes.
class ForwardingFileOps : public FileOps {
public:
    ForwardingFileOps() : m_inner(LinuxFileOps::shared()) {}
    // Kept by reference and not owned: the inner layer must outlive this object, and it cannot be
    // swapped after construction.
    explicit ForwardingFileOps(FileOps& inner) : m_inner(inner) {}

    int open(const char* path, int flags, mode_t mode) override { return m_inner.open(path, flags, mode); }
    ssize_t read(int fd, void* buffer, size_t size) override { return m_inner.read(fd, buffer, size); }
    ssize_t write(int fd, const void* data, size_t size) override { return m_inner.write(fd, data, size); }
    int fsync(int fd) override { return m_inner.fsync(fd); }
    int close(int fd) override { return m_inner.close(fd); }
    int rename(const char* from, const char* to) override { return m_inner.rename(from, to); }
    int renameNoReplace(const char* from, const char* to) override { return m_inner.renameNoReplace(from, to); }
    int unlink(const char* path) override { return m_inner.unlink(path); }
    int unlinkat(int directoryFd, const char* name, int flags) override {
        return m_inner.unlinkat(directoryFd, name, flags);
    }
    int stat(const char* path, struct stat* info) override { return m_inner.stat(path, info); }
    int lstat(const char* path, struct stat* info) override { return m_inner.lstat(path, info); }
    int fstat(int fd, struct stat* info) override { return m_inner.fstat(fd, info); }
    int mkdir(const char* path, mode_t mode) override { return m_inner.mkdir(path, mode); }
    int access(const char* path, int mode) override { return m_inner.access(path, mode); }
    char* realpath(const char* path, char* resolved) override { return m_inner.realpath(path, resolved); }
    int fchmod(int fd, mode_t mode) override { return m_inner.fchmod(fd, mode); }
    int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) override {
        return m_inner.statx(directoryFd, path, flags, mask, info);
    }
    ssize_t pread(int fd, void* buffer, size_t size, off_t offset) override {
        return m_inner.pread(fd, buffer, size, offset);
    }
    int flock(int fd, int operation) override { return m_inner.flock(fd, operation); }
    int renameExchange(const char* from, const char* to) override { return m_inner.renameExchange(from, to); }
    off_t lseek(int fd, off_t offset, int whence) override { return m_inner.lseek(fd, offset, whence); }
    // The copy runs wholly in the inner layer, so a derived class that overrides read() or write()
    // does not see these bytes pass. To watch or change copies it must override this call too.
    ssize_t copyFileRange(int fromFd, off_t fromOffset, int toFd, size_t size) override {
        return m_inner.copyFileRange(fromFd, fromOffset, toFd, size);
    }
    int ftruncate(int fd, off_t length) override { return m_inner.ftruncate(fd, length); }

protected:
    // For overrides that still want the call to happen: calling the same method on inner() goes
    // one layer down, while calling it on this object would re-enter the override.
    FileOps& inner() { return m_inner; }

private:
    FileOps& m_inner;
};
