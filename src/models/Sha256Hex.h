#pragma once

#include <QByteArray>
#include <QString>

// A SHA-256 digest as 64 lower-case hexadecimal digits, two per byte in
// digest order, no separator: the form digests are stored and compared in.
QString sha256Hex(const QByteArray& digest);
// The digest of the text's UTF-8 bytes, in that form.
QString sha256HexOfText(const QString& text);
