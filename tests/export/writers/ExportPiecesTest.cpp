#include "export/ExportPieces.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ExportPieces, containsCJKTextFindsKanaHanAndHalfWidthKatakanaButNotHangul) {
    struct Case {
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {u""_s, false},
        {u"plain English"_s, false},
        {u"\u30A2"_s, true},             // one katakana
        {u"\u3042"_s, true},             // hiragana
        {u"\u31F0"_s, true},             // katakana phonetic extension
        {u"abc \u4E2D def"_s, true},     // Han among Latin
        {u"\u3400"_s, true},             // extension A
        {u"\uF900"_s, true},             // compatibility ideograph
        {u"\uFF76"_s, true},             // half-width katakana
        {u"\uFF61"_s, false},            // half-width full stop, just below the katakana
        {u"\U00020000"_s, true},         // extension B, a surrogate pair
        {u"\U0002FFFF"_s, true},
        {u"\U00030000"_s, false},
        {QString(QChar(0xD840)), false}, // a lone high surrogate is no scalar of the range
        {u"\uD55C\uAD6D\uC5B4"_s, false}, // Hangul only
        {u"\u3000\u3001"_s, false},      // CJK punctuation is not CJK text here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(containsCJKText(c.text), c.expected);
    }
}

TEST(ExportPieces, joinPiecesPutsABlankOnlyWhereTheScriptsWantOne) {
    struct Case {
        const char* name;
        QStringList pieces;
        QString expected;
    };
    const Case cases[] = {
        {"English words", {u"Hello"_s, u"world"_s}, u"Hello world"_s},
        {"Chinese pieces", {u"\u4F60\u597D"_s, u"\u4E16\u754C"_s}, u"\u4F60\u597D\u4E16\u754C"_s},
        {"Japanese after Latin", {u"OK"_s, u"\u3067\u3059"_s}, u"OK\u3067\u3059"_s},
        {"after an opening parenthesis", {u"("_s, u"aside)"_s}, u"(aside)"_s},
        {"after a full-width opening bracket", {u"\u300C"_s, u"quote"_s}, u"\u300Cquote"_s},
        {"before a comma", {u"yes"_s, u", indeed"_s}, u"yes, indeed"_s},
        {"before a full stop", {u"done"_s, u"."_s}, u"done."_s},
        {"after full-width punctuation", {u"\uFF01"_s, u"next"_s}, u"\uFF01next"_s},
        {"empty first piece", {u""_s, u"  second "_s}, u"  second "_s},
        {"empty middle piece", {u"a"_s, u""_s, u"b"_s}, u"a b"_s},
        {"whitespace at the seam", {u"a "_s, u"b"_s}, u"a b"_s},
        {"a line break at the seam", {u"a"_s, u"\nb"_s}, u"a\nb"_s},
        {"pieces kept untrimmed", {u" a"_s, u"b "_s}, u" a b "_s},
        {"Korean is written with blanks", {u"\uD55C\uAD6D"_s, u"\uC5B4"_s}, u"\uD55C\uAD6D \uC5B4"_s},
        {"emoji sequences", {u"\U0001F469\u200D\U0001F4BB"_s, u"\U0001F1E9\U0001F1EA"_s},
         u"\U0001F469\u200D\U0001F4BB \U0001F1E9\U0001F1EA"_s},
        {"no pieces", {}, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joinPieces(c.pieces), c.expected);
    }
}
