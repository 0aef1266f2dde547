/*
 * Builds the names of the local API's files and takes socket names apart again. The socket name
 * ties the two halves together: one function writes the process id and part of the nonce into it,
 * another reads the id back, and the path check relies on that reader to recognise an endpoint.
 * The checks work on text alone, so the socket need not exist.
 */
#include "api/protocol/LocalApiPaths.h"

#include "core/UserFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString LocalAPI::baseFolder() {
    return QDir::cleanPath(UserFolders::runtimeFolder(u"Murmurscribe"_s)) + u"/murmurscribe"_s;
}

QString LocalAPI::lockFilePath(const QString& baseFolder) { return baseFolder + u'/' + kLockFileName.toString(); }

QString LocalAPI::discoveryFilePath(const QString& baseFolder) { return baseFolder + u'/' + kDiscoveryFileName.toString(); }

QString LocalAPI::socketFileName(qint32 processID, QStringView instanceNonce) {
    QString compact = instanceNonce.toString();
    compact.remove(u'-');
    // Process 4321 with a nonce starting "0a1b2c3d-4e5f" gives "api-4321-0a1b2c3d4e5f.sock".
    return u"api-%1-%2.sock"_s.arg(processID).arg(compact.left(12));
}

std::optional<qint32> LocalAPI::endpointProcessID(QStringView fileName) {
    if (!fileName.startsWith(u"api-") || !fileName.endsWith(u".sock"))
        return std::nullopt;
    // Drops the four characters of the prefix and the five of the suffix, leaving
    // "4321-0a1b2c3d4e5f". One more dash would make three pieces and the name is refused.
    const QStringView middle = fileName.sliced(4, fileName.size() - 4 - 5);
    const QList<QStringView> pieces = middle.split(u'-', Qt::KeepEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const QStringView digits = pieces[0];
    const QStringView hex = pieces[1];
    if (hex.isEmpty() || !std::all_of(hex.begin(), hex.end(), isHexDigit))
        return std::nullopt;
    // toLongLong alone would also take a sign or surrounding spaces.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    // Ids 0 and 1 are refused, and so is 2147483648, which would not survive the cast below.
    if (!ok || value <= 1 || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

bool LocalAPI::isEndpointPathInFolder(const QString& socketPath, const QString& baseFolder) {
    // A path with "..", a doubled slash or a trailing slash differs from its clean form and is
    // refused, not normalised.
    if (!QDir::isAbsolutePath(socketPath) || QDir::cleanPath(socketPath) != socketPath)
        return false;
    const QFileInfo info(socketPath);
    return QDir::cleanPath(info.path()) == QDir::cleanPath(baseFolder) && endpointProcessID(info.fileName()).has_value();
}
