/*
 * Checks which failure details may be kept for display. The sanitizer trims the text, then returns
 * it or an empty optional; it never shortens or masks a detail. Refusal follows from excess
 * length, a slash or tilde, the home path or the login name.
 */
#include "library/status/FailureDetailSanitizer.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

TEST(FailureDetailSanitizer, keepsOnlyShortDetailsThatRevealNoPlaceOrUser) {
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    // "e" with a combining acute accent: one character, two UTF-16 units.
    const QString accented = u"e\u0301"_s;
    // The limit is 300 characters, counted after trimming and not in UTF-16 units: 300 x's inside
    // four spaces pass, and so do 300 accented letters, which take 600 units. The login name
    // matches anywhere in the text, so "malice" is refused because of "alice".
    const Case cases[] = {
        {u"  model missing \n"_s, u"model missing"_s},
        {u""_s, std::nullopt},
        {u" \t\n"_s, std::nullopt},
        {QString(300, u'x'), QString(300, u'x')},
        {QString(301, u'x'), std::nullopt},
        {u"  "_s + QString(300, u'x') + u"  "_s, QString(300, u'x')},
        {repeated(accented, 300), repeated(accented, 300)},
        {repeated(accented, 301), std::nullopt},
        {u"cannot open a/b"_s, std::nullopt},
        {u"see ~ for details"_s, std::nullopt},
        {u"the disk of alice is full"_s, std::nullopt},
        {u"disk full at malice"_s, std::nullopt},
        {u"disk full"_s, u"disk full"_s},
    };
    const FailureDetailSanitizer sanitizer(u"/home/alice"_s, u"alice"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(sanitizer.sanitized(c.text), c.expected);
    }
}

TEST(FailureDetailSanitizer, looksForTheHomePathItself) {
    // A home path without a slash cannot hide behind the "/" rule.
    const FailureDetailSanitizer sanitizer(u"HOMEVOLUME"_s, u""_s);
    // The empty login name must be skipped in the search, since every text contains the empty
    // string.
    EXPECT_EQ(sanitizer.sanitized(u"could not read HOMEVOLUME"), std::nullopt);
    EXPECT_EQ(sanitizer.sanitized(u"could not read"), u"could not read"_s);
}

TEST(FailureDetailSanitizer, looksForLoginNamesOfThreeCharactersOrMore) {
    // "almost" contains "al", but two characters are too few to search for; "ali" is long enough
    // and refuses "alive".
    EXPECT_EQ(FailureDetailSanitizer(u"/home/al"_s, u"al"_s).sanitized(u"almost done"), u"almost done"_s);
    EXPECT_EQ(FailureDetailSanitizer(u"/home/ali"_s, u"ali"_s).sanitized(u"alive and well"), std::nullopt);
    EXPECT_EQ(FailureDetailSanitizer(u""_s, u""_s).sanitized(u"anything at all"), u"anything at all"_s);
}
