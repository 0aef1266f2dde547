/*
 * Checks the path from language settings to converted Chinese text: whether the system language is
 * Traditional Chinese, which script a recognised language stands for, and how a transcript and its
 * timestamped twin are converted together. The first two steps are tested alone, with plain lists
 * and a fake recogniser. The conversion tests then run with OpenCC's installed data, and with
 * either the fake or the CLD2 recogniser. Log lines are compared word for word, so a change of
 * wording in the code under test fails here.
 */
#include "text/ChineseScript.h"

#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "text/ChineseScriptConverter.h"
#include "text/Cld2DominantLanguageRecognizer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Language = TranscriptionLanguage;

namespace {

// This paragraph and the Traditional one below are the same text character for character, and each
// is the expected conversion of the other. An edit to one needs the same edit in the other.
const QString kSimplifiedParagraph =
    u"今天天气很好，我们一起去公园散步吧。这个周末我打算去图书馆看书，然后和朋友一起吃饭。"_s;
const QString kTraditionalParagraph =
    u"今天天氣很好，我們一起去公園散步吧。這個週末我打算去圖書館看書，然後和朋友一起吃飯。"_s;
const QString kEnglishParagraph =
    u"The weather is lovely today, so we should take a walk in the park together and then have lunch."_s;

// Tests that convert ask this first and fail, rather than skip, when either converter cannot be
// loaded. Otherwise missing data would show up as puzzling text differences.
bool openCCInstalled() {
    return ChineseScriptConverter::shared(u"s2tw") && ChineseScriptConverter::shared(u"t2s");
}

} // namespace

// Must stay outside the unnamed namespace: googletest finds it by argument-dependent lookup, which
// does not look into an unnamed namespace nested in the type's own.
inline void PrintTo(const ChineseScriptConversion& conversion, std::ostream* os) {
    *os << '{' << conversion.text.toStdString() << " | " << conversion.timestampedText.toStdString() << '}';
}

TEST(ChineseScript, onlyTheFirstPreferredLanguageDecidesTraditional) {
    struct Case {
        QStringList preferred;
        bool traditional;
        // The log lines in the order they are written. An empty preference list logs the list
        // alone, as there is no primary language to name.
        QStringList lines;
    };
    // The script subtag Hant decides, and so do the regions HK and TW without a script. The first
    // two cases hold the same two identifiers in opposite order, so only the position can explain
    // the different answers.
    const Case cases[] = {
        {{u"zh-Hant-TW"_s, u"en-US"_s}, true,
         {u"Preferred languages: [\"zh-Hant-TW\", \"en-US\"]"_s, u"Primary language: zh-Hant-TW"_s}},
        {{u"en-US"_s, u"zh-Hant-TW"_s}, false,
         {u"Preferred languages: [\"en-US\", \"zh-Hant-TW\"]"_s, u"Primary language: en-US"_s}},
        {{u"zh-Hans-CN"_s}, false, {u"Preferred languages: [\"zh-Hans-CN\"]"_s, u"Primary language: zh-Hans-CN"_s}},
        {{u"zh-HK"_s}, true, {u"Preferred languages: [\"zh-HK\"]"_s, u"Primary language: zh-HK"_s}},
        {{u"zh-TW"_s}, true, {u"Preferred languages: [\"zh-TW\"]"_s, u"Primary language: zh-TW"_s}},
        // A POSIX form is no BCP 47 identifier, and the test is case-sensitive.
        {{u"zh_TW"_s}, false, {u"Preferred languages: [\"zh_TW\"]"_s, u"Primary language: zh_TW"_s}},
        {{u"zh-hant"_s}, false, {u"Preferred languages: [\"zh-hant\"]"_s, u"Primary language: zh-hant"_s}},
        {{}, false, {u"Preferred languages: []"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.join(u',').toStdString());
        // Made anew for each case, so that the lines compared below come from this one call.
        LogCapture log;
        EXPECT_EQ(isSystemLanguageTraditionalChinese(c.preferred), c.traditional);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST(ChineseScript, detectionReadsTheLanguageAndItsScript) {
    struct Case {
        std::optional<QString> identifier;
        ChineseScript expected;
    };
    // Here the region carries no weight, unlike in the system language test: "zh-TW" is simplified
    // because it names no Hant script, and so is the bare "zh". The language has to be zh as well,
    // so "yue-Hant" is not Chinese despite its script.
    const Case cases[] = {
        {u"zh-Hans"_s, ChineseScript::simplified},   {u"zh-Hant"_s, ChineseScript::traditional},
        {u"zh"_s, ChineseScript::simplified},        {u"zh-Hant-HK"_s, ChineseScript::traditional},
        {u"zh-TW"_s, ChineseScript::simplified},     {u"ja"_s, ChineseScript::notChinese},
        {u"yue-Hant"_s, ChineseScript::notChinese}, {std::nullopt, ChineseScript::notChinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.value_or(u"(none)"_s).toStdString());
        FakeDominantLanguageRecognizer recognizer;
        // The fake gives this answer for a text it has no entry for, so the characters passed
        // below play no part in the result.
        recognizer.otherwise = c.identifier;
        EXPECT_EQ(detectChineseScript(u"文字"_s, recognizer), c.expected);
    }
}

// CLD2 on whole paragraphs: the selected language, or the system's for the
// automatic choice, decides the script; the timestamped text follows.
TEST(ChineseScript, paragraphsAreConvertedToTheScriptTheChoiceAsksFor) {
    if (!openCCInstalled())
        GTEST_FAIL() << "OpenCC's data (libopencc-data) is not installed";
    const Cld2DominantLanguageRecognizer recognizer;
    // Built from the same paragraphs, so the comparison also proves that the conversion leaves the
    // time prefix as it was.
    const QString timedSimplified = u"[00:00:01.000 --> 00:00:05.000] "_s + kSimplifiedParagraph;
    const QString timedTraditional = u"[00:00:01.000 --> 00:00:05.000] "_s + kTraditionalParagraph;
    struct Case {
        const char* name;
        QString text;
        QString timestamped;
        Language selected;
        // Matters for the automatic choice only. With Simplified Chinese or English selected the
        // result is Simplified even where this is true, and with Cantonese selected it is
        // Traditional even where this is false.
        bool systemIsTraditional;
        ChineseScriptConversion expected;
    };
    // The plain text alone is judged. In "English stays" the timestamped text is Simplified
    // Chinese and Traditional is selected, yet both come back unchanged because the plain text is
    // English. An empty timestamped text stays empty beside a converted plain one.
    const Case cases[] = {
        {"Simplified to Traditional", kSimplifiedParagraph, timedSimplified, Language::traditionalChinese, false,
         {kTraditionalParagraph, timedTraditional}},
        {"Simplified stays Simplified", kSimplifiedParagraph, timedSimplified, Language::simplifiedChinese, true,
         {kSimplifiedParagraph, timedSimplified}},
        {"Traditional to Simplified", kTraditionalParagraph, timedTraditional, Language::simplifiedChinese, true,
         {kSimplifiedParagraph, timedSimplified}},
        {"Cantonese is Traditional", kSimplifiedParagraph, timedSimplified, Language::cantonese, false,
         {kTraditionalParagraph, timedTraditional}},
        {"automatic on a Traditional system", kSimplifiedParagraph, timedSimplified, Language::automatic, true,
         {kTraditionalParagraph, timedTraditional}},
        {"automatic elsewhere", kTraditionalParagraph, timedTraditional, Language::automatic, false,
         {kSimplifiedParagraph, timedSimplified}},
        {"another language whose output reads as Chinese", kTraditionalParagraph, timedTraditional,
         Language::english, true, {kSimplifiedParagraph, timedSimplified}},
        {"English stays", kEnglishParagraph, timedSimplified, Language::traditionalChinese, true,
         {kEnglishParagraph, timedSimplified}},
        {"no timestamped text", kSimplifiedParagraph, QString(), Language::traditionalChinese, false,
         {kTraditionalParagraph, QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertChineseScript(c.text, c.timestamped, c.selected, c.systemIsTraditional, recognizer),
                  c.expected);
    }
}

// A short text, as the recogniser judges it (the fake here). Taiwan variants
// without Taiwan phrases: 软件 becomes 軟件, not 軟體.
TEST(ChineseScript, shortTextIsConvertedWithTaiwanVariantsAndLogged) {
    if (!openCCInstalled())
        GTEST_FAIL() << "OpenCC's data (libopencc-data) is not installed";
    FakeDominantLanguageRecognizer recognizer;
    // Only the plain text has an entry. The timestamped "[0] 软件" is left out on purpose of this
    // table, so a result that rested on it would not be Chinese.
    recognizer.languages.insert(u"软件"_s, u"zh-Hans"_s);
    LogCapture log;
    EXPECT_EQ(convertChineseScript(u"软件"_s, u"[0] 软件"_s, Language::traditionalChinese, false, recognizer),
              (ChineseScriptConversion{u"軟件"_s, u"[0] 軟件"_s}));
    // Both factors are logged whichever one decided: here the selection asks for Traditional
    // Chinese although the system language does not.
    EXPECT_EQ(log.lines(),
              (QStringList{u"Text contains Chinese, converting to Traditional Chinese"_s,
                           u"Decision factors: System language is not Traditional Chinese, Selected language is 繁體中文"_s}));
    EXPECT_EQ(recognizer.asked, QStringList{u"软件"_s}) << "the plain text decides for both";

    // The lines of the first conversion must go before the second is checked for silence. "ok" has
    // no entry in the fake, so the text counts as not Chinese: the Chinese in the timestamped text
    // stays as it is and nothing is logged.
    log.clear();
    EXPECT_EQ(convertChineseScript(u"ok"_s, u"[0] 软件"_s, Language::automatic, true, recognizer),
              (ChineseScriptConversion{u"ok"_s, u"[0] 软件"_s}));
    EXPECT_TRUE(log.lines().isEmpty());
}

// With the real recogniser a short dictation in Simplified script is
// converted too: CLD2 alone would judge no language and convert nothing.
TEST(ChineseScript, aShortDictationIsConvertedWithTheRealRecognizer) {
    if (!openCCInstalled())
        GTEST_FAIL() << "OpenCC's data (libopencc-data) is not installed";
    const Cld2DominantLanguageRecognizer recognizer;
    // These two characters are the same in both scripts, so this case shows only that the text
    // comes through intact. The next two show a real change, one in each direction.
    EXPECT_EQ(convertChineseScript(u"你好"_s, u"[0] 你好"_s, Language::traditionalChinese, false, recognizer),
              (ChineseScriptConversion{u"你好"_s, u"[0] 你好"_s}));
    EXPECT_EQ(convertChineseScript(u"软件"_s, u"[0] 软件"_s, Language::traditionalChinese, false, recognizer),
              (ChineseScriptConversion{u"軟件"_s, u"[0] 軟件"_s}));
    EXPECT_EQ(convertChineseScript(u"體驗"_s, u"[0] 體驗"_s, Language::simplifiedChinese, false, recognizer),
              (ChineseScriptConversion{u"体验"_s, u"[0] 体验"_s}));
}
