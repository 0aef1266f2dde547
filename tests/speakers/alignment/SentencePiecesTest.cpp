/*
 * Pins the rules that decide where a transcript line may be cut when the speaker changes.
 * Character sets feed two searches for a break near a target index: the sentence search prefers
 * sentence ends, then clause breaks, then spaces, and the legacy search also accepts the points
 * and commas inside numbers. splitTextAtTurnBoundaries maps a turn's start to a place in the text,
 * moves it to such a break and gives the cut the turn's time. Its all-turns flag selects the
 * legacy search and lets short turns cut too.
 */
#include "speakers/alignment/SentencePieces.h"

#include "core/GraphemeClusters.h"
#include "library/record/SpeakerTurn.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// Defined beside the timed-line reader's tests.
void PrintTo(const TimedText& line, std::ostream* out);

namespace {

// Turns built here share the null id, so no expected result can rest on telling them apart by it.
SpeakerTurn breakTestTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid(), speaker, start, end};
}

// "It costs 3.50 dollars. Then we left": the point of 3.50 is index 10, the
// full stop after "dollars" index 21.
const QString kDollarsLine = u"It costs 3.50 dollars. Then we left"_s;
// 33 characters without punctuation, so spaces, at 3, 7, 13, 18, 23 and 27, are the only places to
// snap to.
const QString kCountingLine = u"one two three four five six seven"_s;

} // namespace

TEST(SentencePieces, setsHoldWholeCharactersUpToCanonicalEquivalence) {
    // One bit per set, because the sets overlap: a full stop is a sentence end, a legacy break and
    // a decimal separator at once.
    enum : unsigned { sentenceEnd = 1, clause = 2, closing = 4, legacy = 8, decimal = 16 };
    struct Case {
        QString character;
        unsigned expected;
    };
    const Case cases[] = {
        {u"."_s, sentenceEnd | legacy | decimal},
        {u"!"_s, sentenceEnd | legacy},
        {u"\u3002"_s, sentenceEnd | legacy},
        {u"\uFF1F"_s, sentenceEnd | legacy},
        {u"\u2026"_s, sentenceEnd | legacy},
        {u"\uFF61"_s, sentenceEnd},
        {u","_s, clause | legacy | decimal},
        {u":"_s, clause | decimal},
        {u";"_s, clause | legacy},
        {u"\uFF1B"_s, clause | legacy},
        {u"\uFF0C"_s, clause},
        {u"\u3001"_s, clause},
        {u"\uFE51"_s, clause},
        {u")"_s, closing},
        {u"\u300D"_s, closing},
        {u"\u2019"_s, closing},
        {u"\u3011"_s, closing},
        // GREEK QUESTION MARK is canonically a semicolon, and the angle
        // bracket U+232A canonically U+3009.
        {u"\u037E"_s, clause | legacy},
        {u"\u232A"_s, closing},
        // A full stop carrying a mark is another character; the one dot
        // leader is only compatibly a full stop.
        {u".\u0301"_s, 0},
        {u"\u2024"_s, 0},
        {u"("_s, 0},
        {u"a"_s, 0},
        {u" "_s, 0},
        {u""_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        // The sets are asked about one grapheme cluster at a time. The full stop with its
        // combining mark is two code points but one cluster, and the empty text has none.
        ASSERT_LE(graphemeClusters(c.character).size(), 1);
        EXPECT_EQ(isSentenceEndCharacter(c.character), (c.expected & sentenceEnd) != 0);
        EXPECT_EQ(isClauseBreakCharacter(c.character), (c.expected & clause) != 0);
        EXPECT_EQ(isClosingCharacter(c.character), (c.expected & closing) != 0);
        EXPECT_EQ(isTrailingBreakCharacter(c.character), (c.expected & (sentenceEnd | clause | closing)) != 0);
        EXPECT_EQ(isLegacyBreakCharacter(c.character), (c.expected & legacy) != 0);
        EXPECT_EQ(isDecimalSeparatorCharacter(c.character), (c.expected & decimal) != 0);
    }
}

TEST(SentencePieces, roundsMillisecondsHalfAwayFromZero) {
    EXPECT_EQ(roundedMilliseconds(12.34), 12340);
    EXPECT_EQ(roundedMilliseconds(0.0025), 3);
    EXPECT_EQ(roundedMilliseconds(-0.0015), -2);
    EXPECT_EQ(roundedMilliseconds(-0.0004), 0);
    // NaN, infinity and values too large for an integer have no millisecond count, so callers must
    // handle an empty result before using the number.
    EXPECT_EQ(roundedMilliseconds(std::nan("")), std::nullopt);
    EXPECT_EQ(roundedMilliseconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(roundedMilliseconds(1e300), std::nullopt);
}

TEST(SentencePieces, matchesLinesTimedWithinTwoAndAHalfMilliseconds) {
    // The texts never agree, so only times can match. Both ends must fit the same reference line:
    // 30 to 32 misses "b" but fits "c". An offset of 2 ms passes at either end and 3 ms fails. NaN
    // matches nothing, and the result has one entry per line even when the reference is empty.
    const QList<TimedText> reference{{u"a"_s, 10.0, 12.0}, {u"b"_s, 30.0, 31.0}, {u"c"_s, 30.0, 32.0}};
    const QList<TimedText> lines{
        {u"x"_s, 10.002, 12.0}, {u"x"_s, 10.003, 12.0}, {u"x"_s, 9.998, 12.0},  {u"x"_s, 10.0, 12.002},
        {u"x"_s, 10.0, 12.003}, {u"x"_s, 30.0, 32.0},   {u"x"_s, 31.0, 32.0},   {u"x"_s, std::nan(""), 12.0},
    };
    const QList<bool> expected{true, false, true, true, false, true, false, false};
    EXPECT_EQ(exactTimingMatches(lines, reference), expected);
    EXPECT_EQ(exactTimingMatches(lines, {}), QList<bool>(lines.size(), false));
    EXPECT_TRUE(exactTimingMatches({}, reference).isEmpty());
}

TEST(SentencePieces, sentenceBreaksSnapInTiersAndSkipNumbersAndAbbreviations) {
    struct Case {
        const char* name;
        QString text;
        qsizetype target;
        qsizetype expected;
    };
    // 60 characters give a reach of 9, so target 14 just gets back to the space at 5. The next
    // text has 39 and a reach of 6, so it stops at 8 and finds no space.
    const QString longWithEarlySpace = u"aaaaa "_s + QString(54, u'a');
    const QString shortWithEarlySpace = u"aaaaa "_s + QString(33, u'a');
    // A break after punctuation is the index behind it, while a space is its own index. In the
    // "Mr. Smith" text the abbreviation's stop would give 3, within reach of 8, and beat the space
    // at 9 if it counted. In "We went home. Then we ate" the space at 18 is nearer to 16, yet the
    // sentence end at 13 wins. A target is clamped to the last character, but a break may equal
    // the length, as 17 does for "We counted to 12."
    const Case cases[] = {
        {"the point of 3.50 is no break: the nearest space", kDollarsLine, 10, 8},
        {"after the full stop that ends the sentence", kDollarsLine, 19, 22},
        {"an abbreviation's full stop is no break", u"Mr. Smith went home. Yes"_s, 8, 9},
        {"the comma of 1,000 is no break", u"We paid 1,000 euros, then left"_s, 9, 7},
        {"a clause break when no sentence ends nearby", u"We paid 1,000 euros, then left"_s, 15, 20},
        {"the colon of 3:30 is no break", u"At 3:30 we all met up"_s, 4, 2},
        {"a sentence end beats a nearer space", u"We went home. Then we ate"_s, 16, 13},
        {"a fullwidth full stop", u"我们走吧。他来了，好的"_s, 7, 5},
        {"a number at the end still ends its sentence", u"We counted to 12."_s, 16, 17},
        {"a target past the end is clamped", u"We counted to 12."_s, 100, 17},
        {"the earliest of equally near spaces", u"abc def ghi"_s, 5, 3},
        {"no candidate gives the clamped target", u"abcdefghijklmnop"_s, 99, 15},
        {"a negative target is clamped to 0", u"abcdefghijklmnop"_s, -4, 0},
        {"an empty text gives the target", QString(), -4, -4},
        {"long texts look 15 % to each side", longWithEarlySpace, 14, 5},
        {"short texts look 6 characters to each side", shortWithEarlySpace, 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestSentenceBreakIndex(graphemeClusters(c.text), c.target), c.expected);
    }
}

TEST(SentencePieces, legacyBreaksCutAfterAnyOfTheirCharacters) {
    struct Case {
        const char* name;
        QString text;
        qsizetype target;
        qsizetype expected;
    };
    // The same line and target 10 that give 8 in the sentence search give 11 here, just behind the
    // point of 3.50. With no legacy break or space in reach, the target itself comes back.
    const Case cases[] = {
        {"the point of 3.50 counts", kDollarsLine, 10, 11},
        {"the comma of 1,000 counts", u"We paid 1,000 euros, then left"_s, 9, 10},
        {"a colon is no legacy break", u"Time: now or never"_s, 4, 5},
        {"a halfwidth full stop is no legacy break", u"abcd\uFF61efgh"_s, 4, 4},
        {"a fullwidth semicolon is one", u"abcd\uFF1Befgh"_s, 3, 5},
        {"an empty text gives the target", QString(), 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestBreakIndex(graphemeClusters(c.text), c.target), c.expected);
    }
}

TEST(SentencePieces, splitsAtTurnStartsOnlyWhereTheRulesAllow) {
    const QString spaces(10, u' ');
    struct Case {
        const char* name;
        QString text;
        double start;
        double end;
        QList<SpeakerTurn> turns;
        bool allTurns;
        QList<TimedText> expected;
    };
    // The turn at 4 of 10 s falls at about 0.4 of 33 characters, index 13, which is a space. The
    // pieces are trimmed, so that space belongs to neither.
    const QList<TimedText> countingAtFour{{u"one two three"_s, 0, 4}, {u"four five six seven"_s, 4, 10}};
    // The limits differ in kind: a line must last more than 2 s and a turn must start more than
    // 0.8 s from both ends, but 8 characters, a 0.7 s turn and 0.5 s between cuts are enough. The
    // dollars line runs at 5 characters per second: a turn at 2 s means index 10 and snaps back to
    // 8, one at 3.8 s means 19 and snaps on to 22. Turns may come unsorted, and of two starts too
    // close together the earlier one cuts.
    const Case cases[] = {
        {"a 1.9-second line is never split", kCountingLine, 0, 1.9, {breakTestTurn(u"S2"_s, 0.95, 1.9)}, true,
         {{kCountingLine, 0, 1.9}}},
        {"a 2-second line is never split", kCountingLine, 0, 2, {breakTestTurn(u"S2"_s, 1.0, 2.0)}, true,
         {{kCountingLine, 0, 2}}},
        {"a line of 7 characters is never split", u"abc def"_s, 0, 10, {breakTestTurn(u"S2"_s, 5, 10)}, true,
         {{u"abc def"_s, 0, 10}}},
        {"a line of 8 characters is", u"abcd efg"_s, 0, 10, {breakTestTurn(u"S2"_s, 5, 10)}, false,
         {{u"abcd"_s, 0, 5}, {u"efg"_s, 5, 10}}},
        {"a 0.6-second turn cuts nothing", kCountingLine, 0, 10, {breakTestTurn(u"S2"_s, 4, 4.6)}, false,
         {{kCountingLine, 0, 10}}},
        {"a 0.7-second turn cuts", kCountingLine, 0, 10, {breakTestTurn(u"S2"_s, 4, 4.7)}, false, countingAtFour},
        {"with all turns a 0.6-second turn cuts", kCountingLine, 0, 10, {breakTestTurn(u"S2"_s, 4, 4.6)}, true,
         countingAtFour},
        {"a turn 0.8 s after the start cuts nothing", kCountingLine, 0, 10, {breakTestTurn(u"S2"_s, 0.8, 5)}, false,
         {{kCountingLine, 0, 10}}},
        {"nor one 0.8 s before the end", kCountingLine, 0, 10, {breakTestTurn(u"S2"_s, 9.2, 12)}, true,
         {{kCountingLine, 0, 10}}},
        {"a turn 0.81 s after the start cuts", kCountingLine, 0, 10, {breakTestTurn(u"S2"_s, 0.81, 5)}, false,
         {{u"one"_s, 0, 0.81}, {u"two three four five six seven"_s, 0.81, 10}}},
        {"turn starts 0.4 s apart give one cut", kCountingLine, 0, 4,
         {breakTestTurn(u"S2"_s, 1.6, 2.4), breakTestTurn(u"S1"_s, 2.0, 4)}, false,
         {{u"one two three"_s, 0, 1.6}, {u"four five six seven"_s, 1.6, 4}}},
        {"turn starts 0.5 s apart give two", kCountingLine, 0, 4,
         {breakTestTurn(u"S1"_s, 2.1, 4), breakTestTurn(u"S2"_s, 1.6, 2.4)}, false,
         {{u"one two three"_s, 0, 1.6}, {u"four"_s, 1.6, 2.1}, {u"five six seven"_s, 2.1, 4}}},
        {"the point of 3.50 is never a cut", kDollarsLine, 0, 7, {breakTestTurn(u"S2"_s, 2, 7)}, false,
         {{u"It costs"_s, 0, 2}, {u"3.50 dollars. Then we left"_s, 2, 7}}},
        {"a cut near the end of dollars falls after the full stop and the space", kDollarsLine, 0, 7,
         {breakTestTurn(u"S2"_s, 3.8, 7)}, false,
         {{u"It costs 3.50 dollars."_s, 0, 3.8}, {u"Then we left"_s, 3.8, 7}}},
        {"the legacy rule cuts inside 3.50", kDollarsLine, 0, 7, {breakTestTurn(u"S2"_s, 2, 2.1)}, true,
         {{u"It costs 3."_s, 0, 2}, {u"50 dollars. Then we left"_s, 2, 7}}},
        // The second cut snaps back onto the first: it is ignored, and the
        // rest starts at the first cut's time, not at 12.
        {"a cut at or before the previous one is ignored", u"abcdefghij klmnopqrst"_s, 0, 21,
         {breakTestTurn(u"S2"_s, 9, 12), breakTestTurn(u"S1"_s, 12, 21)}, false,
         {{u"abcdefghij"_s, 0, 9}, {u"klmnopqrst"_s, 9, 21}}},
        {"pieces that all trim to nothing give the line back", spaces, 0, 10, {breakTestTurn(u"S2"_s, 5, 10)}, true,
         {{spaces, 0, 10}}},
        {"a cut that only trailing blanks follow is dropped", spaces, 0, 10, {breakTestTurn(u"S2"_s, 5, 10)}, false,
         {{spaces, 0, 10}}},
        {"no turns", kCountingLine, 0, 10, {}, false, {{kCountingLine, 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitTextAtTurnBoundaries(c.text, c.turns, c.allTurns, c.start, c.end), c.expected);
    }
}

// A cut that lands inside a run of closing punctuation and blanks moves past
// all of it, so the next piece starts at its first word.
TEST(SentencePieces, aCutMovesPastClosingPunctuation) {
    // 20 characters in 10 s put the turn at 4.5 s on index 9, right behind the full stop at 8. The
    // closing bracket stands at 9, so the cut moves on to 10; otherwise the second piece would
    // begin with the bracket that ends the first speaker's quote.
    const QString text = u"他说：「我们走吧。」然后我们就走了，很快"_s;
    const QList<TimedText> pieces =
        splitTextAtTurnBoundaries(text, {breakTestTurn(u"S2"_s, 4.5, 10)}, false, 0, 10);
    const QList<TimedText> expected{{u"他说：「我们走吧。」"_s, 0, 4.5}, {u"然后我们就走了，很快"_s, 4.5, 10}};
    EXPECT_EQ(pieces, expected);
}
