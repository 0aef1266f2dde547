/*
 * Runs tables of searches through CharacterSearch and checks that positions and lengths are
 * counted in user-perceived characters, not UTF-16 code units. Each case builds a searcher from a
 * text and a case rule, then asks it for one needle from one start position. The answer is a
 * half-open character range, or nothing when there is no match or the input cannot have one. A
 * second test checks the character count that those ranges rest on.
 */
#include "text/CharacterSearch.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

TEST(CharacterSearch, findsTheFirstMatchAtOrAfterThePositionInCharacters) {
    using Rule = CharacterSearch::CaseRule;
    struct Case {
        const char* name;
        QString text;
        QString needle;
        qsizetype from;
        Rule rule;
        // The end is exclusive: "world" in "Hello world" is {6, 11}, five characters from index 6.
        std::optional<CharacterRange> expected;
    };
    const Case cases[] = {
        {"plain", u"Hello world, world"_s, u"world"_s, 0, Rule::exact, CharacterRange{6, 11}},
        {"skips a match before the position", u"Hello world, world"_s, u"world"_s, 7, Rule::exact,
         CharacterRange{13, 18}},
        {"a match may start at the position", u"Hello world"_s, u"world"_s, 6, Rule::exact, CharacterRange{6, 11}},
        {"none after the position", u"Hello world"_s, u"world"_s, 7, Rule::exact, std::nullopt},
        {"case counts when exact", u"Hello World"_s, u"world"_s, 0, Rule::exact, std::nullopt},
        {"case ignored", u"Hello World"_s, u"WORLD"_s, 0, Rule::ignoringCase, CharacterRange{6, 11}},
        {"case ignored beyond ASCII", u"Großer ÄRGER"_s, u"ärger"_s, 0, Rule::ignoringCase, CharacterRange{7, 12}},
        {"canonically equivalent forms match", u"Un cafe\u0301 noir"_s, u"café"_s, 0, Rule::exact,
         CharacterRange{3, 7}},
        {"a base letter does not match inside an accented character", u"e\u0301 e"_s, u"e"_s, 0, Rule::exact,
         CharacterRange{2, 3}},
        {"an emoji with its skin tone is one character", u"👍🏽 ok 👍"_s, u"ok"_s, 0, Rule::exact,
         CharacterRange{2, 4}},
        {"an emoji without its skin tone is another character", u"👍🏽 👍"_s, u"👍"_s, 0, Rule::exact,
         CharacterRange{2, 3}},
        {"a partial match does not hide an overlapping one", u"aaaab"_s, u"aaab"_s, 0, Rule::exact,
         CharacterRange{1, 5}},
        {"a repeated prefix is followed again", u"abaabab"_s, u"abab"_s, 0, Rule::exact, CharacterRange{3, 7}},
        {"needle longer than the text", u"ab"_s, u"abc"_s, 0, Rule::exact, std::nullopt},
        {"empty needle finds nothing", u"abc"_s, QString(), 0, Rule::exact, std::nullopt},
        {"position at the end finds nothing", u"abc"_s, u"c"_s, 3, Rule::exact, std::nullopt},
        {"position past the end finds nothing", u"abc"_s, u"c"_s, 9, Rule::exact, std::nullopt},
        {"negative position finds nothing", u"abc"_s, u"a"_s, -1, Rule::exact, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CharacterSearch(c.text, c.rule).find(c.needle, c.from), c.expected);
    }
}

TEST(CharacterSearch, countsUserPerceivedCharacters) {
    // The accented e, the emoji with its skin tone, the CRLF pair and the x count as one each,
    // which makes 4.
    EXPECT_EQ(CharacterSearch(u"e\u0301👍🏽\r\nx"_s, CharacterSearch::CaseRule::exact).characterCount(), 4);
    EXPECT_EQ(CharacterSearch(QString(), CharacterSearch::CaseRule::ignoringCase).characterCount(), 0);
}
