/*
 * Pins the digest helper to known SHA-256 values, empty input included, and the hex helper to raw
 * bytes.
 */
#include "models/Sha256Hex.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(Sha256HexTest, digestsAreSixtyFourLowerCaseDigitsOfTheUtf8Bytes) {
    EXPECT_EQ(sha256HexOfText(u"abc"_s), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    EXPECT_EQ(sha256HexOfText(QString()), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
    // "é" is two UTF-8 bytes, c3 a9.
    EXPECT_EQ(sha256HexOfText(u"\u00e9"_s), u"4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"_s);
    // The explicit length 3 is needed because the first byte is zero, where a QByteArray without a
    // length would end.
    EXPECT_EQ(sha256Hex(QByteArray("\x00\xff\x0a", 3)), u"00ff0a"_s);
}

} // namespace
