/*
 * Follows offsets from timed lines to an edited text. parseTimestampLine() reads one line,
 * rawSegments() finds the lines' texts in the raw text, alignText() or alignCharacters() maps raw
 * offsets to display offsets and back, and projectSegments() uses that map to carry the segments
 * over. projectRanges() needs no map and looks for the segments' words in the display text itself.
 * Offsets count user-perceived characters, not UTF-16 units, and ranges exclude their end. An
 * alignment that goes past its limits gives no maps at all, so several tests stand exactly at a
 * limit and one step beyond it.
 */
#include "text/TextAlignment.h"

#include "core/Redaction.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"
#include "text/TextCharacters.h"

#include <QSet>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace TextAlignment;

namespace TextAlignment {
// These printers have to stand in the namespace of the types they print, because GoogleTest finds
// PrintTo by argument-dependent lookup. In another namespace a failure would not use them.
inline void PrintTo(const CharacterRange& range, std::ostream* os) {
    *os << '[' << range.start << ", " << range.end << ')';
}
inline void PrintTo(const TimestampLine& line, std::ostream* os) {
    *os << line.start << " --> " << line.end << " \"" << line.text.toStdString() << '"';
}
inline void PrintTo(const RawSegment& segment, std::ostream* os) {
    *os << '"' << segment.text.toStdString() << "\" [" << segment.rawRange.start << ", " << segment.rawRange.end
        << ") " << segment.startTime << "-" << segment.endTime;
}
} // namespace TextAlignment

namespace {

using Map = std::vector<std::optional<qsizetype>>;

// -1 stands for an empty entry.
Map mapOf(std::initializer_list<int> entries) {
    Map map;
    for (const int entry : entries)
        map.push_back(entry < 0 ? std::nullopt : std::optional<qsizetype>(entry));
    return map;
}

// Cuts after each UTF-16 unit, which equals a character only for simple texts such as the ASCII
// ones passed here. A joined emoji or a combining accent would be torn apart, so lists with such
// characters are written out by hand.
QStringList charactersOf(const QString& text) {
    QStringList characters;
    for (const QChar c : text)
        characters.append(QString(c));
    return characters;
}

// Eight UTF-16 units that form one character: three emoji of two units each and two joiners.
// Counting units in place of characters shifts each offset behind it by seven.
const QString kFamily = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
// Two code points, but one character, and canonically equal to the single code point U+00E9.
const QString kDecomposedE = u"e\u0301"_s;

} // namespace

TEST(TextAlignment, parseTimestampLineReadsTheBracketAnywhereInTheLine) {
    struct Case {
        const char* name;
        QString line;
        std::optional<TimestampLine> expected;
    };
    // Fields are added up without a range check: 75 minutes and 99.999 seconds give 4500 + 99.999
    // = 4599.999. The end may lie before the start, as in that case. Hours may have more than two
    // digits: 1234 hours and 1.5 seconds are 4,442,401.5 seconds. Fields that are too short or
    // written with other separators make the whole line fail, not just the field.
    const Case cases[] = {
        {"a whole line", u"[00:01:02.345 --> 00:01:05.000] Hello there"_s, TimestampLine {62.345, 65.0, u"Hello there"_s}},
        {"text before the bracket is ignored", u"note [00:00:01.000 --> 00:00:02.500] x"_s,
         TimestampLine {1.0, 2.5, u"x"_s}},
        {"no text", u"[00:01:02.345 --> 00:01:05.000]"_s, TimestampLine {62.345, 65.0, QString()}},
        {"spaces, tabs and no-break spaces are trimmed", u"[00:00:00.000 --> 00:00:01.000] \t\u00a0Hi there \t"_s,
         TimestampLine {0, 1.0, u"Hi there"_s}},
        {"a carriage return stays with the text", u"[00:00:00.000 --> 00:00:01.000] Hello\r"_s,
         TimestampLine {0, 1.0, u"Hello\r"_s}},
        {"minutes and seconds are not range-checked", u"[00:75:99.999 --> 00:00:00.000] x"_s,
         TimestampLine {4599.999, 0, u"x"_s}},
        {"a hundred hours or more", u"[100:00:00.000 --> 1234:00:01.500] long"_s,
         TimestampLine {360'000, 4'442'401.5, u"long"_s}},
        {"digits of another script", u"[\u0660\u0660:\u0660\u0661:\u0660\u0662.\u0663\u0664\u0665 --> 00:01:05.000] x"_s,
         TimestampLine {62.345, 65.0, u"x"_s}},
        {"the first bracket counts", u"[00:00:01.000 --> 00:00:02.000] a [00:00:03.000 --> 00:00:04.000] b"_s,
         TimestampLine {1.0, 2.0, u"a [00:00:03.000 --> 00:00:04.000] b"_s}},
        {"one-digit fields", u"[0:01:02.345 --> 00:01:05.000] a"_s, std::nullopt},
        {"a comma for the full stop", u"[00:01:02,345 --> 00:01:05,000] a"_s, std::nullopt},
        {"two-digit milliseconds", u"[00:01:02.34 --> 00:01:05.000] a"_s, std::nullopt},
        {"no blanks around the arrow", u"[00:00:01.000-->00:00:02.000] a"_s, std::nullopt},
        {"no closing bracket", u"[00:00:01.000 --> 00:00:02.000 a"_s, std::nullopt},
        {"no bracket", u"Hello there"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TimestampLine> parsed = parseTimestampLine(c.line);
        // Has to stop the test on a mismatch, since the lines below read both optionals. Where
        // both are empty there is nothing left to compare.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed)
            continue;
        EXPECT_DOUBLE_EQ(parsed->start, c.expected->start);
        EXPECT_DOUBLE_EQ(parsed->end, c.expected->end);
        EXPECT_EQ(parsed->text, c.expected->text);
    }
}

TEST(TextAlignment, rawSegmentsLocateEachLineAfterThePreviousOne) {
    struct Case {
        const char* name;
        QString raw;
        std::optional<QString> timestamped;
        QList<RawSegment> expected;
    };
    // The search for a line starts where the match before it ended. In "okay so okay" the second
    // line therefore finds offset 8 and not 0. A text that is not found leaves that position
    // alone: in "okay then" the second okay is dropped, and "then" is still found at 5. In the
    // last case the emoji, the accented letter and two blanks come first, four characters, so "hi"
    // starts at 4.
    const Case cases[] = {
        {"no timed text", u"okay"_s, std::nullopt, {}},
        {"an empty timed text", u"okay"_s, QString(), {}},
        {"a repeated text takes the next occurrence", u"okay so okay"_s,
         u"[00:00:00.000 --> 00:00:01.000] okay\n[00:00:01.000 --> 00:00:02.000] okay\n"_s,
         {{u"okay"_s, {0, 4}, 0, 1}, {u"okay"_s, {8, 12}, 1, 2}}},
        {"a text found only before the cursor is dropped", u"okay then"_s,
         u"[00:00:00.000 --> 00:00:01.000] okay\n[00:00:01.000 --> 00:00:02.000] okay\n"
         "[00:00:02.000 --> 00:00:03.000] then"_s,
         {{u"okay"_s, {0, 4}, 0, 1}, {u"then"_s, {5, 9}, 2, 3}}},
        {"lines that do not parse, and empty texts, are skipped", u"Hello there"_s,
         u"garbage\n[00:00:00.000 --> 00:00:01.000]   \n[00:00:01.000 --> 00:00:02.000] there"_s,
         {{u"there"_s, {6, 11}, 1, 2}}},
        {"carriage returns and tabs are trimmed", u"one two"_s,
         u"[00:00:00.000 --> 00:00:01.000] one\r\n[00:00:01.000 --> 00:00:02.000] two\t\r\n"_s,
         {{u"one"_s, {0, 3}, 0, 1}, {u"two"_s, {4, 7}, 1, 2}}},
        {"the search is case-sensitive", u"Okay"_s, u"[00:00:00.000 --> 00:00:01.000] okay"_s, {}},
        {"canonically equivalent texts match", u"caf\u00e9 ok"_s, u"[00:00:00.000 --> 00:00:01.000] cafe\u0301"_s,
         {{u"cafe\u0301"_s, {0, 4}, 0, 1}}},
        {"offsets count characters", kFamily + u" e\u0301 hi"_s,
         u"[00:00:00.000 --> 00:00:01.000] hi"_s, {{u"hi"_s, {4, 6}, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rawSegments(c.raw, c.timestamped), c.expected);
    }
}

// A timed line whose words hold line breaks is searched whole, its breaks
// as the raw text holds them, and found there.
TEST(TextAlignment, rawSegmentsKeepEveryWordOfALineWhateverLineBreaksItHolds) {
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        // The raw text joins the two parts with one blank, which is where the + 1 in the second
        // start comes from.
        const QString raw = c.first + u' ' + c.second;
        const QList<RawSegment> segments = rawSegments(raw, c.timedText);
        // The loop and the checks after it index both segments, so a wrong count has to end the
        // test here.
        ASSERT_EQ(segments.size(), 2);
        const QString parts[] = {c.first, c.second};
        const qsizetype starts[] = {0, userPerceivedCharacterCount(c.first) + 1};
        for (int i = 0; i < 2; ++i) {
            const QString text = trimmedWhitespace(parts[i]).toString();
            EXPECT_EQ(segments[i].text, text);
            // The segment holds the trimmed text, so its range starts after any whitespace trimmed
            // from the front of the part. That whitespace is counted in characters, because a
            // carriage return with its line feed is two units but one character.
            const qsizetype start = starts[i] + userPerceivedCharacterCount(parts[i].first(parts[i].indexOf(text)));
            EXPECT_EQ(segments[i].rawRange, (CharacterRange{start, start + userPerceivedCharacterCount(text)}));
        }
        EXPECT_DOUBLE_EQ(segments[1].startTime, TimedLineBreaks::kFirstEnd);
        EXPECT_DOUBLE_EQ(segments[1].endTime, TimedLineBreaks::kSecondEnd);
    }
}

TEST(TextAlignment, alignTextMapsWhatBothVersionsKeep) {
    struct Case {
        const char* name;
        QString raw;
        QString display;
        Map rawToDisplay;
        Map displayToRaw;
    };
    // An entry is empty where a character has no partner on the other side; a replaced character
    // is empty in both maps. With "aaab" and "aab" any of the three letters could be the removed
    // one, and the maps choose the last, at offset 2. The final case pairs the decomposed letter
    // with its single-code-point form, while the added mark gets no partner.
    const Case cases[] = {
        {"equal texts", u"abc"_s, u"abc"_s, mapOf({0, 1, 2}), mapOf({0, 1, 2})},
        {"an insertion", u"abc"_s, u"abXc"_s, mapOf({0, 1, 3}), mapOf({0, 1, -1, 2})},
        {"a deletion inside repeated characters", u"aaab"_s, u"aab"_s, mapOf({0, 1, -1, 2}), mapOf({0, 1, 3})},
        {"a replacement", u"cat sat"_s, u"cat hat"_s, mapOf({0, 1, 2, 3, -1, 5, 6}), mapOf({0, 1, 2, 3, -1, 5, 6})},
        {"an emptied text", u"ab"_s, QString(), mapOf({-1, -1}), {}},
        {"a text written anew", QString(), u"ab"_s, {}, mapOf({-1, -1})},
        {"a joined emoji and a decomposed letter are one character each", u"x"_s + kFamily + kDecomposedE + u"y"_s,
         u"x"_s + kFamily + u"\u00e9!y"_s, mapOf({0, 1, 2, 4}), mapOf({0, 1, 2, -1, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the fallback, so the maps can come from the plain difference alone.
        const std::optional<OffsetMaps> maps = alignText(c.raw, c.display, false);
        ASSERT_TRUE(maps);
        EXPECT_EQ(maps->rawToDisplay, c.rawToDisplay);
        EXPECT_EQ(maps->displayToRaw, c.displayToRaw);
    }
}

// A middle of 10,000 characters still gets the plain difference; one more
// takes the fallback, which is refused unless allowed.
TEST(TextAlignment, alignTextFallsBackOnlyPastTenThousandCharacters) {
    // 9,998 characters, so the two brackets make exactly 10,000. The brackets differ between the
    // texts, which keeps a common start or end from being taken off and shortening the middle.
    const QString body = QString(4'999, u'a') + QString(4'999, u'b');
    {
        const auto maps = alignText(u"<"_s + body + u">"_s, u"("_s + body + u")"_s, false);
        ASSERT_TRUE(maps);
        EXPECT_EQ(maps->rawToDisplay[1], 1);
        EXPECT_EQ(maps->rawToDisplay[0], std::nullopt);
    }
    // One more character makes the middle 10,001 long.
    const QString longer = body + u'c';
    EXPECT_FALSE(alignText(u"<"_s + longer + u">"_s, u"("_s + longer + u")"_s, false));
    // Allowed: the middles are of equal length, so neither contains the
    // other, and their words have nothing in common.
    EXPECT_FALSE(alignText(u"<"_s + longer + u">"_s, u"("_s + longer + u")"_s, true));
}

TEST(TextAlignment, alignTextFallbackMapsAMiddleContainedInTheOther) {
    // Longer than 10,000 characters, so the plain difference is out of the question and
    // containment has to give the maps.
    const QString kept = QString(12'000, u'k');
    // The display middle (the kept run) lies inside the raw middle.
    const auto shortened = alignText(u"<"_s + u"xy"_s + kept + u"z>"_s, u"<"_s + kept + u">"_s, true);
    ASSERT_TRUE(shortened);
    // The raw text holds the kept run at 3 to 12,002, behind the opening bracket and "xy", and the
    // display text holds it at 1 to 12,000. The extra "xy" and "z" stay unmapped, and the closing
    // brackets, at 12,004 and 12,001, pair up as the common end.
    EXPECT_EQ(shortened->displayToRaw[1], 3);
    EXPECT_EQ(shortened->rawToDisplay[1], std::nullopt);
    EXPECT_EQ(shortened->rawToDisplay[2], std::nullopt);
    EXPECT_EQ(shortened->rawToDisplay[3], 1);
    EXPECT_EQ(shortened->rawToDisplay[12'002], 12'000);
    EXPECT_EQ(shortened->rawToDisplay[12'003], std::nullopt);
    EXPECT_EQ(shortened->rawToDisplay[12'004], 12'001);
    // And the other way round.
    const auto lengthened = alignText(u"<"_s + kept + u">"_s, u"<"_s + u"xy"_s + kept + u"z>"_s, true);
    ASSERT_TRUE(lengthened);
    EXPECT_EQ(lengthened->rawToDisplay[1], 3);
    EXPECT_EQ(lengthened->displayToRaw[2], std::nullopt);
}

namespace {

// 1,200 tokens of nine characters: a middle of 10,800 characters.
QString wordText(int replaced) {
    // The replaced tokens are spread out and include the first and the last,
    // so the middle keeps every token.
    QSet<int> replacedTokens;
    // Accepts 0, when the loop does not run, but not 1, since the step divides by replaced - 1.
    // For 240 tokens the step is about five, so no two rounded positions coincide and the set
    // holds exactly as many tokens as asked for.
    for (int j = 0; j < replaced; ++j)
        replacedTokens.insert(static_cast<int>(std::lround(j * 1'199.0 / (replaced - 1))));
    QString text;
    // A replaced token keeps its length and its number and changes its four letters only. Offsets
    // are therefore the same in both versions, and a mapped character has to map to its own
    // offset.
    for (int i = 0; i < 1'200; ++i)
        text += (replacedTokens.contains(i) ? u"xxxx%1 "_s : u"word%1 "_s).arg(i, 4, 10, QChar(u'0'));
    return text;
}

} // namespace

// The word fallback needs 80 % of the tokens in common: 960 of 1,200.
TEST(TextAlignment, alignTextWordFallbackNeedsEightyPercentOfTheTokens) {
    const QString raw = wordText(0);
    const auto atTheLimit = alignText(raw, wordText(240), true);
    ASSERT_TRUE(atTheLimit);
    // An unchanged token is mapped whole, a changed one keeps its digits.
    EXPECT_EQ(atTheLimit->rawToDisplay[9], 9);
    // Token 0 is a replaced one: its letters at 0 to 3 have no partner, while its digits from 4 on
    // do.
    EXPECT_EQ(atTheLimit->rawToDisplay[0], std::nullopt);
    EXPECT_EQ(atTheLimit->rawToDisplay[4], 4);
    // One more replaced token leaves 959 in common, just under 80 %.
    EXPECT_FALSE(alignText(raw, wordText(241), true));
    // The pair that aligned above is refused when the fallback is not allowed, which shows that
    // the words and not the plain difference aligned it.
    EXPECT_FALSE(alignText(raw, wordText(240), false));
}

TEST(TextAlignment, alignCharactersSlidesAnInsertionOrDeletionOntoABoundary) {
    struct Case {
        const char* name;
        QString raw;
        QString display;
        BoundaryTest boundary;
        Map rawToDisplay;
        Map displayToRaw;
    };
    // Makes a test that accepts a single offset, so a case can say exactly where an edit may come
    // to rest.
    const auto only = [](qsizetype offset) { return BoundaryTest([offset](qsizetype at) { return at == offset; }); };
    // An edit among equal characters can slide left without changing either text, and it does so
    // only to reach a boundary. From "xaaab" to "xaab" the deletion starts at 3; with a boundary
    // at 2 it moves one step. From "xaaab" to "xab" it covers 2 to 4 and moves to 1 to 3, as its
    // end may meet the boundary too. If a differing character stops the slide before a boundary is
    // met, the edit stays where it was and not halfway.
    const Case cases[] = {
        {"a deletion without a boundary test", u"aaab"_s, u"aab"_s, {}, mapOf({0, 1, -1, 2}), mapOf({0, 1, 3})},
        {"a deletion slides to the start", u"aaab"_s, u"aab"_s, only(0), mapOf({-1, 0, 1, 2}), mapOf({1, 2, 3})},
        {"a deletion whose start reaches the boundary", u"xaaab"_s, u"xaab"_s, only(2), mapOf({0, 1, -1, 2, 3}),
         mapOf({0, 1, 3, 4})},
        {"a deletion whose end reaches the boundary", u"xaaab"_s, u"xab"_s, only(3), mapOf({0, -1, -1, 1, 2}),
         mapOf({0, 3, 4})},
        {"a deletion that reaches no boundary stays", u"xaaab"_s, u"xaab"_s, only(0), mapOf({0, 1, 2, -1, 3}),
         mapOf({0, 1, 2, 4})},
        {"an insertion slides over repeated characters", u"xaay"_s, u"xaaay"_s, only(1), mapOf({0, 2, 3, 4}),
         mapOf({0, -1, 1, 2, 3})},
        {"an insertion already on a boundary stays", u"xaay"_s, u"xaaay"_s, only(3), mapOf({0, 1, 2, 4}),
         mapOf({0, 1, 2, -1, 3})},
        {"an insertion stops where the characters differ", u"xbay"_s, u"xbaay"_s, only(1), mapOf({0, 1, 2, 4}),
         mapOf({0, 1, 2, -1, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto maps = alignCharacters(charactersOf(c.raw), charactersOf(c.display), c.boundary);
        ASSERT_TRUE(maps);
        EXPECT_EQ(maps->rawToDisplay, c.rawToDisplay);
        EXPECT_EQ(maps->displayToRaw, c.displayToRaw);
    }
}

TEST(TextAlignment, alignCharactersTakesEachCharacterAsGiven) {
    // The characters arrive ready cut, one list entry each, so the emoji is a single removal. The
    // two spellings of the accented letter still pair up, at raw 2 and display 1.
    const QStringList raw {u"x"_s, kFamily, kDecomposedE};
    const QStringList display {u"x"_s, u"\u00e9"_s};
    const auto maps = alignCharacters(raw, display);
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->rawToDisplay, mapOf({0, -1, 1}));
    EXPECT_EQ(maps->displayToRaw, mapOf({0, 2}));
}

// Middles of up to 10,000 characters are aligned within 4,000 edits; two
// runs with nothing in common need one edit per character.
TEST(TextAlignment, alignCharactersRefusesMoreThanFourThousandEdits) {
    // Replacing 2,000 letters costs 2,000 removals and 2,000 insertions, exactly the 4,000
    // allowed. The shared brackets cost nothing. One letter more makes 4,001 and gives no maps.
    const QStringList within = charactersOf(u"<"_s + QString(2'000, u'a') + u">"_s);
    const QStringList replaced = charactersOf(u"<"_s + QString(2'000, u'b') + u">"_s);
    const auto maps = alignCharacters(within, replaced);
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->rawToDisplay.front(), 0);
    EXPECT_EQ(maps->rawToDisplay.back(), 2'001);
    EXPECT_EQ(maps->rawToDisplay[1], std::nullopt);
    const QStringList beyond = charactersOf(u"<"_s + QString(2'001, u'a') + u">"_s);
    EXPECT_FALSE(alignCharacters(beyond, replaced));
}

// Past 10,000 characters the words decide, within the same edit budget.
TEST(TextAlignment, alignCharactersAlignsLongMiddlesByWords) {
    const QStringList raw = charactersOf(wordText(0));
    EXPECT_TRUE(alignCharacters(raw, charactersOf(wordText(240))));
    // The edit budget is not what fails here: 241 tokens with four letters changed cost 1,928
    // edits. The refusal comes from the share of common words, as in alignText().
    EXPECT_FALSE(alignCharacters(raw, charactersOf(wordText(241))));
}

TEST(TextAlignment, identityAndComposedAlignments) {
    EXPECT_EQ(identityAlignment(0), OffsetMaps {});
    EXPECT_EQ(identityAlignment(3), (OffsetMaps {mapOf({0, 1, 2}), mapOf({0, 1, 2})}));

    // A = "abc", B = "abXc", C = "bXYc".
    const OffsetMaps first {mapOf({0, 1, 3}), mapOf({0, 1, -1, 2})};
    const OffsetMaps second {mapOf({-1, 0, 1, 3}), mapOf({1, 2, -1, 3})};
    // Traced for the raw side: a is at 0 in B and gone in C, so its entry is empty; b goes from 1
    // to 0; c goes from 3 to 3. In the other direction X exists in B but not in A, and Y not even
    // in B, so both entries are empty.
    EXPECT_EQ(composeAlignments(first, second), (OffsetMaps {mapOf({-1, 0, 3}), mapOf({1, -1, -1, 2})}));
    // An identity in front changes nothing, so an unedited step can be composed like any other.
    EXPECT_EQ(composeAlignments(identityAlignment(3), first), first);
    // Maps of texts whose lengths disagree never reach outside.
    const OffsetMaps shortSecond {mapOf({0}), mapOf({0})};
    // The second map covers offset 0 alone. The first one points to 1 and 3 as well, which lie
    // past its end and become empty entries.
    EXPECT_EQ(composeAlignments(first, shortSecond), (OffsetMaps {mapOf({0, -1, -1}), mapOf({0})}));
}

TEST(TextAlignment, projectSegmentsCarriesEachSegmentOverWithItsTimes) {
    // raw "one two three" edited to "one, my two!": "three" is gone.
    const QString raw = u"one two three"_s;
    const QString display = u"one, my two!"_s;
    const auto maps = alignText(raw, display, true);
    ASSERT_TRUE(maps);
    // The last two are malformed on purpose: raw holds 13 characters, so a range up to 14 leaves
    // the map, and 3 to 3 is empty.
    const QList<RawSegment> segments {
        {u"one two"_s, {0, 7}, 0.0, 1.5}, {u"three"_s, {8, 13}, 1.5, 2.0}, {u"x"_s, {12, 14}, 2.0, 3.0},
        {u"y"_s, {3, 3}, 3.0, 4.0}};
    const QList<ProjectedSegment> projected = projectSegments(segments, raw, maps->rawToDisplay, display);
    // One result for each segment, in the same order and with its times, even where the text is
    // gone, so callers can match the two lists by index. The first range runs from the first kept
    // character to just past the last one, the o of "two" at 10, and so leaves out the exclamation
    // mark.
    const QList<ProjectedSegment> expected {
        // Text typed inside the line falls inside its range.
        {CharacterRange {0, 11}, 0.0, 1.5},
        {std::nullopt, 1.5, 2.0},
        // A range past the end of the map, and an empty one, have no display range.
        {std::nullopt, 2.0, 3.0},
        {std::nullopt, 3.0, 4.0}};
    EXPECT_EQ(projected, expected);
}

TEST(TextAlignment, projectSegmentsReachesTheEndOfTheDisplayText) {
    const QString raw = u"ab"_s + kFamily;
    const QString display = u"b"_s + kFamily;
    const auto maps = alignText(raw, display, false);
    ASSERT_TRUE(maps);
    const QList<ProjectedSegment> projected =
        projectSegments({{raw, {0, 3}, 0.5, 1.0}}, raw, maps->rawToDisplay, display);
    // The removed a has no place in the display text, so the range begins at the first character
    // that has one. Its end, 2, is the length in characters; in UTF-16 units the text is nine
    // long.
    EXPECT_EQ(projected, (QList<ProjectedSegment> {{CharacterRange {0, 2}, 0.5, 1.0}}));
}

TEST(TextAlignment, projectRangesIgnoresCaseSpacingAndPunctuation) {
    struct Case {
        const char* name;
        QStringList segments;
        QString display;
        QList<std::optional<CharacterRange>> expected;
    };
    // Punctuation that follows a word belongs to the range of that word, so "HELLO, World!" gives
    // 0 to 13, and the two blanks push the next range to 15. In "a!!b" both marks go to the first
    // segment and b starts at 3, so ranges never overlap. A segment that is not found leaves its
    // entry empty and does not stop the search: "three" is still found at 8.
    const Case cases[] = {
        {"case and punctuation", {u"Hello world"_s, u"how are you"_s}, u"HELLO, World!  How are you?"_s,
         {CharacterRange {0, 13}, CharacterRange {15, 27}}},
        {"extra text at the start", {u"Hello world"_s, u"how are you"_s}, u"Title. Hello world how are you"_s,
         {CharacterRange {7, 18}, CharacterRange {19, 30}}},
        {"only punctuation gets no range", {u"..."_s, u"Hello"_s}, u"Hello"_s,
         {std::nullopt, CharacterRange {0, 5}}},
        {"quotes and brackets cling to the words", {u"note"_s, u"this"_s}, u"(note) \u201cthis\u201d"_s,
         {CharacterRange {0, 6}, CharacterRange {7, 13}}},
        {"the middle search finds a segment after inserted text",
         {u"one"_s, u"two"_s, u"three"_s, u"four"_s}, u"one XX two three YY four"_s,
         {CharacterRange {0, 3}, CharacterRange {7, 10}, CharacterRange {11, 16}, CharacterRange {20, 24}}},
        {"a segment that is not there gets no range", {u"one"_s, u"missing"_s, u"three"_s}, u"one two three"_s,
         {CharacterRange {0, 3}, std::nullopt, CharacterRange {8, 13}}},
        {"a range never reaches back into the previous segment", {u"a"_s, u"b"_s}, u"a!!b"_s,
         {CharacterRange {0, 3}, CharacterRange {3, 4}}},
        {"characters of two code points are one", {u"caf\u00e9"_s, u"ok"_s}, u"CAFE\u0301 "_s + kFamily + u" ok"_s,
         {CharacterRange {0, 4}, CharacterRange {7, 9}}},
        {"no segments", {}, u"text"_s, {}},
        {"an empty display", {u"a"_s}, QString(), {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(projectRanges(c.segments, c.display), c.expected);
    }
}

TEST(TextAlignment, foldCaseKeepsOneCharacter) {
    struct Case {
        QString character;
        QString expected;
    };
    // Folding has to give one character for one character, or offsets in the folded text would no
    // longer fit the original. The capital sharp s therefore becomes the small one and not "ss",
    // and the small one stays as it is.
    const Case cases[] = {
        {u"A"_s, u"a"_s},
        {u"a"_s, u"a"_s},
        {u"\u1e9e"_s, u"\u00df"_s},
        {u"\u00df"_s, u"\u00df"_s},
        {u"\u03a3"_s, u"\u03c3"_s},
        // Its lower case is an i with a combining dot: still one character.
        {u"\u0130"_s, u"i\u0307"_s},
        {u"E\u0301"_s, u"e\u0301"_s},
        {u"I"_s, u"i"_s},
        {kFamily, kFamily},
        {u"1"_s, u"1"_s},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(foldCase(c.character), c.expected);
    }
}

// The ASCII shortcut of the letter-or-number test gives ICU's answer.
TEST(TextAlignment, asciiLettersAndDigitsAreTheOnlyAsciiLettersOrNumbers) {
    // Covers ASCII from 1 to 127, where a UTF-16 unit is also the code point that ICU expects.
    for (char16_t unit = 1; unit < 0x80; ++unit) {
        SCOPED_TRACE(int(unit));
        // ICU's answer is yes for an alphabetic character or for one with a numeric type, so the
        // digits count through the second half.
        const bool icu = u_hasBinaryProperty(unit, UCHAR_ALPHABETIC) ||
                         u_getIntPropertyValue(unit, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        // The view points at the loop variable itself, so it is good for this call only.
        EXPECT_EQ(TextAlignment::isLetterOrNumber(QStringView(&unit, 1)), icu);
    }
}
