#include "platform/instance/UnixSocketPeer.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

bool UnixSocketPeer::isSameUser(int fd) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

std::optional<sockaddr_un> UnixSocketPeer::socketAddress(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || static_cast<size_t>(encoded.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return address;
}

void UnixSocketPeer::acceptPending(int listenFd, QSocketNotifier& notifier, const std::function<void(int fd)>& accepted,
                                   const std::function<void()>& refused) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                notifier.setEnabled(false);
                QTimer::singleShot(kAcceptRetryDelay, &notifier, [&notifier] { notifier.setEnabled(true); });
            }
            return;
        }
        if (!isSameUser(fd)) {
            ::close(fd);
            refused();
            continue;
        }
        accepted(fd);
    }
}
