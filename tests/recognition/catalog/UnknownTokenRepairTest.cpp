#include "recognition/catalog/UnknownTokenRepair.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct UnknownTokenCase {
    QString text;
    QString expected;
};

void expectRepairs(std::initializer_list<UnknownTokenCase> cases) {
    for (const UnknownTokenCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(repairUnknownTokens(c.text), c.expected);
    }
}

} // namespace

// The model has no final sigma: a token that ends a Greek word is one, a
// capital one only when the word is written in capitals.
TEST(UnknownTokenRepair, endsAGreekWordWithAFinalSigma) {
    expectRepairs({
        {u"λόγο<unk> και"_s, u"λόγος και"_s},
        {u"λόγο<unk>, και"_s, u"λόγος, και"_s},
        {u"ΛΟΓΟ<unk>"_s, u"ΛΟΓΟΣ"_s},
        {u"Ο<unk>"_s, u"Ος"_s},
        {u"ένα Ο<unk>"_s, u"ένα Ος"_s},
        {u"λόγΟ<unk>"_s, u"λόγΟς"_s},
        // A capital written with a combining acute is one character.
        {u"ΛΟΓΟ\u0301<unk>"_s, u"ΛΟΓΟ\u0301Σ"_s},
        // Greek Extended.
        {u"τοὺ<unk> ἀνθρώπου<unk>"_s, u"τοὺς ἀνθρώπους"_s},
        // Inside a word the token is no sigma and the letters join.
        {u"λόγο<unk>ι"_s, u"λόγοι"_s},
        // The next token does not continue the word; it follows a final
        // sigma, which takes no second one.
        {u"λόγο<unk><unk>"_s, u"λόγος"_s},
        // Latin letters take no sigma.
        {u"logo<unk> kai"_s, u"logo kai"_s},
    });
}

TEST(UnknownTokenRepair, separatesTwoNumbersWithOneBlank) {
    expectRepairs({
        {u"1<unk>000"_s, u"1 000"_s},
        {u"\u0661<unk>\u0662"_s, u"\u0661 \u0662"_s},
        {u"1<unk>a"_s, u"1a"_s},
        {u"a<unk>1"_s, u"a1"_s},
    });
}

// A dropped token takes the blank with it that would stand doubled, before
// punctuation or at the start of a line.
TEST(UnknownTokenRepair, dropsAnyOtherTokenAndTidiesItsBlanks) {
    expectRepairs({
        {u"word <unk>."_s, u"word."_s},
        {u"word <unk> second"_s, u"word second"_s},
        {u"word <unk> <unk> second"_s, u"word second"_s},
        {u"word <unk>"_s, u"word"_s},
        {u"word<unk> second"_s, u"word second"_s},
        {u"word <unk>second"_s, u"word second"_s},
        {u"<unk> text"_s, u"text"_s},
        {u"first\n<unk> second"_s, u"first\nsecond"_s},
        {u"first\r\n<unk> second"_s, u"first\r\nsecond"_s},
        {u"<unk>"_s, u""_s},
        {u"<unk><unk>"_s, u""_s},
        // A lone "<unk" or "unk>" is text.
        {u"<unk <unk>unk>"_s, u"<unk unk>"_s},
    });
}

TEST(UnknownTokenRepair, returnsATextWithoutTheTokenIdentical) {
    for (const QString& text : {u""_s, u"  plain text, with blanks  \n"_s, u"λόγο και"_s, u"<UNK> <un k>"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(repairUnknownTokens(text), text);
    }
}
