/*
 * Checks which text is shown for a key: an installed translator is asked first, and if it has no
 * answer the English text held in the constant is used. The translator below stands for a
 * catalogue and is installed only within the tests that need it, so the fallback tests see none.
 */
#include "core/LocalizedText.h"

#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers one key, and one counted key with German plural forms, the way an
// installed catalogue would.
class OneKeyTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int n) const override {
        if (QByteArrayView(context) == "Test" && QByteArrayView(source) == "greeting_title")
            return u"Hallo"_s;
        if (QByteArrayView(context) == "Test" && QByteArrayView(source) == "minutes_count")
            return n == 1 ? u"%n Minute"_s : u"%n Minuten"_s;
        // A null string tells Qt that there is no translation here, which is what leads kSentence
        // to its fallback.
        return {};
    }
    // Nothing is loaded into the base class, so it would report itself as empty.
    bool isEmpty() const override { return false; }
};

constexpr LocalizedText kGreeting{"Test", "greeting_title", "Title of the greeting", "Hello"};
// Has no separate English default: the key is itself the sentence to show.
constexpr LocalizedText kSentence{"Test", "Cannot Quit While Recording", "Alert title"};
constexpr LocalizedPluralText kMinutes{"Test", "minutes_count", "Counted minutes", "%n minute", "%n minutes"};

} // namespace

TEST(LocalizedText, fallsBackToTheEnglishDefaultInsteadOfTheKey) {
    EXPECT_EQ(kGreeting.text(), u"Hello"_s);
    EXPECT_EQ(kSentence.text(), u"Cannot Quit While Recording"_s);
}

TEST(LocalizedText, prefersAnInstalledTranslation) {
    OneKeyTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(kGreeting.text(), u"Hallo"_s);
    EXPECT_EQ(kSentence.text(), u"Cannot Quit While Recording"_s);
    QCoreApplication::removeTranslator(&translator);
}

TEST(LocalizedPluralText, fallsBackToTheEnglishFormForTheCount) {
    struct Case {
        qint64 count;
        QString expected;
    };
    // Only exactly 1 takes the singular; 0 and -1 take the plural. The last count does not fit in
    // 32 bits and must still be written out in full.
    const Case cases[] = {
        {1, u"1 minute"_s},
        {0, u"0 minutes"_s},
        {2, u"2 minutes"_s},
        {-1, u"-1 minutes"_s},
        {9'000'000'000'000LL, u"9000000000000 minutes"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(kMinutes.text(c.count), c.expected);
    }
}

// The translator returns a form with %n still in it, and text() fills in the number. The large
// count is 2^32 + 1: cut to 32 bits it would be 1 and wrongly pick "%n Minute".
TEST(LocalizedPluralText, prefersTheInstalledPluralFormAndFillsInTheCount) {
    OneKeyTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(kMinutes.text(1), u"1 Minute"_s);
    EXPECT_EQ(kMinutes.text(7), u"7 Minuten"_s);
    // A catalogue chooses forms by an int: a count past it keeps its every
    // digit in the English form instead of being read as another number.
    EXPECT_EQ(kMinutes.text(4'294'967'297LL), u"4294967297 minutes"_s);
    QCoreApplication::removeTranslator(&translator);
}
