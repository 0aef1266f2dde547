/*
 * Checks the punctuation clean-up of transcribed text, from whole segments down to single
 * characters. normalizeSegments works across the borders of a segment list, normalizeText within
 * one string, and both return the new text with a NormalizationStats of what they changed.
 * joinSegmentTexts decides where a space goes between segments, and the remaining calls cover
 * removing spaces and classifying characters. Stats are compared as a whole, so a counter that
 * should have stayed at zero fails a case too.
 */
#include "text/PunctuationNormalization.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using SentenceBoundaryRules::NormalizationStats;

namespace SentenceBoundaryRules {

// Found by argument-dependent lookup, so in the stats' namespace.
void PrintTo(const NormalizationStats& stats, std::ostream* os) {
    *os << stats.summary().toStdString();
}

} // namespace SentenceBoundaryRules

namespace {

// This helper and the three after it set one counter and leave the others at zero.
NormalizationStats movedStats(qint64 n) {
    NormalizationStats stats;
    stats.leadingPunctMoved = n;
    return stats;
}

NormalizationStats droppedStats(qint64 n) {
    NormalizationStats stats;
    stats.leadingPunctDropped = n;
    return stats;
}

NormalizationStats spacesStats(qint64 n) {
    NormalizationStats stats;
    stats.spacesBeforePunctRemoved = n;
    return stats;
}

NormalizationStats duplicateStats(qint64 n) {
    NormalizationStats stats;
    stats.duplicatePunctRemoved = n;
    return stats;
}

// Works on its own copy, so it can add the emptied count to the result of another helper.
NormalizationStats withEmptied(NormalizationStats stats, qint64 emptied) {
    stats.emptiedSegments = emptied;
    return stats;
}

} // namespace

// A leading mark goes onto the segment before unless that ends in a mark
// already; a decimal stays; a lone "." ends the segment before; empty
// segments neither count nor end it. Characters are compared whole: a
// comma carrying a combining mark is no comma, an accent in two code points
// or a ZWJ emoji is one character.
TEST(SentenceBoundaryRules, normalizeSegmentsMovesOrDropsLeadingMarks) {
    struct Case {
        QStringList texts;
        QStringList expected;
        NormalizationStats stats;
    };
    // In "Hello" and ",. world" the comma moves, and since "Hello," now ends in a mark the period
    // is dropped: one moved, one dropped. A mark with no segment before it is dropped as well. A
    // lone "." in first place is kept, but a lone "?" is removed and its segment counted as
    // emptied. A segment that was blank from the start is not counted, and collapsing the spaces
    // in "next   one" does not show in the stats.
    const Case cases[] = {
        {{u"Hello"_s, u", world"_s}, {u"Hello,"_s, u"world"_s}, movedStats(1)},
        {{u", world"_s}, {u"world"_s}, droppedStats(1)},
        {{u"Hello."_s, u"!"_s}, {u"Hello."_s, u""_s}, withEmptied(droppedStats(1), 1)},
        {{u"Price"_s, u".5 dollars"_s}, {u"Price"_s, u".5 dollars"_s}, {}},
        {{u"x"_s, u".٥ y"_s}, {u"x"_s, u".٥ y"_s}, {}},
        {{u"我们"_s, u"。好的"_s}, {u"我们。"_s, u"好的"_s}, movedStats(1)},
        {{u"."_s, u"，好"_s}, {u"."_s, u"好"_s}, droppedStats(1)},
        {{u"Hello"_s, u",. world"_s}, {u"Hello,"_s, u"world"_s}, [] {
             NormalizationStats stats = movedStats(1);
             stats.leadingPunctDropped = 1;
             return stats;
         }()},
        {{u"Hi"_s, u"  "_s, u"\n, there \t"_s}, {u"Hi,"_s, u""_s, u"there"_s}, movedStats(1)},
        {{u"a"_s, u",\n\nb"_s}, {u"a,"_s, u"b"_s}, movedStats(1)},
        {{u"word  ."_s, u"next   one"_s}, {u"word."_s, u"next one"_s}, spacesStats(2)},
        {{u"Cafe\u0301"_s, u", ok"_s}, {u"Cafe\u0301,"_s, u"ok"_s}, movedStats(1)},
        {{u"Hi 👩‍💻"_s, u"! yes"_s}, {u"Hi 👩‍💻!"_s, u"yes"_s}, movedStats(1)},
        {{u"Hi"_s, u",\u0301 ok"_s}, {u"Hi"_s, u",\u0301 ok"_s}, {}},
        {{u"?"_s, u"!"_s}, {u""_s, u""_s}, withEmptied(droppedStats(2), 2)},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(u'|').toStdString());
        const auto [texts, stats] = SentenceBoundaryRules::normalizeSegments(c.texts);
        EXPECT_EQ(texts, c.expected);
        EXPECT_EQ(stats, c.stats);
        EXPECT_EQ(stats.duplicatePunctRemoved, 0);
    }
}

// The stronger of two marks in a row stays; a decimal, an ellipsis, ".,"
// and a mark that is not a period or comma are left alone.
TEST(SentenceBoundaryRules, normalizeTextRemovesDuplicateMarksAndSpacesBeforeThem) {
    struct Case {
        QString text;
        QString expected;
        NormalizationStats stats;
    };
    // Order matters for the weaker marks: ",." loses its comma but ".," stays, while a CJK full
    // stop wins on either side. A period before a digit is a decimal and keeps the space before
    // it. "½" and a 3 with a combining keycap are not digits here, so their space goes. In the
    // two-line case two spaces before marks are removed and ",。" loses its comma; the collapsed
    // double space is not counted.
    const Case cases[] = {
        {u"好，。"_s, u"好。"_s, duplicateStats(1)},
        {u"好。，"_s, u"好。"_s, duplicateStats(1)},
        {u"Ok,。"_s, u"Ok。"_s, duplicateStats(1)},
        {u"Hi,."_s, u"Hi."_s, duplicateStats(1)},
        {u"Yes.,"_s, u"Yes.,"_s, {}},
        {u"Wait..."_s, u"Wait..."_s, {}},
        {u"好，，"_s, u"好，，"_s, {}},
        {u"Hi.!"_s, u"Hi.!"_s, {}},
        {u"Pi 3,.14"_s, u"Pi 3,.14"_s, {}},
        {u"Hi,\u0301."_s, u"Hi,\u0301."_s, {}},
        {u"word ."_s, u"word."_s, spacesStats(1)},
        {u"word ?"_s, u"word ?"_s, {}},
        {u"3 .14"_s, u"3 .14"_s, {}},
        {u"x .3\u20E3"_s, u"x.3\u20E3"_s, spacesStats(1)},
        {u"a .½"_s, u"a.½"_s, spacesStats(1)},
        {u"one .\nline  two ,。"_s, u"one.\nline two。"_s, [] {
             NormalizationStats stats = spacesStats(2);
             stats.duplicatePunctRemoved = 1;
             return stats;
         }()},
        {u"  a \u3000 b \n"_s, u"a b"_s, {}},
        {QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto [text, stats] = SentenceBoundaryRules::normalizeText(c.text);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(stats, c.stats);
    }
}

TEST(SentenceBoundaryRules, joinSegmentTextsSpacesByTheSeam) {
    struct Case {
        QStringList texts;
        QString expected;
    };
    // A CJK character on either side of the seam means no space. ".5" joins on directly after a
    // digit, in Arabic-Indic digits too, but after "Price" it keeps its space. Blank segments are
    // skipped and the others trimmed, so the last list of blanks, "a" and "b" gives "a b".
    const Case cases[] = {
        {{u"Hello"_s, u"world"_s}, u"Hello world"_s},
        {{u"你好"_s, u"世界"_s}, u"你好世界"_s},
        {{u"Hello"_s, u"世界"_s}, u"Hello世界"_s},
        {{u"你好"_s, u"world"_s}, u"你好world"_s},
        {{u"Hello"_s, u", world"_s}, u"Hello, world"_s},
        {{u"Hello"_s, u"(aside)"_s}, u"Hello(aside)"_s},
        {{u"3"_s, u".5"_s}, u"3.5"_s},
        {{u"٣"_s, u".٥"_s}, u"٣.٥"_s},
        {{u"Price"_s, u".5"_s}, u"Price .5"_s},
        {{u"Hi"_s, u"👩‍💻"_s, u"e\u0301"_s}, u"Hi 👩‍💻 e\u0301"_s},
        {{u" "_s, u""_s, u"\u3000a\n"_s, u" b "_s}, u"a b"_s},
        {{}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(u'|').toStdString());
        EXPECT_EQ(SentenceBoundaryRules::joinSegmentTexts(c.texts), c.expected);
    }
}

// Spaces, tabs, no-break and ideographic spaces go before "." and "," and
// CJK marks; a line feed is not an inline space and stays.
TEST(SentenceBoundaryRules, removesAndCollapsesInlineSpaces) {
    // Both functions get the same original text, not each other's output.
    struct Case {
        QString text;
        QString removed;
        // Counts characters, not runs: the four different spaces before the first period give 4.
        // Collapsing the same run leaves one plain space before the mark.
        qint64 count;
        QString collapsed;
    };
    const Case cases[] = {
        {u"a \t\u00A0\u3000."_s, u"a."_s, 4, u"a ."_s},
        {u"a\n."_s, u"a\n."_s, 0, u"a\n."_s},
        {u"a ; b :"_s, u"a ; b :"_s, 0, u"a ; b :"_s},
        {u"好 。 好  ，"_s, u"好。 好，"_s, 3, u"好 。 好 ，"_s},
        {u"a \t b\n\nc  d"_s, u"a \t b\n\nc  d"_s, 0, u"a b\n\nc d"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto [text, count] = SentenceBoundaryRules::removeSpacesBeforePunctuation(c.text);
        EXPECT_EQ(text, c.removed);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(SentenceBoundaryRules::collapseInlineSpaces(c.text), c.collapsed);
    }
}

TEST(SentenceBoundaryRules, classifiesCJKCharactersAndMarkStrength) {
    struct Case {
        QString character;
        bool cjk;
        int strength;
    };
    // Strength is 2 for marks that end a sentence, ellipses included, and 1 for everything else,
    // letters and the empty string among them. "a" with U+3099 is CJK although its base is Latin,
    // so a later code point of a character can decide. Hangul is not CJK here. A period with a
    // combining accent is no longer a period and falls to 1.
    const Case cases[] = {
        {u"好"_s, true, 1},        {u"か"_s, true, 1},  {u"ｶ"_s, true, 1},  {u"\U00020000"_s, true, 1},
        {u"a\u3099"_s, true, 1},   {u"한"_s, false, 1}, {u"a"_s, false, 1}, {u"。"_s, true, 2},
        {u"．"_s, true, 2},        {u"."_s, false, 2},  {u"?"_s, false, 2}, {u"！"_s, true, 2},
        {u"…"_s, false, 2},        {u"‥"_s, false, 2},  {u"，"_s, true, 1}, {u";"_s, false, 1},
        {u".\u0301"_s, false, 1},  {QString(), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(SentenceBoundaryRules::isCJKCharacter(c.character), c.cjk);
        EXPECT_EQ(SentenceBoundaryRules::punctuationStrength(c.character), c.strength);
    }
}

TEST(SentenceBoundaryRules, summaryListsTheCountersInItsOwnOrder) {
    EXPECT_EQ(NormalizationStats().summary(),
              u"normalized: leadingPunctMoved=0 spacesBeforePunctRemoved=0 leadingPunctDropped=0 "
              "duplicatePunctRemoved=0 emptiedSegments=0"_s);
    // The values all differ, so two swapped counters would show, and the last one does not fit in
    // 32 bits. Designated initializers must follow the order of declaration, which has the dropped
    // marks second; the summary prints them third.
    const NormalizationStats stats{.leadingPunctMoved = 1,
                                   .leadingPunctDropped = 2,
                                   .spacesBeforePunctRemoved = 3,
                                   .duplicatePunctRemoved = 4,
                                   .emptiedSegments = 5'000'000'000};
    EXPECT_EQ(stats.summary(), u"normalized: leadingPunctMoved=1 spacesBeforePunctRemoved=3 leadingPunctDropped=2 "
                               "duplicatePunctRemoved=4 emptiedSegments=5000000000"_s);
}
