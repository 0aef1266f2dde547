#pragma once

#include "support/SpinUntil.h"

#include <QByteArray>

#include <csignal>
#include <fcntl.h>
#include <linux/securebits.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// A forked child that counts as another user for SO_PEERCRED while it keeps
// root's access, so that it still reaches a private folder and only the
// peer check can refuse it. CI runs as root; elsewhere the system may forbid
// it, and the child then ends with kOtherUserUnavailable.
namespace OtherUserChild {

inline constexpr uid_t kNobody = 65534;
inline constexpr int kOtherUserUnavailable = 5;

// In the forked child, before anything else: only async-signal-safe calls.
inline void becomeNobodyKeepingAccess() {
    // The system call itself: seteuid is not async-signal-safe after a fork.
    if (::prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP) != 0 || ::syscall(SYS_setresuid, -1, kNobody, -1) != 0)
        ::_exit(kOtherUserUnavailable);
}

// The child's exit code; none when it was killed or did not end in time.
inline std::optional<int> exitCode(pid_t child) {
    int status = 0;
    bool reaped = false;
    spinUntil([&] { return reaped = reaped || ::waitpid(child, &status, WNOHANG) == child; });
    if (!reaped) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

// A client of another user sends `request` to the socket at `address` and
// expects it closed unanswered: an end of file, or a reset since the request
// was never read. The child's exit code: 0 when it was, 1 when an answer
// came, 4 when it could not connect, kOtherUserUnavailable.
inline std::optional<int> sendUnanswered(const sockaddr_un& address, const QByteArray& request) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        becomeNobodyKeepingAccess();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        [[maybe_unused]] const ssize_t sent =
            ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        char answer = 0;
        ::_exit(::read(fd, &answer, 1) == 1 ? 1 : 0);
    }
    return exitCode(child);
}

// A server of another user: a child that listens on `address` as nobody,
// accepts one connection and ends 0 when its client closed without sending a
// byte, 1 when bytes came, 4 when it could not listen. Listening by the time
// the constructor returns; `started` is false when the child could not take
// the other user (it ended with kOtherUserUnavailable).
class OtherUserListener {
public:
    explicit OtherUserListener(const sockaddr_un& address) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            becomeNobodyKeepingAccess();
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 1) != 0)
                ::_exit(4);
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(4);
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer < 0)
                ::_exit(4);
            char received = 0;
            ::_exit(::read(peer, &received, 1) == 0 ? 0 : 1);
        }
        ::close(ready[1]);
        char byte = 0;
        // Ends with the byte, or at the child's end when it could not listen.
        m_started = m_child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherUserListener() {
        if (m_child > 0 && !m_reaped) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    OtherUserListener(const OtherUserListener&) = delete;
    OtherUserListener& operator=(const OtherUserListener&) = delete;

    bool started() const { return m_started; }
    // The child's exit code, once it ended; none when it was killed or did
    // not end in time.
    std::optional<int> exitCode() {
        m_reaped = true;
        return m_child > 0 ? OtherUserChild::exitCode(m_child) : std::nullopt;
    }

private:
    pid_t m_child = -1;
    bool m_started = false;
    bool m_reaped = false;
};

} // namespace OtherUserChild
