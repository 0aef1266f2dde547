/*
 * Checks that NFC joins a letter with its combining mark and that NFKC also folds compatibility
 * forms.
 */
#include "text/UnicodeNormalization.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(UnicodeNormalization, composesAndFoldsCompatibilityForms) {
    const QString decomposed = u"e\u0301"_s;
    EXPECT_EQ(normalizedNFC(decomposed), u"\u00e9"_s);
    EXPECT_EQ(normalizedNFC(u"\u00e9"_s), u"\u00e9"_s);
    // Compatibility forms stay in NFC and fold in NFKC.
    EXPECT_EQ(normalizedNFC(u"\uff21\ufb01"_s), u"\uff21\ufb01"_s);
    // Fullwidth A and the fi ligature, two characters, become three plain letters.
    EXPECT_EQ(normalizedNFKC(u"\uff21\ufb01"_s), u"Afi"_s);
    EXPECT_EQ(normalizedNFKC(u""_s), u""_s);
}
