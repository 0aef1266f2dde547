#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The GNU build id in an ELF file's notes, as lower-case hex; empty when the
// file has none. Found by the note's fixed head: name size 4, the id's
// size, type NT_GNU_BUILD_ID (3), "GNU\0".
inline QString elfBuildIdOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The notes sit in the first pages, after the program headers.
    const QByteArray bytes = file.read(1 << 20);
    static const QByteArray kTail("\x03\x00\x00\x00GNU\x00", 8);
    const qsizetype at = bytes.indexOf(kTail);
    if (at < 8 || bytes.mid(at - 8, 4) != QByteArray("\x04\x00\x00\x00", 4))
        return {};
    const auto length = static_cast<unsigned char>(bytes.at(at - 4));
    return QString::fromLatin1(bytes.mid(at + kTail.size(), length).toHex());
}
