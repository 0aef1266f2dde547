#include "core/FileURLBytes.h"

#include <QUrl>

QByteArray fileSystemPathOf(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl fileURLFromFileSystemPath(const QByteArray& path) {
    // Everything but the unreserved characters and the separators is
    // encoded, so the URL carries the bytes whatever they are.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}
