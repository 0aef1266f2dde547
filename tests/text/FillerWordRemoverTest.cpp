#include "text/FillerWordRemover.h"

#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Language = TranscriptionLanguage;

TEST(FillerWordRemover, removesFillersWithTheirCommasAndTidies) {
    struct Case {
        QString text;
        Language language;
        QString expected;
    };
    const Case cases[] = {
        // The first sound starts the text and takes its comma; the second
        // follows a comma and takes the next one.
        {u"Um, so we should, uh, go."_s, Language::english, u"so we should, go."_s},
        {u"I think, you know, it works"_s, Language::english, u"I think, it works"_s},
        // "um" goes before the "so" pattern looks for a filler after "So".
        {u"So um we"_s, Language::english, u"So we"_s},
        {u"so um you know, we"_s, Language::english, u"so we"_s},
        {u"um-hmm, drum, Ummm"_s, Language::english, u"um-hmm, drum,"_s},
        {u"hello\num; right"_s, Language::english, u"hello\nright"_s},
        {u"hello\r\n  uh,, right"_s, Language::english, u"hello\r\nright"_s},
        // A surrogate left of the match ends the walk: no comma is taken.
        {u"\U0001F600 um, yes"_s, Language::english, u"\U0001F600, yes"_s},
        {u"uh"_s + QString(100, u',') + u"x"_s, Language::english, u"x"_s},
        {QString(u"um, "_s).repeated(1000) + u"end"_s, Language::english, u"end"_s},
        {u"a, uh,uh, b"_s, Language::english, u"a, b"_s},
        // "also" counts only before a filler, and those are gone by its turn.
        {u"Ich äh denke, also äh ja"_s, Language::german, u"Ich denke, also ja"_s},
        {u"Ich äh denke 嗯嗯 好"_s, Language::simplifiedChinese, u"Ich äh denke 好"_s},
        {u"那个嗯我觉得，呃，可以"_s, Language::traditionalChinese, u"那个我觉得，可以"_s},
        {u"あの 今日は えーと、いい天気"_s, Language::japanese, u"今日は 、いい天気"_s},
        {u"ну, вот так"_s, Language::russian, u"вот так"_s},
        {u"the the the end"_s, Language::english, u"the end"_s},
        {u"the the end"_s, Language::english, u"the the end"_s},
        {u"The the THE"_s, Language::english, u"The"_s},
        {u"go go\ngo home"_s, Language::english, u"go home"_s},
        {u"好好好"_s, Language::simplifiedChinese, u"好"_s},
        {u"好好"_s, Language::simplifiedChinese, u"好好"_s},
        {u"ははは 하하하"_s, Language::korean, u"は 하"_s},
        // Without a list of its own and with nothing recognised, English
        // applies; repeats collapse and the spaces are tidied either way.
        {u"  bon bon bon ,  ok  "_s, Language::catalan, u"bon, ok"_s},
        {u""_s, Language::english, u""_s},
        {u" \t "_s, Language::english, u""_s},
        {u"\n\n"_s, Language::english, u"\n\n"_s},
    };
    const FakeDominantLanguageRecognizer recognizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(FillerWordRemover::removeFillerWords(c.text, c.language, recognizer), c.expected);
    }
}

TEST(FillerWordRemover, theLanguageComesFromTheChoiceOrTheRecogniser) {
    struct Case {
        const char* name;
        Language language;
        std::optional<QString> recognised;
        QString expected;
        bool asked;
    };
    const Case cases[] = {
        {"Simplified Chinese", Language::simplifiedChinese, u"de"_s, u"zh"_s, false},
        {"Traditional Chinese", Language::traditionalChinese, u"de"_s, u"zh"_s, false},
        {"a language with a list", Language::swedish, u"de"_s, u"sv"_s, false},
        {"Cantonese has no list", Language::cantonese, u"zh-Hant"_s, u"zh"_s, true},
        {"a language without a list", Language::catalan, u"ca"_s, u"ca"_s, true},
        {"automatic, Brazilian Portuguese", Language::automatic, u"pt-BR"_s, u"pt"_s, true},
        {"automatic, Simplified Chinese", Language::automatic, u"zh-Hans"_s, u"zh"_s, true},
        {"automatic, first two characters", Language::automatic, u"de-CH"_s, u"de"_s, true},
        {"automatic, nothing recognised", Language::automatic, std::nullopt, u"en"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDominantLanguageRecognizer recognizer;
        recognizer.otherwise = c.recognised;
        EXPECT_EQ(FillerWordRemover::languageCode(u"some text"_s, c.language, recognizer), c.expected);
        EXPECT_EQ(!recognizer.asked.isEmpty(), c.asked);
    }
}

// The recogniser sees the first 200 characters, an accented letter written
// in two code points and a ZWJ emoji counting as one each.
TEST(FillerWordRemover, detectionLooksAtTheFirst200Characters) {
    const QString accented = u"e\u0301"_s;
    const QString emoji = u"\U0001F469\u200D\U0001F4BB"_s;
    const QString text = accented.repeated(150) + emoji.repeated(50) + u"tail"_s;
    FakeDominantLanguageRecognizer recognizer;
    recognizer.otherwise = u"zh-Hans"_s;
    EXPECT_EQ(FillerWordRemover::detectLanguageCode(text, recognizer), u"zh"_s);
    EXPECT_EQ(recognizer.asked, QStringList{accented.repeated(150) + emoji.repeated(50)});
    recognizer.asked.clear();
    EXPECT_EQ(FillerWordRemover::detectLanguageCode(u"short"_s, recognizer), u"zh"_s);
    EXPECT_EQ(recognizer.asked, QStringList{u"short"_s});
}

TEST(FillerWordRemover, timestampedLinesKeepTheirPrefixOrGo) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"a line left empty goes", u"[00:00:01.000 --> 00:00:02.000] um\n[00:00:02.000 --> 00:00:03.000] yes"_s,
         u"[00:00:02.000 --> 00:00:03.000] yes"_s},
        {"spaces after the prefix are kept", u"[00:02]   so um we"_s, u"[00:02]   so we"_s},
        {"at least one space", u"[00:03]um, yes"_s, u"[00:03] yes"_s},
        {"a space before the bracket is no prefix", u" [00:01] um"_s, u" [00:01] um"_s},
        {"no closing bracket", u"[00:01 um"_s, u"[00:01 um"_s},
        {"empty lines stay", u"a um\n\n[1] uh\n"_s, u"a um\n\n"_s},
        // A line break ends a timed line only before the next line's times
        // or the end: the words after any other break are the line's.
        {"the words after a break keep a line of fillers",
         u"[00:00:00.000 --> 00:00:01.000] um\nyes\n[00:00:01.000 --> 00:00:02.000] no uh"_s,
         u"[00:00:00.000 --> 00:00:01.000] yes\n[00:00:01.000 --> 00:00:02.000] no"_s},
        {"fillers after a break go with the line's",
         u"[00:00:00.000 --> 00:00:01.000] yes\nuh\n[00:00:01.000 --> 00:00:02.000] um\nuh"_s,
         u"[00:00:00.000 --> 00:00:01.000] yes"_s},
        {"a CRLF is one break and stays",
         u"[00:00:00.000 --> 00:00:01.000] um\r\n[00:00:01.000 --> 00:00:02.000] yes\r\n"_s,
         u"[00:00:01.000 --> 00:00:02.000] yes\r\n"_s},
        {"empty", u""_s, u""_s},
    };
    const FakeDominantLanguageRecognizer recognizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FillerWordRemover::removeFillerWordsPreservingTimestamps(c.text, Language::english, recognizer),
                  c.expected);
    }
}

// Words with line breaks of their own: the fillers after a break go with
// the line's, a line of fillers goes with those after its breaks, and the
// words after the breaks of a line that began with fillers keep it. Every
// reader of the timed text then finds each line's words in their line.
TEST(FillerWordRemover, timedLinesAreCleanedWithTheWordsAfterTheirLineBreaks) {
    using namespace TimedLineBreaks;
    const FakeDominantLanguageRecognizer recognizer;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const QString text = u"[00:00:00.000 --> 00:00:02.000] "_s + QString(c.first).replace(u"yankee"_s, u"yankee um"_s) +
                             u"\n[00:00:02.000 --> 00:00:03.000] Um,"_s + c.mark + u"uh"_s +
                             u"\n[00:00:03.000 --> 00:00:04.000] Uh,"_s + c.mark + c.second;
        const QString cleaned =
            FillerWordRemover::removeFillerWordsPreservingTimestamps(text, Language::english, recognizer);
        const QList<TimestampedLineRecord> records = readTimestampedLines(cleaned);
        ASSERT_EQ(records.size(), 2) << cleaned.toStdString();
        EXPECT_EQ(records[0].text, kFirstWords);
        EXPECT_DOUBLE_EQ(records[0].end, kFirstEnd);
        EXPECT_EQ(records[1].text, kSecondWords);
        EXPECT_DOUBLE_EQ(records[1].end, kSecondEnd);
        EXPECT_EQ(words(cleaned), words(u"[00:00:00.000 --> 00:00:02.000] "_s + kFirstWords +
                                        u" [00:00:03.000 --> 00:00:04.000] "_s + kSecondWords));
    }
}

// The language of a timestamped text is judged once, by the beginning of
// its lines' texts without the timestamps, and applies to every line.
TEST(FillerWordRemover, timestampedLinesShareOneDetectedLanguage) {
    FakeDominantLanguageRecognizer recognizer;
    recognizer.languages.insert(u"ich äh denke\nähm äh ja\n"_s, u"de"_s);
    const QString text = u"[00:01] ich äh denke\nnot timed äh\n[00:02] ähm äh ja"_s;
    EXPECT_EQ(FillerWordRemover::removeFillerWordsPreservingTimestamps(text, Language::automatic, recognizer),
              u"[00:01] ich denke\nnot timed äh\n[00:02] ähm ja"_s);
    EXPECT_EQ(recognizer.asked, QStringList{u"ich äh denke\nähm äh ja\n"_s});

    recognizer.asked.clear();
    EXPECT_EQ(FillerWordRemover::removeFillerWordsPreservingTimestamps(u"no timed line um"_s, Language::automatic,
                                                                       recognizer),
              u"no timed line um"_s);
    EXPECT_TRUE(recognizer.asked.isEmpty());
}

TEST(FillerWordRemover, theTableHas81PatternsThatAllCompile) {
    const QHash<QString, QStringList>& patterns = FillerWordRemover::fillerPatterns();
    const QHash<QString, QList<IcuRegex>>& compiled = FillerWordRemover::compiledPatterns();
    EXPECT_EQ(patterns.size(), 15);
    qsizetype count = 0;
    for (auto entry = patterns.cbegin(); entry != patterns.cend(); ++entry) {
        SCOPED_TRACE(entry.key().toStdString());
        count += entry.value().size();
        EXPECT_EQ(compiled.value(entry.key()).size(), entry.value().size());
    }
    EXPECT_EQ(count, 81);
    EXPECT_EQ(patterns.value(u"en"_s).first(), u"(?<![\\w-])uh+(?![\\w-])"_s);
    EXPECT_EQ(patterns.value(u"zh"_s).first(), u"嗯+"_s);
}

// A list of its own is compiled on the spot, and a pattern that does not
// compile is skipped.
TEST(FillerWordRemover, removeMatchesTakesAnyPatternList) {
    EXPECT_EQ(FillerWordRemover::removeMatches(u"Um, so uh"_s, FillerWordRemover::fillerPatterns().value(u"en"_s)),
              u" so "_s);
    EXPECT_EQ(FillerWordRemover::removeMatches(u"well, BLAH, fine"_s, {u"(unclosed"_s, u"blah"_s}), u"well,  fine"_s);
}
