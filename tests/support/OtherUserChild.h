#pragma once

#include "support/SpinUntil.h"

#include <QByteArray>

#include <csignal>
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

} // namespace OtherUserChild
