/*
 * Checks free functions that turn a text or a language into a verdict or a new string, with no
 * fixture or state shared between tests. The larger tests loop over a table of cases, and the
 * trace carries the case's text so a failure names its row. Expected strings are compared exactly,
 * so trimmed blanks and full-width marks matter.
 */
#include "state/VirevidRunText.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What counts is the text left outside the annotations: "(2)" is true because its digit sits
// inside brackets, while a bare "2" is false. Blank text is false as well, although it holds no
// letter or digit.
TEST(VirevidRunText, nonSpeechIsOnlyAnnotationsWithoutLettersOrDigits) {
    struct Case {
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {u""_s, false},
        {u"  \n "_s, false},
        {u"[MUSIC]"_s, true},
        {u" (applause) [laughs] "_s, true},
        {u"*sigh*"_s, true},
        {u"（笑）"_s, true},
        {u"【音乐】"_s, true},
        {u"♪ la la ♪"_s, true},
        {u"♫ never closed"_s, true},
        {u"[MUSIC] Hello"_s, false},
        {u"(2)"_s, true},
        {u"2"_s, false},
        {u"..."_s, true},
        {u"你好"_s, false},
        // An unclosed bracket hides nothing.
        {u"[Hello"_s, false},
        // Annotations do not span lines.
        {u"(one\ntwo)"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isNonSpeechOnly(c.text), c.expected);
    }
}

// Hangul must not match, and 㐀 (U+3400) lies in CJK Extension A, below the basic block that begins
// at U+4E00.
TEST(VirevidRunText, hanAndKanaAreFoundByTheirRanges) {
    EXPECT_FALSE(containsHanOrKana(u""_s));
    EXPECT_FALSE(containsHanOrKana(u"안녕하세요"_s));
    EXPECT_FALSE(containsHanOrKana(u"hello"_s));
    EXPECT_TRUE(containsHanOrKana(u"hello 中"_s));
    EXPECT_TRUE(containsHanOrKana(u"㐀"_s));
    EXPECT_TRUE(containsHanOrKana(u"カ"_s));
    EXPECT_TRUE(containsKana(u"ひらがな"_s));
    EXPECT_FALSE(containsKana(u"汉字"_s));
}

TEST(VirevidRunText, aStreamedCJKSegmentGetsOneEndMark) {
    struct Case {
        QString text;
        qint64 t0;
        qint64 t1;
        QString expected;
    };
    // Times are in hundredths of a second: 0 to 350 is 3.5 s and ends in a full stop, while 0 to
    // 250 gets a comma. Kana selects the Japanese comma, and an existing end mark is kept.
    const Case cases[] = {
        {u"你好世界"_s, 0, 250, u"你好世界，"_s},
        {u"你好世界"_s, 0, 350, u"你好世界。"_s},
        {u"こんにちは"_s, 100, 300, u"こんにちは、"_s},
        {u"你好？"_s, 0, 100, u"你好？"_s},
        {u"你好⋯"_s, 0, 100, u"你好⋯"_s},
        {u" 你好 "_s, 0, 100, u"你好，"_s},
        // Exactly 3 s is not longer than 3 s.
        {u"你好"_s, 0, 300, u"你好，"_s},
        {u" Hello there "_s, 0, 500, u"Hello there"_s},
        {u""_s, 0, 500, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(punctuatedStreamingSegment(c.text, c.t0, c.t1), c.expected);
    }
}

TEST(VirevidRunText, theEngineIsGivenOneCodeForEachChineseScript) {
    EXPECT_EQ(virevidEngineLanguageCode(TranscriptionLanguage::simplifiedChinese), u"zh"_s);
    EXPECT_EQ(virevidEngineLanguageCode(TranscriptionLanguage::traditionalChinese), u"zh"_s);
    EXPECT_EQ(virevidEngineLanguageCode(TranscriptionLanguage::cantonese), u"yue"_s);
    EXPECT_EQ(virevidEngineLanguageCode(TranscriptionLanguage::automatic), u"auto"_s);
    EXPECT_EQ(virevidEngineLanguageCode(TranscriptionLanguage::english), u"en"_s);
}

TEST(VirevidRunText, madeUpCreditsAreRemovedFromThePlainText) {
    struct Case {
        QString text;
        QString expected;
    };
    // The bare site name stays: it is removed only as part of a whole credit phrase.
    const Case cases[] = {
        {u"(字幕製作:林曉風)"_s, u""_s},
        {u"字幕制作：林晓风"_s, u""_s},
        // Longest first: the credit's trailing mark goes with it.
        {u"你好 (字幕製作：林曉風)，"_s, u"你好"_s},
        // Mixed scripts only the patterns catch.
        {u"(字幕制作:林曉風)。"_s, u""_s},
        {u"字幕由Nimbusub.example社区提供"_s, u""_s},
        {u"字幕由  Nimbusub.example 社區提供"_s, u""_s},
        {u"Nimbusub.example"_s, u"Nimbusub.example"_s},
        {u"请点赞 订阅 转发 打赏支持青檀夜话频道"_s, u""_s},
        {u"  Hello.  "_s, u"Hello."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(removeVirevidHallucinationsLongestFirst(c.text), c.expected);
    }
}
