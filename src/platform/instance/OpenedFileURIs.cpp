#include "platform/instance/OpenedFileURIs.h"

#include <QDir>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

QString fileURIFromPathBytes(const QByteArray& absolutePath) {
    return QString::fromLatin1("file://" + absolutePath.toPercentEncoding("/"));
}

QByteArray pathBytesOfFileURI(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == u"localhost"_s))
        return {};
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/') || path.contains('\0'))
        return {};
    // Latin-1 maps each byte to one character and back, so the clean-up
    // sees the bytes as they are.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

std::optional<QString> normalizedLocalFileURI(const QString& uri) {
    const QByteArray path = pathBytesOfFileURI(uri);
    if (path.isEmpty())
        return std::nullopt;
    return fileURIFromPathBytes(path);
}
