/*
 * Checks the byte, pair and four-byte-window sets that ReplacementTextIndex builds from UTF-8
 * text, and how large the hashed window set is.
 */
#include "text/ReplacementTextIndex.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The set has 16 bits per byte, rounded up to a power of two between 1024 and 2^26: 65 bytes need
// 1040 bits and get 2048. The shift is 32 minus the exponent, so 2048 = 2^11 gives 21.
TEST(ReplacementTextIndex, sizesTheHashedSetFromTheTextLength) {
    struct Case { qsizetype bytes; qsizetype expectedBits; int expectedShift; };
    const Case cases[] = {
        {0, 1024, 22},
        {64, 1024, 22},
        {65, 2048, 21},
        {1000, 16384, 18},
        {1024, 16384, 18},
        {(qsizetype(1) << 22) + 1, qsizetype(1) << 26, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto index = ReplacementTextIndex::buildFromUtf8(QByteArray(c.bytes, 'x'));
        EXPECT_EQ(static_cast<qsizetype>(index.quadSet.size()) * 64, c.expectedBits);
        EXPECT_EQ(index.quadShift, c.expectedShift);
    }
}

TEST(ReplacementTextIndex, recordsBytesPairsAndWindowsOfTheUtf8) {
    const auto index = ReplacementTextIndex::build(u"ab\u00e9d"_s); // 61 62 C3 A9 64
    EXPECT_EQ(index.utf8, QByteArray("ab\xc3\xa9" "d"));
    EXPECT_EQ(index.byteSet.count(), 5u);
    EXPECT_TRUE(index.byteSet.test(0xC3));
    EXPECT_FALSE(index.byteSet.test('c'));
    EXPECT_EQ(index.pairSet.count(), 4u);
    EXPECT_TRUE(index.pairSet.test(0x62C3));
    // A pair's first byte is the high one, so this is "ba", which the text lacks.
    EXPECT_FALSE(index.pairSet.test(0x6261));
    EXPECT_TRUE(index.hasQuad(0x6162C3A9u));
    EXPECT_TRUE(index.hasQuad(0x62C3A964u));
    // The windows' bits are the only ones set.
    std::size_t setBits = 0;
    for (quint64 word : index.quadSet)
        setBits += static_cast<std::size_t>(__builtin_popcountll(word));
    // Two windows may hash to the same bit, which leaves one set.
    EXPECT_EQ(setBits, index.quadBit(0x6162C3A9u) == index.quadBit(0x62C3A964u) ? 1u : 2u);
}
