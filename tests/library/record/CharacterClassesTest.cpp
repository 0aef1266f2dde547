/*
 * Feeds sample texts to three predicates that look for letters, for letters or decimal digits, and
 * for characters that are not alphanumeric. The samples cover several scripts, combining marks and
 * characters outside the basic plane, so judging by ASCII or by single UTF-16 units would fail.
 */
#include "core/CharacterClasses.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The last two answers are not opposites. "tar.gz" makes both true, while the fraction U+00BD
// makes both false, being neither a decimal digit nor non-alphanumeric.
struct Case {
    QString text;
    bool anyLetter;
    bool letterOrDigit;
    bool nonAlphanumeric;
};

} // namespace

TEST(CharacterClasses, classifiesTextsByTheirScalars) {
    const Case cases[] = {
        {u""_s, false, false, false},
        {u"(silence)"_s, true, true, true},
        {u"..."_s, false, false, true},
        {u"2024"_s, false, true, false},
        {u"\uFF11\uFF12"_s, false, true, false}, // full-width digits
        {u"\u0301\u0308"_s, true, true, false},  // combining marks only
        {u"你好"_s, true, true, false},
        {u"Привет"_s, true, true, false},
        {u"café"_s, true, true, false},
        {u"\U0001D400"_s, true, true, false},    // a letter outside the basic plane
        {u"\u00BD"_s, false, false, false},      // a number that is not a decimal digit
        {u"\U0001F600"_s, false, false, true},
        {u"   \n"_s, false, false, true},
        {u"m4a"_s, true, true, false},
        {u"tar.gz"_s, true, true, true},
        {u"my file"_s, true, true, true},
        {u"x-y"_s, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(containsAnyLetter(c.text), c.anyLetter);
        EXPECT_EQ(containsLetterOrDigit(c.text), c.letterOrDigit);
        EXPECT_EQ(containsNonAlphanumeric(c.text), c.nonAlphanumeric);
    }
}

TEST(CharacterClasses, treatsALoneSurrogateAsNeitherLetterNorNumber) {
    // 0xD835 is the first half of the pair that encodes U+1D400, which counts as a letter in the
    // table above. Without its second half it must not.
    const QString lone(QChar(0xD835));
    EXPECT_FALSE(containsAnyLetter(lone));
    EXPECT_TRUE(containsNonAlphanumeric(lone));
}
