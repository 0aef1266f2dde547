#pragma once

#include <chrono>
#include <functional>

class QSocketNotifier;

// The accept loop of a listener that only takes this user's peers, which
// every Unix socket the program serves shares. The address of a path and the
// peer check are SocketPeer's (core), shared with the command-line helper.
namespace UnixSocketPeer {

// A listener out of descriptors listens again after this long.
inline constexpr std::chrono::milliseconds kAcceptRetryDelay{250};

// Accepts every pending connection of the non-blocking listener `listenFd`
// as a non-blocking, close-on-exec descriptor: a peer of this user's goes to
// `accepted`, which owns it from then on; another user's is closed and
// reported to `refused`. Out of descriptors, the pending connection stays
// readable and would wake the thread at once, again and again: `notifier`
// is then off for kAcceptRetryDelay, until something may have been closed.
void acceptPending(int listenFd, QSocketNotifier& notifier, const std::function<void(int fd)>& accepted,
                   const std::function<void()>& refused);

} // namespace UnixSocketPeer
