/*
 * Checks the TextUtils functions that classify and clean short pieces of text: script detection,
 * punctuation classes, trimming, non-speech markers and repetition removal. Each test is a table
 * of inputs with expected results, run through one loop. The checks do not stop at a failure, and
 * the trace names the row, so one run shows every row that fails. Many rows sit right at a limit
 * or use characters made of several code units, and changing their lengths would lose what they
 * test.
 */
#include "text/TextUtils.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joins the given number of copies with nothing between them; a count of zero or less gives an
// empty string. The piece may be longer than one character, as with a letter and its combining
// accent.
QString repeatedPiece(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// The share is taken over characters that are not whitespace; exactly 5 %
// is not Chinese.
TEST(TextUtils, detectsChineseAboveFivePercentOfHanCharacters) {
    struct Case {
        QString text;
        bool chinese;
    };
    // One Han character among 21 is 4.8 %, among 20 exactly 5 % and among 19 about 5.3 %, so only
    // the last passes. In the fourth row counting the whitespace would push the share below 2 %.
    // Text with nothing to count is not Chinese.
    const Case cases[] = {
        {u"中"_s + repeatedPiece(u"a"_s, 20), false},
        {u"中"_s + repeatedPiece(u"a"_s, 19), false},
        {u"中"_s + repeatedPiece(u"a"_s, 18), true},
        {u"中 "_s + repeatedPiece(u"a \n"_s, 18), true},
        // A supplementary-plane ideograph is one match, not two.
        {u"\U00020000"_s + repeatedPiece(u"b"_s, 18), true},
        // Accented letters in two code points count once each.
        {u"中"_s + repeatedPiece(u"e\u0301"_s, 19), false},
        {u""_s, false},
        {u" \n\t "_s, false},
        {u"你好世界"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextUtils::isChinese(c.text), c.chinese);
    }
}

TEST(TextUtils, detectsJapaneseByTheShareOfKana) {
    struct Case {
        QString text;
        bool japanese;
    };
    // One kana in ten characters is enough, one in eleven (9.1 %) is not. The long-vowel marks and
    // the middle dot do not count as kana, but half-width letters do.
    const Case cases[] = {
        {u"ひらがな"_s, true},
        {u"あ"_s + repeatedPiece(u"漢"_s, 9), true},
        {u"あ"_s + repeatedPiece(u"漢"_s, 10), false},
        {u"ー"_s, false},
        {u"・ーｰ漢"_s, false},
        {u"ｱ"_s, true},
        {u""_s, false},
        {u"hello"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextUtils::isJapanese(c.text), c.japanese);
    }
}

TEST(TextUtils, classifiesPunctuationAsWholeCharacters) {
    // The character is a string because one visible character can take several code units. Width
    // is judged apart from the other two classes: "【" is both opening and full-width, while the
    // full-width tilde is neither opening nor closing.
    struct Case {
        QString character;
        bool closing;
        bool opening;
        // True for punctuation only; the full-width digit zero, U+FF10, does not qualify.
        bool fullWidth;
    };
    const Case cases[] = {
        {u"，"_s, true, false, true},   {u"."_s, true, false, false},  {u"』"_s, true, false, true},
        {u"("_s, false, true, false},   {u"【"_s, false, true, true},  {u"a"_s, false, false, false},
        // U+037E is canonically ";".
        {u"\u037E"_s, true, false, false},
        // A mark on the full stop makes another character.
        {u".\u0301"_s, false, false, false},
        {u"\uFF5E"_s, false, false, true}, {u"\uFF10"_s, false, false, false}, {u""_s, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(TextUtils::isClosingPunctuation(c.character), c.closing);
        EXPECT_EQ(TextUtils::isOpeningBracket(c.character), c.opening);
        EXPECT_EQ(TextUtils::isFullWidthPunctuation(c.character), c.fullWidth);
    }
}

TEST(TextUtils, stripsOnlyLeadingFullStopsAndSpaces) {
    struct Case {
        QString text;
        QString stripped;
    };
    const Case cases[] = {
        {u". . .Hello"_s, u"Hello"_s}, {u"…Hello"_s, u"…Hello"_s}, {u"\tHello"_s, u"\tHello"_s},
        {u"..."_s, u""_s},            {u""_s, u""_s},            {u" .\u0301x"_s, u".\u0301x"_s},
        {u"a. b"_s, u"a. b"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextUtils::stripLeadingDotsAndSpaces(c.text), c.stripped);
    }
}

TEST(TextUtils, takesTheLastWordAfterTheLastWhitespace) {
    struct Case {
        QString text;
        QString word;
    };
    // Trailing whitespace leaves an empty word, not the word before it, and text without
    // whitespace comes back whole. The ideographic space U+3000 separates words too.
    const Case cases[] = {
        {u"hello world."_s, u"world."_s}, {u"word"_s, u"word"_s}, {u"ends in space "_s, u""_s},
        {u"line\nbreak"_s, u"break"_s},   {u""_s, u""_s},         {u"a\u3000\U0001F600"_s, u"\U0001F600"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextUtils::lastWord(c.text), c.word);
    }
}

TEST(TextUtils, recognisesTextsOfNonSpeechMarkersOnly) {
    struct Case {
        QString text;
        bool onlyMarkers;
    };
    // A closed pair of notes covers only what lies between them, so "thanks" after it counts as
    // speech, while a single note covers the words that follow it. Punctuation alone passes, but a
    // digit does not. Empty or blank text is false, since it holds no marker.
    const Case cases[] = {
        {u"[BLANK_AUDIO]"_s, true},
        {u"(music) ♪"_s, true},
        {u"♪ la la ♪"_s, true},
        {u"♪ la la ♪ thanks"_s, false},
        {u""_s, false},
        {u"  \n"_s, false},
        {u"* *"_s, true},
        {u"（笑）【拍手】"_s, true},
        {u"♫ la"_s, true},
        {u"[noise]\n(cough)"_s, true},
        // A bracket does not reach across a line break.
        {u"[open\nclose]"_s, false},
        {u"... !"_s, true},
        {u"[x] 3"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextUtils::isOnlyNonSpeechMarkers(c.text), c.onlyMarkers);
    }
}

TEST(TextUtils, collapsesRunsOfIdenticalWords) {
    struct Case {
        QString text;
        QString collapsed;
    };
    // Words must match in case to collapse, and any whitespace may separate them. Three spaces
    // shrink to two as if the empty pieces between them were equal words; two spaces enclose just
    // one such piece and stay.
    const Case cases[] = {
        {u"the the cat"_s, u"the cat"_s},
        {u"a  b"_s, u"a  b"_s},
        {u"a   b"_s, u"a  b"_s},
        {u"The the"_s, u"The the"_s},
        {u"go\ngo\tgo"_s, u"go"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextUtils::collapseRepeatedWords(c.text), c.collapsed);
    }
}

// Covers two kinds of repetition: phrases inside running text, and whole lines in text that holds
// "-->", where the line breaks are kept.
TEST(TextUtils, removesRepeatedPhrasesAndLines) {
    struct Case {
        const char* name;
        QString text;
        // The shortest phrase that may be collapsed, in characters with its inner spaces: "a b"
        // has three, so a minimum of 4 leaves it alone.
        int minimum;
        // How many equal lines in a row may stay. With 2, the third "same line" goes; the blank
        // line before it is dropped and does not start a new run.
        int lines;
        QString result;
    };
    // In the last row the phrase is three characters but four code units, so counting units would
    // reach the minimum of 4 and collapse it. Timestamped lines with equal words stay even at a
    // limit of one line.
    const Case cases[] = {
        {"phrase loop", u"thank you thank you thank you so much"_s, 3, 1, u"thank you so much"_s},
        {"short text untouched", u"ab  ab"_s, 3, 1, u"ab  ab"_s},
        {"phrase shorter than the minimum", u"a b a b a b c d e f"_s, 4, 1, u"a b a b a b c d e f"_s},
        {"line breaks become spaces", u"one two\nthree  four"_s, 3, 1, u"one two three  four"_s},
        {"timestamped lines kept", u"[00:00:00.000 --> 00:00:01.000] hi\n[00:00:01.000 --> 00:00:02.000] hi"_s, 3, 1,
         u"[00:00:00.000 --> 00:00:01.000] hi\n[00:00:01.000 --> 00:00:02.000] hi"_s},
        {"repeated plain lines", u"x --> y\nsame line\nsame line\n  \nsame line\nother\nother"_s, 3, 2,
         u"x --> y\nsame line\nsame line\nother\nother"_s},
        // A phrase with pattern characters in it, "\E" included, is taken literally.
        {"escaped phrase", u"a\\E(b a\\E(b a\\E(b end"_s, 3, 1, u"a\\E(b end"_s},
        // A two-code-point accent is one character of the minimum length.
        {"characters, not code units", u"e\u0301 a e\u0301 a e\u0301 a x y"_s, 4, 1, u"e\u0301 a e\u0301 a e\u0301 a x y"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextUtils::removeRepetitions(c.text, c.minimum, c.lines), c.result);
    }
}
