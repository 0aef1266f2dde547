/*
 * Asks the kernel who holds the other end of a Unix socket and builds socket addresses from paths,
 * with an empty optional for failure.
 */
#include "core/SocketPeer.h"

#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

std::optional<uid_t> SocketPeer::peerUser(int fd) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool SocketPeer::isSameUser(int fd) {
    // An empty optional equals no uid, so a failed query gives false.
    return peerUser(fd) == ::geteuid();
}

std::optional<sockaddr_un> SocketPeer::socketAddress(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // `>=` keeps one byte of the zeroed field free: of 108 bytes, a path may fill 107.
    if (encoded.isEmpty() || static_cast<size_t>(encoded.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return address;
}
