/*
 * Walks a text's UTF-8 bytes once and records each byte, adjacent pair and hashed four-byte
 * window. Windows can share a quad bit, so a set one proves nothing, but a clear one proves
 * absence.
 */
#include "text/ReplacementTextIndex.h"

#include <algorithm>

namespace {

constexpr qsizetype kMinQuadBits = 1024;
constexpr qsizetype kMaxQuadBits = qsizetype(1) << 26;

} // namespace

ReplacementTextIndex ReplacementTextIndex::build(const QString& text) {
    return buildFromUtf8(text.toUtf8());
}

ReplacementTextIndex ReplacementTextIndex::buildFromUtf8(const QByteArray& utf8) {
    ReplacementTextIndex index;
    index.utf8 = utf8;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    const qsizetype n = utf8.size();

    // At least 16 bits per byte of text keeps the hashed set sparse.
    const qsizetype wanted = std::min(16 * n, kMaxQuadBits);
    qsizetype capacity = kMinQuadBits;
    // The base-2 logarithm of kMinQuadBits; the two must change together, because quadShift keeps
    // just enough hash bits to index the set. For 100 bytes, wanted is 1600, capacity 2048 and the
    // shift 21.
    int log2Capacity = 10;
    while (capacity < wanted) {
        capacity *= 2;
        ++log2Capacity;
    }
    index.quadShift = 32 - log2Capacity;
    index.quadSet.assign(static_cast<size_t>(capacity / 64), 0);

    quint32 window = 0;
    for (qsizetype i = 0; i < n; ++i) {
        index.byteSet.set(bytes[i]);
        window = (window << 8) | bytes[i];
        if (i >= 1)
            index.pairSet.set(window & 0xFFFFu);
        if (i >= 3) {
            const quint32 bit = index.quadBit(window);
            index.quadSet[bit / 64] |= quint64(1) << (bit % 64);
        }
    }
    return index;
}
