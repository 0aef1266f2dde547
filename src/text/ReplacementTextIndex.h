#pragma once

#include <QByteArray>
#include <QString>

#include <bitset>
#include <vector>

// Which bytes, byte pairs and (hashed) 4-byte windows occur in one text, so a
// rule that cannot occur is ruled out by a few bit tests. Built per
// application and never stored.
struct ReplacementTextIndex {
    QByteArray utf8;
    std::bitset<256> byteSet;
    std::bitset<65536> pairSet;
    std::vector<quint64> quadSet;
    int quadShift = 32;

    static ReplacementTextIndex build(const QString& text);
    static ReplacementTextIndex buildFromUtf8(const QByteArray& utf8);

    // Bit of `quadSet` for a 4-byte window packed first byte most significant.
    quint32 quadBit(quint32 window) const { return (window * 2654435761u) >> quadShift; }
    bool hasQuad(quint32 window) const {
        const quint32 bit = quadBit(window);
        return (quadSet[bit / 64] >> (bit % 64)) & 1u;
    }
};
