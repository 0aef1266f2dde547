/*
 * Turns digest bytes into hex text, and hashes a text through its UTF-8 bytes.
 */
#include "models/Sha256Hex.h"

#include <QCryptographicHash>

QString sha256Hex(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex());
}

QString sha256HexOfText(const QString& text) {
    return sha256Hex(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));
}
