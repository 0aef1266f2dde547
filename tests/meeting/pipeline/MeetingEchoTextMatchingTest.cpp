/*
 * Checks the text half of echo suppression through static calls: splitting text into tokens with
 * sentence numbers and UTF-16 ranges, grouping tokens into units, aligning a unit's token ids with
 * a longer haystack, and judging the result. Most tests walk a table of cases under SCOPED_TRACE,
 * so a failure names its row. Tokenizer output feeds the unit tests directly, while the alignment
 * and precheck tests use ids made from letters and need no tokenizer. The judging rules are tested
 * twice, on alignments that align() returns and on hand-built ones that isolate one limit at a
 * time.
 */
#include "meeting/pipeline/MeetingEchoSuppression.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace echo_text_matching_test {

using Echo = MeetingEchoSuppression;

// The part of a token that the tokenizer table compares. It leaves out the range, which has its
// own test, so a row needs only the value, the sentence number counted from 0 and, for characters
// such as Chinese ones, the unspaced flag.
struct TokenFacts {
    QString value;
    qint64 sentence = 0;
    bool unspaced = false;
    bool operator==(const TokenFacts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TokenFacts. A Chinese token of the first sentence prints as its character followed by "@0u".
void PrintTo(const TokenFacts& facts, std::ostream* os) {
    *os << facts.value.toStdString() << "@" << facts.sentence << (facts.unspaced ? "u" : "");
}

QList<TokenFacts> factsOf(const QList<Echo::Token>& tokens) {
    QList<TokenFacts> facts;
    for (const Echo::Token& token : tokens)
        facts.append({token.value, token.sentence, token.isUnspacedScript});
    return facts;
}

// A list of distinct ids from letters, so alignments read like the cases
// they stand for: "abc" is [a, b, c].
Echo::TokenIDs ids(const char* letters) {
    Echo::TokenIDs list;
    // The loop stops at the terminating null, so an empty string gives an empty list. Each char
    // becomes one id, so letters must be ASCII, and a repeated letter repeats its id, which the
    // "aab" precheck relies on.
    for (const char* c = letters; *c; ++c)
        list.append(Echo::TokenID(*c));
    return list;
}

// Sentence numbers rise only between tokens. In the line-break case the CJK full stop moves the
// count to 1, "\r\n" moves it once to 2 and "\n" to 3, while "! ? Hi" still starts at 0.
TEST(MeetingEchoTextMatching, tokenizesAcrossScriptsPunctuationAndSentences) {
    struct Case {
        const char* name;
        QString text;
        QList<TokenFacts> expected;
    };
    const Case cases[] = {
        {"empty", u""_s, {}},
        {"punctuation, spaces and emoji only", u" ... !? 🎉 — "_s, {}},
        {"a full stop before a space ends the sentence", u"Hello. World"_s, {{u"hello"_s, 0}, {u"world"_s, 1}}},
        {"a full stop before a digit does not", u"3.5 kg"_s, {{u"3"_s, 0}, {u"5"_s, 0}, {u"kg"_s, 0}}},
        {"an ellipsis run into a word does not", u"Wait...what"_s, {{u"wait"_s, 0}, {u"what"_s, 0}}},
        {"Chinese characters are tokens of their own", u"今天很好"_s,
         {{u"今"_s, 0, true}, {u"天"_s, 0, true}, {u"很"_s, 0, true}, {u"好"_s, 0, true}}},
        {"mixed scripts", u"我用iPhone"_s, {{u"我"_s, 0, true}, {u"用"_s, 0, true}, {u"iphone"_s, 0}}},
        {"an apostrophe before a space ends the word", u"students' work"_s, {{u"students"_s, 0}, {u"work"_s, 0}}},
        {"apostrophes inside a word are dropped", u"rock'n'roll"_s, {{u"rocknroll"_s, 0}}},
        {"the typographic apostrophe too", u"don\u2019t"_s, {{u"dont"_s, 0}}},
        {"accents and width fold away", u"Élan ＡＢ café"_s, {{u"elan"_s, 0}, {u"ab"_s, 0}, {u"cafe"_s, 0}}},
        {"a CJK full stop and a line break end sentences", u"好。好\r\nok\nyes"_s,
         {{u"好"_s, 0, true}, {u"好"_s, 1, true}, {u"ok"_s, 2}, {u"yes"_s, 3}}},
        {"a full stop before a closing quote ends the sentence", u"\"Go.\" Now"_s, {{u"go"_s, 0}, {u"now"_s, 1}}},
        {"leading boundaries never start at sentence 1", u"! ? Hi"_s, {{u"hi"_s, 0}}},
        {"a final full stop is a boundary but no token follows", u"Done."_s, {{u"done"_s, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factsOf(Echo::tokenize(c.text)), c.expected);
    }
}

TEST(MeetingEchoTextMatching, tokenRangesAreUtf16IndicesOfWholeCharacters) {
    // "é" written as e + combining acute is one character of two code units.
    const QString text = u"Cafe\u0301 don't 好"_s;
    const QList<Echo::Token> tokens = Echo::tokenize(text);
    // Must be an ASSERT, because the lines below index three tokens.
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[0].value, u"cafe"_s);
    // Ranges are half-open. The value has four letters but the range covers five code units, since
    // the combining accent at index 4 belongs to the "e"; a range can't be worked out from the
    // length of the value.
    EXPECT_EQ(tokens[0].range, (Echo::Range{0, 5}));
    // The range keeps the apostrophe at index 9 that the value "dont" drops.
    EXPECT_EQ(tokens[1].range, (Echo::Range{6, 11}));
    EXPECT_EQ(text.mid(tokens[2].range.start, tokens[2].range.end - tokens[2].range.start), u"好"_s);
}

TEST(MeetingEchoTextMatching, sentenceBoundariesDependOnTheNextCharacter) {
    struct Case {
        QString character;
        QString next;
        bool expected;
    };
    // An empty next character stands for the end of the text. Only the ASCII and fullwidth full
    // stops have rows that go both ways; the question mark, CJK full stop, semicolon, ellipsis and
    // line break end a sentence even before a letter. "\r\n" is passed as one character of two
    // code units.
    const Case cases[] = {
        {u"."_s, u""_s, true},       {u"."_s, u" "_s, true},      {u"."_s, u"\""_s, true},
        {u"."_s, u")"_s, true},      {u"."_s, u"\u201D"_s, true}, {u"."_s, u"5"_s, false},
        {u"."_s, u"."_s, false},     {u"\uFF0E"_s, u""_s, true},  {u"\uFF0E"_s, u"a"_s, false},
        {u"?"_s, u"a"_s, true},      {u"\u3002"_s, u"a"_s, true}, {u";"_s, u"a"_s, true},
        {u"\u2026"_s, u"a"_s, true}, {u"\r\n"_s, u"a"_s, true},   {u","_s, u" "_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString() + "|" + c.next.toStdString());
        EXPECT_EQ(Echo::isSentenceBoundary(c.character, c.next), c.expected);
    }
    EXPECT_EQ(Echo::alphanumericScalars(u"a-1 é ✓ ٣"_s), u"a1é٣"_s);
}

TEST(MeetingEchoTextMatching, unitsStayWithinSentencesAndTileTheText) {
    struct Case {
        const char* name;
        qsizetype tokens;
        QList<qsizetype> sizes;
    };
    // The sizes follow from a limit of 40 tokens: 100 tokens need 3 units, 100 / 3 rounded up is
    // 34, and the last unit takes the remaining 32.
    const Case cases[] = {
        {"40 stay whole", 40, {40}},      {"41 give 21 + 20", 41, {21, 20}},
        {"45 give 23 + 22", 45, {23, 22}}, {"81 give three of 27", 81, {27, 27, 27}},
        {"100 give 34 + 34 + 32", 100, {34, 34, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dash holds no token, and neither does the "!" added after the loop, so the span
        // checks can tell whether text outside the tokens is still covered. No sentence ends
        // between the words, so the splits come from size alone.
        QString text = u"— "_s;
        for (qsizetype i = 0; i < c.tokens; ++i)
            text += u"w"_s + QString::number(i) + u" "_s;
        text += u"!"_s;
        const QList<Echo::Token> tokens = Echo::tokenize(text);
        ASSERT_EQ(tokens.size(), c.tokens);
        const QList<Echo::UnitSpan> spans = Echo::unitSpans(text, tokens);
        // Guards the indexing of c.sizes in the loop and the front() and back() calls after it.
        ASSERT_EQ(spans.size(), c.sizes.size());
        qsizetype expectedStart = 0;
        for (qsizetype u = 0; u < spans.size(); ++u) {
            EXPECT_EQ(spans[u].tokenRange.end - spans[u].tokenRange.start, c.sizes[u]);
            EXPECT_EQ(spans[u].span.start, expectedStart) << "spans tile the text";
            expectedStart = spans[u].span.end;
        }
        EXPECT_EQ(spans.front().span.start, 0) << "the first unit owns the leading punctuation";
        EXPECT_EQ(spans.back().span.end, text.size()) << "the last unit runs to the end";
    }

    const QString mixed = u"Yes, I agree. 今天很好"_s;
    const QList<Echo::UnitSpan> spans = Echo::unitSpans(mixed, Echo::tokenize(mixed));
    ASSERT_EQ(spans.size(), 2);
    EXPECT_DOUBLE_EQ(spans[0].effectiveWords, 3.0);
    // Four unspaced characters weigh 2.0, half a word each, against 1.0 for each of the three
    // spaced words above.
    EXPECT_DOUBLE_EQ(spans[1].effectiveWords, 2.0);
    // mid() takes a length, which equals span.end only because the first span starts at 0. The
    // space after the full stop belongs to the first unit.
    EXPECT_EQ(mixed.mid(spans[0].span.start, spans[0].span.end), u"Yes, I agree. "_s);
    EXPECT_TRUE(Echo::unitSpans(u""_s, {}).isEmpty());
}

TEST(MeetingEchoTextMatching, alignsTheWholeUnitAgainstAnyStretchOfTheHaystack) {
    struct Case {
        const char* name;
        const char* unit;
        const char* haystack;
        QList<bool> matched;
        qint64 remoteSkips;
        std::optional<qsizetype> remoteStart;
        bool strong;
        bool exact;
        bool lenient;
    };
    // In "axbc" the unit's "a" is paired with "x" rather than matched with a skip, so its flag is
    // false and remoteStart is 2, the index of the first matched token, not of the substituted
    // one. In "axb" the alignment ends at "x" instead of skipping on to "b". Strong and lenient
    // are independent: two skips in eight tokens pass the first and fail the second, and "ab" in
    // "axb" does the reverse.
    const Case cases[] = {
        {"inside", "abc", "xabcy", {true, true, true}, 0, 1, true, true, true},
        {"substitution beats a skip on a tie", "abc", "axbc", {false, true, true}, 0, 2, false, false, true},
        {"one inserted remote token", "abcd", "abxcd", {true, true, true, true}, 1, 0, true, false, true},
        {"two inserted into eight", "abcdefgh", "abxcdeyfgh", QList<bool>(8, true), 2, 0, true, false, false},
        {"the earliest best end", "ab", "axb", {true, false}, 0, 0, false, false, true},
        {"two of ten differ", "abcdefghij", "abcdXYghij",
         {true, true, true, true, false, false, true, true, true, true}, 0, 0, true, false, false},
        {"three of ten differ", "abcdefghij", "abcdXYZhij",
         {true, true, true, true, false, false, false, true, true, true}, 0, 0, false, false, false},
        {"nothing in common", "ab", "xy", {false, false}, 0, std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Echo::Alignment> alignment = Echo::align(ids(c.unit), ids(c.haystack));
        // The checks below dereference the optional, so a missing alignment has to end the test
        // here.
        ASSERT_TRUE(alignment.has_value());
        EXPECT_EQ(alignment->matched, c.matched);
        EXPECT_EQ(alignment->remoteSkips, c.remoteSkips);
        EXPECT_EQ(alignment->remoteStart, c.remoteStart);
        EXPECT_EQ(Echo::isStrongMatch(*alignment), c.strong);
        EXPECT_EQ(Echo::isWeakMatch(*alignment, Echo::Tier::exact), c.exact);
        EXPECT_EQ(Echo::isWeakMatch(*alignment, Echo::Tier::lenient), c.lenient);
    }
    EXPECT_FALSE(Echo::align({}, ids("abc")).has_value());
    EXPECT_FALSE(Echo::align(ids("abc"), {}).has_value());
}

TEST(MeetingEchoTextMatching, judgesFlagsByRatioEdgesGapsAndSkips) {
    const auto alignment = [](QList<bool> matched, qint64 skips) {
        return Echo::Alignment{std::move(matched), skips, 0};
    };
    const QList<bool> ten(10, true);
    EXPECT_FALSE(Echo::isStrongMatch(alignment({}, 0))) << "no flags";
    // Eight of ten matched is enough elsewhere in these tests, so the two unmatched flags at the
    // start are what fails this.
    EXPECT_FALSE(Echo::isStrongMatch(alignment({false, false, true, true, true, true, true, true, true, true}, 0)))
        << "the first match must be at index 0 or 1";
    EXPECT_TRUE(Echo::isStrongMatch(alignment({false, true, true, true, true, true, true, true, true, true}, 0)));
    EXPECT_FALSE(Echo::isStrongMatch(alignment({true, true, true, true, true, true, true, true, false, false}, 0)))
        << "two unmatched at the end";
    EXPECT_TRUE(Echo::isStrongMatch(alignment(ten, 2)));
    EXPECT_FALSE(Echo::isStrongMatch(alignment(ten, 3))) << "limit 10 / 4 = 2";
    // The skip limit is the token count, taken as at least 8, divided by 4 in whole numbers: 10
    // gives 2, 12 gives 3, and two tokens still get 2.
    EXPECT_TRUE(Echo::isStrongMatch(alignment(QList<bool>(12, true), 3))) << "limit 12 / 4 = 3";
    EXPECT_TRUE(Echo::isStrongMatch(alignment({true, true}, 2))) << "short units are allowed 8 / 4";

    EXPECT_EQ(Echo::longestInteriorGap({}), 0);
    EXPECT_EQ(Echo::longestInteriorGap({false, false}), 0);
    // Only unmatched runs between two matches count, so the single one in front and the three at
    // the end are ignored.
    EXPECT_EQ(Echo::longestInteriorGap({false, true, false, false, true, false, false, false}), 2);

    EXPECT_FALSE(Echo::isWeakMatch(alignment({false}, 0), Echo::Tier::lenient)) << "one token that did not match";
    EXPECT_TRUE(Echo::isWeakMatch(alignment({true}, 0), Echo::Tier::exact));
    EXPECT_FALSE(Echo::isWeakMatch(alignment({true, true}, 1), Echo::Tier::exact)) << "not contiguous";
    // No gap is longer than one and nothing is skipped, yet two unmatched tokens of five are too
    // many.
    EXPECT_FALSE(Echo::isWeakMatch(alignment({true, false, true, false, true}, 0), Echo::Tier::lenient));
}

// A unit of n tokens needs the smaller of 0.8 n and n - 1 found: 1 of 2, 2 of 3, 8 of 10. Order
// plays no part, and each repeat in the unit counts, so "aab" finds two in a lone "a".
TEST(MeetingEchoTextMatching, precheckCountsUnitTokensFoundAnywhere) {
    EXPECT_FALSE(Echo::passesPrecheck({}, ids("a")));
    // An empty haystack is refused before that rule applies, since a single token would otherwise
    // pass with none found.
    EXPECT_FALSE(Echo::passesPrecheck(ids("a"), {}));
    EXPECT_TRUE(Echo::passesPrecheck(ids("a"), ids("xa"))) << "a single token that occurs";
    EXPECT_TRUE(Echo::passesPrecheck(ids("a"), ids("x"))) << "one token needs min(0.8, 0) found";
    EXPECT_TRUE(Echo::passesPrecheck(ids("ab"), ids("bx"))) << "two tokens need one";
    EXPECT_FALSE(Echo::passesPrecheck(ids("abc"), ids("axy"))) << "three tokens need two";
    EXPECT_TRUE(Echo::passesPrecheck(ids("aab"), ids("a"))) << "repeats count";
    EXPECT_TRUE(Echo::passesPrecheck(ids("abcdefghij"), ids("jihgfedcXY"))) << "8 of 10, any order";
    EXPECT_FALSE(Echo::passesPrecheck(ids("abcdefghij"), ids("jihgfedXYZ"))) << "7 of 10";
}

} // namespace echo_text_matching_test
