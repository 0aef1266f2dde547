#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/un.h>

class QSocketNotifier;

// What every Unix socket of the program shares: the address of a path, the
// check that a peer is this user's, and the accept loop of a listener that
// only takes this user's peers.
namespace UnixSocketPeer {

// A listener out of descriptors listens again after this long.
inline constexpr std::chrono::milliseconds kAcceptRetryDelay{250};

// Whether the peer of a connected socket runs under this process's user
// (SO_PEERCRED); false when the system does not say.
bool isSameUser(int fd);

// A zeroed address of the family with `path` and room for its terminating
// zero; none for an empty path or one longer than the field holds.
std::optional<sockaddr_un> socketAddress(const QString& path);

// Accepts every pending connection of the non-blocking listener `listenFd`
// as a non-blocking, close-on-exec descriptor: a peer of this user's goes to
// `accepted`, which owns it from then on; another user's is closed and
// reported to `refused`. Out of descriptors, the pending connection stays
// readable and would wake the thread at once, again and again: `notifier`
// is then off for kAcceptRetryDelay, until something may have been closed.
void acceptPending(int listenFd, QSocketNotifier& notifier, const std::function<void(int fd)>& accepted,
                   const std::function<void()>& refused);

} // namespace UnixSocketPeer
