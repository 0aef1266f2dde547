#pragma once

#include "core/FileOps.h"
#include "core/LinuxFileOps.h"

#include <algorithm>
#include <cerrno>
#include <vector>

// Real file calls, except that a chosen call fails with a chosen errno. Also
// records the kind of every call made, in order.
class FaultInjectingFileOps final : public FileOps {
public:
    // The call of kind `op` after `skip` successful ones fails with `errorNumber`.
    void failNext(Op op, int errorNumber, int skip = 0) { m_faults.push_back({op, errorNumber, skip}); }
    // Writes take at most this many bytes per call, as a full pipe or a signal would allow.
    void limitWriteSize(size_t bytes) { m_writeLimit = bytes; }
    const std::vector<Op>& calls() const { return m_calls; }
    int count(Op op) const { return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), op)); }

    int open(const char* path, int flags, mode_t mode) override {
        return injected(Op::open) ? -1 : m_real.open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        if (injected(Op::write))
            return -1;
        return m_real.write(fd, data, m_writeLimit ? std::min(size, m_writeLimit) : size);
    }
    int fsync(int fd) override { return injected(Op::fsync) ? -1 : m_real.fsync(fd); }
    int close(int fd) override {
        if (injected(Op::close)) {
            // Linux releases the descriptor even when close fails.
            const int error = errno;
            m_real.close(fd);
            errno = error;
            return -1;
        }
        return m_real.close(fd);
    }
    int rename(const char* from, const char* to) override {
        return injected(Op::rename) ? -1 : m_real.rename(from, to);
    }
    int renameNoReplace(const char* from, const char* to) override {
        return injected(Op::renameNoReplace) ? -1 : m_real.renameNoReplace(from, to);
    }
    int unlink(const char* path) override { return injected(Op::unlink) ? -1 : m_real.unlink(path); }
    int stat(const char* path, struct stat* info) override {
        return injected(Op::stat) ? -1 : m_real.stat(path, info);
    }
    int fchmod(int fd, mode_t mode) override { return injected(Op::fchmod) ? -1 : m_real.fchmod(fd, mode); }

private:
    struct Fault {
        Op op;
        int errorNumber;
        int skip;
    };

    bool injected(Op op) {
        m_calls.push_back(op);
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (it->op != op)
                continue;
            if (it->skip > 0) {
                --it->skip;
                return false;
            }
            errno = it->errorNumber;
            m_faults.erase(it);
            return true;
        }
        return false;
    }

    LinuxFileOps m_real;
    std::vector<Fault> m_faults;
    std::vector<Op> m_calls;
    size_t m_writeLimit = 0;
};
