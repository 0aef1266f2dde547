#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Where the local API's files live and how they are named. The server and
// the command-line helper both follow these rules.
namespace LocalAPI {

inline constexpr qint64 protocolVersion = 3;

// The per-user folder of the program's sockets: "murmurscribe" in
// $XDG_RUNTIME_DIR, or in the program's state folder when there is none
// (never a fixed name in the shared /tmp). Mode 0700, owned by the user.
QString baseFolder();

inline constexpr QStringView kLockFileName = u"localapi.lock";
inline constexpr QStringView kDiscoveryFileName = u"localapi.json";

QString lockFilePath(const QString& baseFolder);
QString discoveryFilePath(const QString& baseFolder);

// "api-<pid>-<first 12 characters of the nonce without dashes>.sock".
QString socketFileName(qint32 processID, QStringView instanceNonce);
// The process id a socket name carries; none for any other name.
std::optional<qint32> endpointProcessID(QStringView fileName);

// The bytes a socket address's path holds here, less its terminating zero.
inline constexpr qsizetype kMaximumSocketPathBytes = 107;

// A socket path a client may connect to: directly inside the base folder,
// named as an endpoint. Guards a client against a discovery record that
// points elsewhere.
bool isEndpointPathInFolder(const QString& socketPath, const QString& baseFolder);

} // namespace LocalAPI
