#include "text/Cld2DominantLanguageRecognizer.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

inline void PrintTo(const std::optional<QString>& value, std::ostream* os) {
    *os << (value ? value->toStdString() : std::string("(none)"));
}

// Paragraphs long enough for CLD2 to be sure; Simplified Chinese is named
// with its script like Traditional.
TEST(Cld2DominantLanguageRecognizer, namesTheLanguageOfAParagraphWithChineseScripts) {
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {u"今天天气很好，我们一起去公园散步吧。这个周末我打算去图书馆看书，然后和朋友一起吃饭。"_s, u"zh-Hans"_s},
        {u"今天天氣很好，我們一起去公園散步吧。這個週末我打算去圖書館看書，然後和朋友一起吃飯。"_s, u"zh-Hant"_s},
        {u"The weather is lovely today, so we should take a walk in the park together and then have lunch."_s,
         u"en"_s},
        {u"Guten Tag, wie geht es Ihnen heute? Das Wetter ist schön, wir gehen später im Park spazieren."_s,
         u"de"_s},
        {u"こんにちは、今日はいい天気ですね。週末は図書館で本を読むつもりです。"_s, u"ja"_s},
    };
    const Cld2DominantLanguageRecognizer recognizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(recognizer.dominantLanguage(c.text), c.expected);
    }
}

// "un" is no language: text too short or without letters has none.
TEST(Cld2DominantLanguageRecognizer, givesNoLanguageWhenItCannotJudge) {
    const Cld2DominantLanguageRecognizer recognizer;
    for (const QString& text : {u""_s, u"12345"_s, u"Hello"_s, u"Hello \u4f60"_s, u" \n\t"_s,
                                u"\U0001F44D\U0001F44D"_s,
                                QString(1, QChar(0xD800))}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(recognizer.dominantLanguage(text), std::nullopt);
    }
}

// A short dictation is beyond CLD2; when its letters are all Han it is
// Chinese, in the script it is written in.
TEST(Cld2DominantLanguageRecognizer, takesAShortTextOfHanLettersAsChineseInItsScript) {
    const Cld2DominantLanguageRecognizer recognizer;
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {u"\u4f60\u597d"_s, u"zh-Hans"_s},
        {u"\u597d\u7684\u3002"_s, u"zh-Hans"_s},
        {u"\u4eca\u5929\u5929\u6c14\u5f88\u597d"_s, u"zh-Hans"_s},
        {u"\u9ad4\u9a57 1"_s, u"zh-Hant"_s},
        {u"\u4eca\u5929\u5929\u6c23\u5f88\u597d"_s, u"zh-Hant"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(recognizer.dominantLanguage(c.text), c.expected);
    }
}
