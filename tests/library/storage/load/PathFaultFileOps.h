#pragma once

#include "core/FileOps.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <vector>

// Passes every call to the fault layer underneath, except that stat or open
// of one chosen path fails with a chosen errno, so a test can refuse access
// to the index without counting the other calls the store makes first.
class PathFaultFileOps final : public FileOps {
public:
    explicit PathFaultFileOps(FileOps& inner) : m_inner(inner) {}

    // The next `times` calls of `op` on `path` fail with `errorNumber`.
    void failPath(Op op, const QString& path, int errorNumber, int times = 1) {
        m_faults.push_back({op, path.toLocal8Bit(), errorNumber, times});
    }

    int open(const char* path, int flags, mode_t mode) override {
        if (const int error = take(Op::open, path)) {
            errno = error;
            return -1;
        }
        return m_inner.open(path, flags, mode);
    }
    int stat(const char* path, struct stat* info) override {
        if (const int error = take(Op::stat, path)) {
            errno = error;
            return -1;
        }
        return m_inner.stat(path, info);
    }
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
    int lstat(const char* path, struct stat* info) override { return m_inner.lstat(path, info); }
    int mkdir(const char* path, mode_t mode) override { return m_inner.mkdir(path, mode); }
    int access(const char* path, int mode) override { return m_inner.access(path, mode); }
    char* realpath(const char* path, char* resolved) override { return m_inner.realpath(path, resolved); }
    int fchmod(int fd, mode_t mode) override { return m_inner.fchmod(fd, mode); }

private:
    struct Fault {
        Op op;
        QByteArray path;
        int errorNumber;
        int remaining;
    };

    int take(Op op, const char* path) {
        for (Fault& fault : m_faults) {
            if (fault.op == op && fault.remaining > 0 && fault.path == path) {
                --fault.remaining;
                return fault.errorNumber;
            }
        }
        return 0;
    }

    FileOps& m_inner;
    std::vector<Fault> m_faults;
};
