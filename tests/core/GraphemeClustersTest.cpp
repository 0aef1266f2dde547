#include "core/GraphemeClusters.h"

#include "core/Redaction.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

// Joined emoji, combining accents and CRLF are one character each, and the
// boundaries agree with the shared character count.
TEST(GraphemeClusters, splitsIntoUserPerceivedCharacters) {
    struct Case {
        QString text;
        QStringList characters;
    };
    const Case cases[] = {
        {u""_s, {}},
        {u"ab"_s, {u"a"_s, u"b"_s}},
        {u"e\u0301x"_s, {u"e\u0301"_s, u"x"_s}},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"_s, {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"!"_s}},
        {u"\r\n\U0001F1E9\U0001F1EA"_s, {u"\r\n"_s, u"\U0001F1E9\U0001F1EA"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList found;
        for (QStringView cluster : graphemeClusters(c.text))
            found.append(cluster.toString());
        EXPECT_EQ(found, c.characters);
        const QList<qsizetype> boundaries = graphemeClusterBoundaries(c.text);
        ASSERT_EQ(boundaries.size(), c.characters.size() + 1);
        EXPECT_EQ(boundaries.front(), 0);
        EXPECT_EQ(boundaries.back(), c.text.size());
        EXPECT_EQ(userPerceivedCharacterCount(c.text), c.characters.size());
    }
}

// A flag after an emoji ZWJ sequence stays one character (Qt 6.4's own
// boundary finder splits it); the first characters are cut whole.
TEST(GraphemeClusters, cutsWholeCharactersAndTakesTheFirstOnes) {
    struct Case {
        QString text;
        QStringList clusters;
    };
    const Case cases[] = {
        {QString(), {}},
        {u"ab"_s, {u"a"_s, u"b"_s}},
        {u"e\u0301!"_s, {u"e\u0301"_s, u"!"_s}},
        {u"\r\n\n"_s, {u"\r\n"_s, u"\n"_s}},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA"_s,
         {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"\U0001F1E9\U0001F1EA"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList clusters;
        for (QStringView cluster : graphemeClusters(c.text))
            clusters.append(cluster.toString());
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(lastUserPerceivedCharacter(c.text).toString(), c.clusters.isEmpty() ? QString() : c.clusters.last());
        for (qsizetype count = 0; count <= c.clusters.size() + 1; ++count) {
            EXPECT_EQ(leadingUserPerceivedCharacters(c.text, count).toString(),
                      c.clusters.mid(0, count).join(QString()));
        }
    }
}

namespace {

// ICU's own answer, one break iterator over the whole text.
QList<qsizetype> icuBoundaries(const QString& text) {
    QList<qsizetype> boundaries{0};
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                       static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return {};
    for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; end = ubrk_next(breaks))
        if (end > 0)
            boundaries.append(end);
    ubrk_close(breaks);
    return boundaries;
}

// Random texts of up to 24 of the pieces, each split as ICU splits it.
void expectIcuBoundariesOnRandomText(const QStringList& pieces, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            text += pieces[qsizetype(random() % pieces.size())];
        SCOPED_TRACE(text.toStdString());
        const QList<qsizetype> boundaries = icuBoundaries(text);
        ASSERT_EQ(graphemeClusterBoundaries(text), boundaries);
        // The first and the last characters, which skip the iterator where
        // the boundary is certain, are ICU's too.
        const qsizetype characters = boundaries.size() - 1;
        ASSERT_EQ(lastUserPerceivedCharacter(text).size(),
                  characters == 0 ? 0 : text.size() - boundaries[characters - 1]);
        for (qsizetype count = 1; count <= 3; ++count)
            ASSERT_EQ(leadingUserPerceivedCharacters(text, count).size(), boundaries[std::min(count, characters)]);
    }
}

} // namespace

// Latin text skips the break iterator; whatever the mix, the boundaries are
// ICU's own: combining marks after Latin-1 letters, CR LF, a copyright sign
// joined after a ZWJ, flags, Hangul jamo, Devanagari and lone surrogates.
TEST(GraphemeClusters, theLatinShortcutAgreesWithIcuOnMixedText) {
    const QStringList pieces{u"a"_s,     u"\u00e9"_s, u" "_s,        u"\r"_s,         u"\n"_s,
                             u"\u0301"_s, u"\u200d"_s, u"\u00a9"_s,  u"\U0001F1E9"_s, u"\U0001F468"_s,
                             u"\u1100"_s, u"\u1161"_s, u"\u0915"_s,  u"\u094d"_s,     u"\u00ad"_s,
                             u"\ufe0f"_s, QString(QChar(0xD800)), u"\U0001F3FD"_s, u"\u0600"_s,  u"\u4e2d"_s};
    expectIcuBoundariesOnRandomText(pieces, 20261217);
}

// Scalars of the Other class from U+0300 up (CJK, kana, Thai, Devanagari
// consonants, a BMP emoji) skip the break iterator too; beside marks,
// viramas, prepended and spacing marks, Hangul syllables, jamo and
// variation selectors the boundaries stay ICU's.
TEST(GraphemeClusters, theOtherClassShortcutAgreesWithIcu) {
    const QStringList pieces{u"\u4e2d"_s, u"\u3042"_s, u"\u3099"_s, u"\u0e01"_s, u"\u0e33"_s, u"\u0e40"_s,
                             u"\u0915"_s, u"\u094d"_s, u"\u0937"_s, u"\u0903"_s, u"\u0d4e"_s, u"\u0600"_s,
                             u"\uac00"_s, u"\u1100"_s, u"\u11a8"_s, u"\u2764"_s, u"\ufe0f"_s, u"\u200d"_s,
                             u"\u200c"_s, u"\u0301"_s, u"a"_s,      u" "_s,      u"\r"_s,     u"\n"_s,
                             u"\U0001F468"_s, QString(QChar(0xDC00))};
    expectIcuBoundariesOnRandomText(pieces, 20250117);
}
