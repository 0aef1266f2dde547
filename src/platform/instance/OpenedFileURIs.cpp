#include "platform/instance/OpenedFileURIs.h"

#include "core/FileURLBytes.h"

#include <QDir>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

QString fileURIFromPathBytes(const QByteArray& absolutePath) {
    return fileURLFromFileSystemPath(absolutePath).toString(QUrl::FullyEncoded);
}

QByteArray pathBytesOfFileURI(const QString& uri) {
    // Strict parsing refuses a stray percent sign, which tolerant parsing would turn into a
    // literal one.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == u"localhost"_s))
        return {};
    const QByteArray path = fileSystemPathOf(url);
    // A decoded %00 would end the name early in C calls that take the path.
    if (!path.startsWith('/') || path.contains('\0'))
        return {};
    // Latin-1 maps each byte to one character and back, so the clean-up
    // sees the bytes as they are.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

std::optional<QString> normalizedLocalFileURI(const QString& uri) {
    const QByteArray path = pathBytesOfFileURI(uri);
    // Empty can stand for refusal because an accepted path keeps at least its leading slash.
    if (path.isEmpty())
        return std::nullopt;
    return fileURIFromPathBytes(path);
}

QStringList normalizedLocalFileURIs(const QStringList& uris) {
    QStringList kept;
    for (const QString& uri : uris) {
        if (const std::optional<QString> normalized = normalizedLocalFileURI(uri))
            kept.append(*normalized);
    }
    return kept;
}
