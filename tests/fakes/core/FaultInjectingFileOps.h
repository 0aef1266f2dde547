#pragma once

#include "core/FileOps.h"
#include "core/LinuxFileOps.h"
#include "support/HangBound.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Thrown by a crash point: the call it follows has taken effect and nothing
// after it runs, as if the process had died right there.
struct SimulatedCrash : std::runtime_error {
    SimulatedCrash() : std::runtime_error("simulated crash") {}
};

// Real file calls, except that a chosen call fails with a chosen errno, or
// takes effect and then "crashes". Records the kind of every call, in order.
// Safe to use from the persistence queue while the test thread waits.
class FaultInjectingFileOps final : public FileOps {
public:
    // The call of kind `op` after `skip` successful ones fails with `errorNumber`.
    void failNext(Op op, int errorNumber, int skip = 0) {
        std::lock_guard lock(m_lock);
        m_faults.push_back({op, errorNumber, skip, false});
    }
    // The call of kind `op` after `skip` others runs, then SimulatedCrash is thrown.
    void crashAfter(Op op, int skip = 0) {
        std::lock_guard lock(m_lock);
        m_faults.push_back({op, 0, skip, true});
    }
    // The next `times` calls of kind `op` (open, stat, lstat, access or statx) on exactly
    // `path` fail with `errorNumber`, however many other calls come first.
    void failPath(Op op, const QString& path, int errorNumber, int times = 1) {
        std::lock_guard lock(m_lock);
        m_pathFaults.push_back({op, QFile::encodeName(path).toStdString(), errorNumber, times});
    }
    // The next call of kind `op` takes effect, then `action` runs before the
    // caller sees the result: another process acting between two calls.
    void runAfter(Op op, std::function<void()> action) {
        std::lock_guard lock(m_lock);
        m_actions.push_back({op, std::move(action)});
    }
    // The next open of exactly `path` waits until releaseHeldOpen(): a worker
    // stopped at a known point while the test acts on its own thread. Later
    // opens pass, and a release before the open comes lets it pass too.
    void holdOpen(const QString& path) {
        std::lock_guard lock(m_lock);
        m_hold = OpenHold {QFile::encodeName(path).toStdString()};
    }
    bool isOpenHeld() const {
        std::lock_guard lock(m_lock);
        return m_hold && m_hold->waiting;
    }
    void releaseHeldOpen() {
        {
            std::lock_guard lock(m_lock);
            if (m_hold)
                m_hold->released = true;
        }
        m_holdChanged.notify_all();
    }
    // Until releaseOtherThreads(), every call made on a thread other than the
    // one that asked (the persistence queue) waits before it runs: a write
    // that would answer at once, done or failed, cannot answer before the
    // test has looked at what comes first. A hold never released ends at the
    // hang bound, so a test that stops early still ends.
    void holdOtherThreads() {
        std::lock_guard lock(m_lock);
        m_threadHold = ThreadHold {std::this_thread::get_id()};
    }
    bool isOtherThreadHeld() const {
        std::lock_guard lock(m_lock);
        return m_threadHold && m_threadHold->waiting > 0;
    }
    void releaseOtherThreads() {
        {
            std::lock_guard lock(m_lock);
            m_threadHold.reset();
        }
        m_holdChanged.notify_all();
    }
    void clearFaults() {
        std::lock_guard lock(m_lock);
        m_faults.clear();
        m_pathFaults.clear();
        m_actions.clear();
    }
    // Writes take at most this many bytes per call, as a full pipe or a signal would allow.
    void limitWriteSize(size_t bytes) { m_writeLimit = bytes; }
    std::vector<Op> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    int count(Op op) const {
        std::lock_guard lock(m_lock);
        return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), op));
    }
    // Every path given to open, in order.
    std::vector<std::string> openedPaths() const {
        std::lock_guard lock(m_lock);
        return m_openedPaths;
    }

    int open(const char* path, int flags, mode_t mode) override {
        {
            std::lock_guard lock(m_lock);
            m_openedPaths.emplace_back(path);
        }
        waitIfHeld(path);
        if (failsAtPath(Op::open, path))
            return -1;
        return run(Op::open, [&] { return m_real.open(path, flags, mode); });
    }
    ssize_t read(int fd, void* buffer, size_t size) override {
        return run(Op::read, [&] { return m_real.read(fd, buffer, size); });
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        return run(Op::write, [&] { return m_real.write(fd, data, m_writeLimit ? std::min(size, m_writeLimit) : size); });
    }
    int fsync(int fd) override {
        return run(Op::fsync, [&] { return m_real.fsync(fd); });
    }
    int close(int fd) override {
        const Outcome outcome = decide(Op::close);
        if (outcome.fail) {
            // Linux releases the descriptor even when close fails.
            m_real.close(fd);
            errno = outcome.errorNumber;
            return -1;
        }
        const int result = m_real.close(fd);
        if (outcome.crash)
            throw SimulatedCrash();
        return result;
    }
    int rename(const char* from, const char* to) override {
        return run(Op::rename, [&] { return m_real.rename(from, to); });
    }
    int renameNoReplace(const char* from, const char* to) override {
        return run(Op::renameNoReplace, [&] { return m_real.renameNoReplace(from, to); });
    }
    int unlink(const char* path) override {
        return run(Op::unlink, [&] { return m_real.unlink(path); });
    }
    int unlinkat(int directoryFd, const char* name, int flags) override {
        return run(Op::unlinkat, [&] { return m_real.unlinkat(directoryFd, name, flags); });
    }
    int stat(const char* path, struct stat* info) override {
        if (failsAtPath(Op::stat, path))
            return -1;
        return run(Op::stat, [&] { return m_real.stat(path, info); });
    }
    int lstat(const char* path, struct stat* info) override {
        if (failsAtPath(Op::lstat, path))
            return -1;
        return run(Op::lstat, [&] { return m_real.lstat(path, info); });
    }
    int fstat(int fd, struct stat* info) override {
        return run(Op::fstat, [&] { return m_real.fstat(fd, info); });
    }
    int mkdir(const char* path, mode_t mode) override {
        return run(Op::mkdir, [&] { return m_real.mkdir(path, mode); });
    }
    int access(const char* path, int mode) override {
        if (failsAtPath(Op::access, path))
            return -1;
        return run(Op::access, [&] { return m_real.access(path, mode); });
    }
    int fchmod(int fd, mode_t mode) override {
        return run(Op::fchmod, [&] { return m_real.fchmod(fd, mode); });
    }
    int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) override {
        if (failsAtPath(Op::statx, path))
            return -1;
        return run(Op::statx, [&] { return m_real.statx(directoryFd, path, flags, mask, info); });
    }
    ssize_t pread(int fd, void* buffer, size_t size, off_t offset) override {
        return run(Op::pread, [&] { return m_real.pread(fd, buffer, size, offset); });
    }
    int flock(int fd, int operation) override {
        return run(Op::flock, [&] { return m_real.flock(fd, operation); });
    }
    int renameExchange(const char* from, const char* to) override {
        return run(Op::renameExchange, [&] { return m_real.renameExchange(from, to); });
    }
    off_t lseek(int fd, off_t offset, int whence) override {
        return run(Op::lseek, [&] { return m_real.lseek(fd, offset, whence); });
    }
    int ftruncate(int fd, off_t length) override {
        return run(Op::ftruncate, [&] { return m_real.ftruncate(fd, length); });
    }
    char* realpath(const char* path, char* resolved) override {
        const Outcome outcome = decide(Op::realpath);
        if (outcome.fail) {
            errno = outcome.errorNumber;
            return nullptr;
        }
        char* result = m_real.realpath(path, resolved);
        if (outcome.crash)
            throw SimulatedCrash();
        return result;
    }

private:
    struct Fault {
        Op op;
        int errorNumber;
        int skip;
        bool crash;
    };
    struct PathFault {
        Op op;
        std::string path;
        int errorNumber;
        int remaining;
    };
    struct Action {
        Op op;
        std::function<void()> run;
    };
    struct OpenHold {
        std::string path;
        bool taken = false;
        bool waiting = false;
        bool released = false;
    };
    struct ThreadHold {
        std::thread::id holder;
        int waiting = 0;
    };
    struct Outcome {
        bool fail = false;
        bool crash = false;
        int errorNumber = 0;
    };

    template <typename Call>
    auto run(Op op, Call call) -> decltype(call()) {
        const Outcome outcome = decide(op);
        if (outcome.fail) {
            errno = outcome.errorNumber;
            return -1;
        }
        const auto result = call();
        const int callErrno = errno;
        if (outcome.crash)
            throw SimulatedCrash();
        if (std::function<void()> action = takeAction(op)) {
            action();
            errno = callErrno;
        }
        return result;
    }

    std::function<void()> takeAction(Op op) {
        std::lock_guard lock(m_lock);
        for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
            if (it->op == op) {
                std::function<void()> action = std::move(it->run);
                m_actions.erase(it);
                return action;
            }
        }
        return {};
    }

    void waitIfHeld(const char* path) {
        std::unique_lock lock(m_lock);
        if (!m_hold || m_hold->taken || m_hold->path != path)
            return;
        m_hold->taken = true;
        m_hold->waiting = true;
        m_holdChanged.wait(lock, [this] { return m_hold->released; });
        m_hold->waiting = false;
    }

    // Counted as a call like any other, so that call counts stay comparable.
    bool failsAtPath(Op op, const char* path) {
        std::unique_lock lock(m_lock);
        waitIfThreadHeld(lock);
        for (PathFault& fault : m_pathFaults) {
            if (fault.op == op && fault.remaining > 0 && fault.path == path) {
                --fault.remaining;
                m_calls.push_back(op);
                errno = fault.errorNumber;
                return true;
            }
        }
        return false;
    }

    void waitIfThreadHeld(std::unique_lock<std::mutex>& lock) {
        if (!m_threadHold || m_threadHold->holder == std::this_thread::get_id())
            return;
        ++m_threadHold->waiting;
        m_holdChanged.wait_for(lock, kHangBound, [this] { return !m_threadHold; });
        if (m_threadHold)
            --m_threadHold->waiting;
    }

    Outcome decide(Op op) {
        std::unique_lock lock(m_lock);
        waitIfThreadHeld(lock);
        m_calls.push_back(op);
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (it->op != op)
                continue;
            if (it->skip > 0) {
                --it->skip;
                return {};
            }
            const Outcome outcome{!it->crash, it->crash, it->errorNumber};
            m_faults.erase(it);
            return outcome;
        }
        return {};
    }

    LinuxFileOps m_real;
    mutable std::mutex m_lock;
    std::condition_variable m_holdChanged;
    std::optional<OpenHold> m_hold;
    std::optional<ThreadHold> m_threadHold;
    std::vector<Fault> m_faults;
    std::vector<PathFault> m_pathFaults;
    std::vector<Action> m_actions;
    std::vector<Op> m_calls;
    std::vector<std::string> m_openedPaths;
    size_t m_writeLimit = 0;
};
