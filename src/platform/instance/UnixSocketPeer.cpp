/*
 * Empties a listener's queue of waiting connections in one wake-up, sorting each peer by user
 * before handing it on.
 */
#include "platform/instance/UnixSocketPeer.h"

#include "core/SocketPeer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

void UnixSocketPeer::acceptPending(int listenFd, QSocketNotifier& notifier, const std::function<void(int fd)>& accepted,
                                   const std::function<void()>& refused) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                notifier.setEnabled(false);
                // The notifier is also the timer's context, so destroying it during the delay
                // cancels the callback and its captured reference is not used afterwards.
                QTimer::singleShot(kAcceptRetryDelay, &notifier, [&notifier] { notifier.setEnabled(true); });
            }
            // An empty queue (EAGAIN) also ends here, with the notifier still on.
            return;
        }
        if (!SocketPeer::isSameUser(fd)) {
            ::close(fd);
            refused();
            continue;
        }
        accepted(fd);
    }
}
