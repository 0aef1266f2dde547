/*
 * Runs the transcript rules against the real language recogniser and OpenCC, from filler words
 * through Chinese script conversion to paragraph breaks. Most steps take a plain text and a copy
 * with a time range before each line, and the tests check that both change alike while the times
 * stay. The system's preferred languages come in through a function, so a test can set them
 * without touching the machine. The last test calls one rules object from several threads.
 */
#include "text/StandardTranscriptTextRules.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "text/ChineseScript.h"
#include "text/ChineseScriptConverter.h"
#include "text/Cld2DominantLanguageRecognizer.h"
#include "text/TextUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using Language = TranscriptionLanguage;

namespace standard_text_rules {

// The same sentences in both scripts, so a conversion in either direction can be compared
// character by character.
const QString kSimplified = u"今天天气很好，我们一起去公园散步吧。这个周末我打算去图书馆看书，然后和朋友一起吃饭。"_s;
const QString kTraditional = u"今天天氣很好，我們一起去公園散步吧。這個週末我打算去圖書館看書，然後和朋友一起吃飯。"_s;
const QString kEnglish =
    u"The weather is lovely today, so we should take a walk in the park together and then have lunch."_s;

// Puts one fixed time range before the text; applied to input and expected text alike, it shows
// that the range is left untouched.
QString timed(const QString& text) {
    return u"[00:00:01.000 --> 00:00:06.000] "_s + text;
}

// Both directions are needed, as the conversion cases go from Simplified to Traditional and back.
bool hasOpenCCData() {
    return ChineseScriptConverter::shared(u"s2tw") && ChineseScriptConverter::shared(u"t2s");
}

} // namespace standard_text_rules

using namespace standard_text_rules;

// Lets a failed comparison show both texts, separated by a bar.
inline void PrintTo(const TranscriptTextRules::ScriptConversion& conversion, std::ostream* os) {
    *os << '{' << conversion.text.toStdString() << " | " << conversion.timestampedText.toStdString() << '}';
}

// Hesitations go in the chosen language, or the one the recogniser hears;
// a timestamped line keeps its time and goes when nothing else is left.
TEST(StandardTranscriptTextRules, removesFillerWordsPlainAndLineByLine) {
    struct Case {
        const char* name;
        QString text;
        Language language;
        QString plain;
        QString timestamped;
    };
    // A filler takes its own comma with it: "Um, so we should, uh, go." keeps just the comma after
    // "should". In Chinese no spaces bound the words, so 嗯 is removed from the middle of a run,
    // while 那个 stays. The German row chooses no language and depends on the recogniser, hence its
    // full sentence.
    const Case cases[] = {
        {"English chosen", u"Um, so we should, uh, go."_s, Language::english, u"so we should, go."_s,
         u"[00:00:01.000 --> 00:00:06.000] so we should, go."_s},
        {"German heard", u"Ich äh denke, also äh ja, das ist heute eine wirklich gute Idee für unser ganzes Team."_s,
         Language::automatic, u"Ich denke, also ja, das ist heute eine wirklich gute Idee für unser ganzes Team."_s,
         u"[00:00:01.000 --> 00:00:06.000] Ich denke, also ja, das ist heute eine wirklich gute Idee für unser "
         u"ganzes Team."_s},
        {"Chinese chosen", u"那个嗯我觉得，呃，可以"_s, Language::simplifiedChinese, u"那个我觉得，可以"_s,
         u"[00:00:01.000 --> 00:00:06.000] 那个我觉得，可以"_s},
        {"nothing but a filler", u"uh"_s, Language::english, u""_s, u""_s},
    };
    const Cld2DominantLanguageRecognizer recognizer;
    // The empty list keeps the languages of the machine out of the result. The recogniser is
    // declared first and so outlives the rules that were given it.
    const StandardTranscriptTextRules rules(recognizer, [] { return QStringList(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.removeFillerWords(c.text, c.language), c.plain);
        EXPECT_EQ(rules.removeFillerWordsPreservingTimestamps(timed(c.text), c.language), c.timestamped);
    }

    // The first line holds only a filler and disappears together with its time. The other two keep
    // their own ranges; nothing is shifted to close the gap.
    const QString lines = u"[00:00:01.000 --> 00:00:02.000] um\n"
                          u"[00:00:02.000 --> 00:00:03.000] uh, we start\n"
                          u"[00:00:03.000 --> 00:00:04.000] right now, um, yes"_s;
    EXPECT_EQ(rules.removeFillerWordsPreservingTimestamps(lines, Language::english),
              u"[00:00:02.000 --> 00:00:03.000] we start\n[00:00:03.000 --> 00:00:04.000] right now, yes"_s);
}

// The first preferred language decides, read again on every call, so a
// change of the system's languages reaches the next transcript.
TEST(StandardTranscriptTextRules, readsTheSystemsTraditionalPreferenceOnEveryCall) {
    const Cld2DominantLanguageRecognizer recognizer;
    QStringList preferred;
    int reads = 0;
    // Captures by reference, so a list assigned after construction is what the next call sees.
    // Both variables are declared before the rules and outlive them.
    const StandardTranscriptTextRules rules(recognizer, [&preferred, &reads] {
        ++reads;
        return preferred;
    });
    struct Case {
        QStringList preferred;
        bool traditional;
    };
    // The position decides: "zh-Hant-TW" in second place has no effect. "zh-HK" counts as
    // Traditional although it names no script, and an empty list means not Traditional.
    const Case cases[] = {
        {{u"zh-Hant-TW"_s, u"en-US"_s}, true},
        {{u"en-US"_s, u"zh-Hant-TW"_s}, false},
        {{u"zh-HK"_s}, true},
        {{u"zh-Hans-CN"_s}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.join(u',').toStdString());
        preferred = c.preferred;
        // Created anew for each case, so the count of 1 below covers a single call.
        LogCapture log;
        EXPECT_EQ(rules.isSystemLanguageTraditionalChinese(), c.traditional);
        EXPECT_EQ(log.countStartingWith(u"Preferred languages: "_s), 1);
    }
    // Five cases must give exactly five reads. A cached answer would give fewer, and a read in the
    // constructor one more.
    EXPECT_EQ(reads, static_cast<int>(std::size(cases)));

    // Without a list of its own the system locale's is read.
    const StandardTranscriptTextRules system(recognizer);
    // The result differs between machines, so it is compared with the free function instead of a
    // fixed value.
    EXPECT_EQ(system.isSystemLanguageTraditionalChinese(), isSystemLanguageTraditionalChinese());
}

// Both texts go to the script the selected language and the system ask
// for, through OpenCC; a text that is not Chinese stays as it is.
TEST(StandardTranscriptTextRules, convertsBothTextsToTheChosenScript) {
    // The failure is fatal and leaves the test at once, so absent data shows up as one clear error
    // and not as six wrong conversions.
    if (!hasOpenCCData())
        GTEST_FAIL() << "OpenCC's data (libopencc-data) is not installed";
    struct Case {
        const char* name;
        QString text;
        Language selected;
        bool systemIsTraditional;
        QString expected;
    };
    // An explicit choice beats the system setting: Simplified stays Simplified on a Traditional
    // system. Only automatic follows the flag, and Cantonese is written in Traditional script. The
    // English row asks for Traditional twice over and still comes back unchanged.
    const Case cases[] = {
        {"Traditional chosen", kSimplified, Language::traditionalChinese, false, kTraditional},
        {"Cantonese chosen", kSimplified, Language::cantonese, false, kTraditional},
        {"automatic on a Traditional system", kSimplified, Language::automatic, true, kTraditional},
        {"automatic elsewhere", kTraditional, Language::automatic, false, kSimplified},
        {"Simplified chosen on a Traditional system", kTraditional, Language::simplifiedChinese, true, kSimplified},
        {"not Chinese", kEnglish, Language::traditionalChinese, true, kEnglish},
    };
    const Cld2DominantLanguageRecognizer recognizer;
    const StandardTranscriptTextRules rules(recognizer, [] { return QStringList(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.convertChineseScript(c.text, timed(c.text), c.selected, c.systemIsTraditional),
                  (TranscriptTextRules::ScriptConversion{c.expected, timed(c.expected)}));
    }
}

// The timing of the lines sets the punctuation and the paragraph breaks;
// without timed lines the text stays as it is.
TEST(StandardTranscriptTextRules, formatsParagraphsFromTheTimedLines) {
    const Cld2DominantLanguageRecognizer recognizer;
    const StandardTranscriptTextRules rules(recognizer, [] { return QStringList(); });
    // The texts of the four timed lines below joined together, without any punctuation.
    const QString plain = u"我们今天开会讨论预算成本没有变化谢谢大家"_s;
    // The lines follow each other without a gap, so no pause separates them. The third lasts 48.5
    // seconds, the others 3 seconds or less.
    const QString lines = u"[00:00:00.000 --> 00:00:03.000] 我们今天开会\n"
                          u"[00:00:03.000 --> 00:00:04.500] 讨论预算\n"
                          u"[00:00:04.500 --> 00:00:53.000] 成本没有变化\n"
                          u"[00:00:53.000 --> 00:00:54.500] 谢谢大家\n"_s;
    const QString formatted = rules.formatTranscriptParagraphs(plain, lines);
    EXPECT_EQ(formatted, TextUtils::formatTranscriptParagraphs(plain, lines));
    // Equality alone would also hold if both calls returned the text unchanged, so the break and
    // the closing stop are checked as well.
    EXPECT_TRUE(formatted.contains(u"\n\n"_s)) << formatted.toStdString();
    EXPECT_TRUE(formatted.endsWith(u"。"_s)) << formatted.toStdString();
    EXPECT_EQ(rules.formatTranscriptParagraphs(plain, std::nullopt), plain);
}

// One rules object serves the final text of several runs at once.
TEST(StandardTranscriptTextRules, oneObjectServesSeveralThreadsAtOnce) {
    if (!hasOpenCCData())
        GTEST_FAIL() << "OpenCC's data (libopencc-data) is not installed";
    const Cld2DominantLanguageRecognizer recognizer;
    // Builds a new list on each call and captures nothing, so the threads share no data through
    // it.
    const StandardTranscriptTextRules rules(recognizer, [] { return QStringList{u"zh-Hant-TW"_s}; });
    // The workers only count mismatches, and the one assertion runs on the main thread after they
    // have finished.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> workers;
    // Four threads with 50 rounds of two checks each make 400 checks in all.
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&rules, &wrong] {
            for (int i = 0; i < 50; ++i) {
                const bool traditional = rules.isSystemLanguageTraditionalChinese();
                // The flag read just before must be true for "zh-Hant-TW", so a wrong preference
                // shows up here as well as a wrong conversion. The timed text is left empty
                // because only the plain one is compared.
                if (rules.convertChineseScript(kSimplified, QString(), Language::automatic, traditional).text !=
                    kTraditional)
                    ++wrong;
                if (rules.removeFillerWords(u"Um, so we should, uh, go."_s, Language::english) !=
                    u"so we should, go."_s)
                    ++wrong;
            }
        });
    }
    // Joining comes before the count is read, and it is also required because destroying a thread
    // that is still joinable ends the program.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
}
