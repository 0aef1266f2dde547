#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>
#include <sys/un.h>

// What every Unix socket of the program and every client of one share: the
// address of a path and who is at the other end. Below the platform layer,
// so that the command-line helper checks its server as the server checks
// its clients.
namespace SocketPeer {

// The effective user of the peer of a connected socket (SO_PEERCRED): a
// client's at its connect, a server's at its listen. None when the system
// does not say.
std::optional<uid_t> peerUser(int fd);
// Whether that peer runs under this process's effective user; false when
// the system does not say.
bool isSameUser(int fd);

// A zeroed address of the family with `path` and room for its terminating
// zero; none for an empty path or one longer than the field holds.
std::optional<sockaddr_un> socketAddress(const QString& path);

} // namespace SocketPeer
