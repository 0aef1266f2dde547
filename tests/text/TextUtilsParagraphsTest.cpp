/*
 * Checks how TextUtils puts paragraphs into a transcript, given the plain text and an optional
 * timed text that holds one time range per line. A line is looked up in the plain text and its
 * duration joins a running total; once the total is high enough, the break falls at the next
 * sentence end, or anywhere at the hard threshold, and the count starts again. The formatter also
 * mends spacing and punctuation, while the inserter is expected to add nothing but the breaks.
 * Tests that need to see the running total read it from the captured log, and the sample lines at
 * the top are shared and must stay unchanged.
 */
#include "text/TextUtils.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Start and end are in seconds from the beginning of the recording; a gap between one line's end
// and the next line's start stands for a pause.
struct TimedLine {
    double start;
    double end;
    QString text;
};

// Writes each line as "[hh:mm:ss.mmm --> hh:mm:ss.mmm] text" with a newline after it, the last one
// included. An empty list gives an empty string.
QString timedLines(const QList<TimedLine>& lines) {
    QString text;
    for (const TimedLine& line : lines) {
        const auto time = [](double seconds) {
            // Adding 0.5 before the cast rounds to the nearest millisecond, where the cast alone
            // would cut off: 5.25 s gives 5250 and prints as 00:00:05.250. This holds for times
            // that are not negative.
            const auto ms = static_cast<long long>(seconds * 1000 + 0.5);
            return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms % 3600000 / 60000,
                                     ms % 60000 / 1000, ms % 1000);
        };
        text += u'[' + time(line.start) + u" --> "_s + time(line.end) + u"] "_s + line.text + u'\n';
    }
    return text;
}

// Eight English lines of ten seconds: the fifth ends in "Dr." before
// "Smith", so the break due at 50 s waits for the next sentence end.
const QList<TimedLine> kEnglishLines = {
    {0, 10, u"We start the meeting."_s},  {10, 20, u"The budget is ready."_s},
    {20, 30, u"Sales grew again."_s},     {30, 40, u"Costs stayed flat."_s},
    {40, 50, u"We thank Dr."_s},          {50, 60, u"Smith for the report."_s},
    {60, 70, u"Questions came next."_s},  {70, 80, u"Thanks all."_s},
};

// SenseVoice-style Chinese: no punctuation in the text; the durations decide.
const QList<TimedLine> kChineseLines = {
    {0, 3, u"我们今天开会"_s},        {3, 4.5, u"讨论预算"_s},       {4.5, 5.25, u"还有"_s},
    {5.25, 50, u"销售情况很好但是"_s}, {50, 53, u"成本没有变化"_s},   {53, 54.5, u"谢谢大家"_s},
};

} // namespace

TEST(TextUtilsParagraphs, formatsAnEnglishTimedTranscript) {
    LogCapture log;
    // "ready." and "Sales" touch here, so the space between them in the result has to come from
    // the formatter.
    const QString plain = u"We start the meeting. The budget is ready.Sales grew again. Costs stayed flat. "
                          u"We thank Dr. Smith for the report. Questions came next. Thanks all."_s;
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(plain, timedLines(kEnglishLines)),
              u"We start the meeting. The budget is ready. Sales grew again. Costs stayed flat. "
              u"We thank Dr. Smith for the report.\n\nQuestions came next. Thanks all. "_s);
    // The whole list is compared, so an extra, missing or reordered message fails the test too.
    // 60.0 s is six lines of ten seconds; the 20 s after the break are too few for another.
    EXPECT_EQ(log.lines(), (QStringList{u"Language detection on first 30 chars: isChinese = false"_s,
                                        u"Natural paragraph break at sentence ending (accumulated: 60.0s)"_s,
                                        u"Added spaces after sentence endings in non-Chinese text"_s}));
}

TEST(TextUtilsParagraphs, formatsAChineseTimedTranscript) {
    LogCapture log;
    const QString plain = u"我们今天开会讨论预算还有销售情况很好但是成本没有变化谢谢大家"_s;
    // Lines of 3 s get "。", those of 1.5 s "，" and the one of 0.75 s nothing. The long line brings
    // the total to 50 s but ends in "但是", which takes a comma, so the break waits for the next "。"
    // at 53 s. The last line's comma becomes a full stop because the text ends there.
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(plain, timedLines(kChineseLines)),
              u"我们今天开会。讨论预算，还有销售情况很好但是，成本没有变化。\n\n谢谢大家。"_s);
    EXPECT_EQ(log.lines(), (QStringList{u"Language detection on first 30 chars: isChinese = true"_s,
                                        u"Natural paragraph break at sentence ending (accumulated: 53.0s)"_s,
                                        u"Changed trailing comma to period in Chinese text"_s}));
}

TEST(TextUtilsParagraphs, insertsBreaksIntoAnEnglishTimedTranscript) {
    // The loop below writes to this copy, which detaches it from the shared list; the last check
    // of this test still needs the lines with their marks.
    QList<TimedLine> lines = kEnglishLines;
    // Lines without their final mark, so the copied chunk ends in the text's own ".".
    for (TimedLine& line : lines)
        line.text.chop(1);
    const QString plain = u"We start the meeting. The budget is ready. Sales grew again. Costs stayed flat. "
                          u"We thank Dr. Smith for the report. Questions came next. Thanks all."_s;
    // The space before "Questions" is the plain text's own: the break goes in right after
    // "report." and nothing is removed. The formatter drops such a space.
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(plain, timedLines(lines)),
              u"We start the meeting. The budget is ready. Sales grew again. Costs stayed flat. "
              u"We thank Dr. Smith for the report.\n\n Questions came next. Thanks all."_s);
    // With the marks in the lines the chunk ends in the space after them,
    // which takes only the hard break.
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(plain, timedLines(kEnglishLines)), plain);
}

TEST(TextUtilsParagraphs, insertsBreaksIntoAChineseTimedTranscript) {
    // The total reaches 20 + 26 = 46 s at "讨论预算。", which is enough for a break at a sentence end.
    // The three lines after it add up to only 15 s, so no second break follows.
    const QString plain = u"我们今天开会，讨论预算。销售很好，成本没有变化。谢谢大家。"_s;
    const QList<TimedLine> lines = {
        {0, 20, u"我们今天开会"_s}, {20, 46, u"讨论预算"_s}, {46, 50, u"销售很好"_s},
        {50, 60, u"成本没有变化"_s}, {60, 61, u"谢谢大家"_s},
    };
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(plain, timedLines(lines)),
              u"我们今天开会，讨论预算。\n\n销售很好，成本没有变化。谢谢大家。"_s);
}

TEST(TextUtilsParagraphs, leavesTextWithoutUsableTimingAsItIs) {
    // Without a timed text both functions return the input untouched, outer spaces and trailing
    // comma included.
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(u" text ，"_s, std::nullopt), u" text ，"_s);
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(u" text "_s, std::nullopt), u" text "_s);
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(u" text "_s, u"no lines\n[00:00:01.000] x"_s),
              u" text "_s);
    // The formatter still finishes a text none of whose lines parses.
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(u"我们今天开会，"_s, u""_s), u"我们今天开会。"_s);
    // Spaces are mended around sentence ends and line breaks only: "Hello.World" gains one, the
    // two after "more." shrink to one, and three newlines with an indent become a bare paragraph
    // break. The double space before "and" stays.
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(u"Hello.World  and\n\n\n  more.  Yes"_s, u"junk"_s),
              u"Hello. World  and\n\nmore. Yes"_s);
}

// A line whose words hold line breaks is found whole in the plain text, so
// the paragraph its time makes due ends after its last word.
TEST(TextUtilsParagraphs, breaksAfterTheLastWordOfALineWhateverLineBreaksItHolds) {
    using namespace TimedLineBreaks;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // "Start." takes the place of the first line, after which the formatter never breaks. Its
        // 1 s and the 49 s of the next line make the 50.0 s expected in the log.
        const QString timed = u"[00:00:00.000 --> 00:00:01.000] Start.\n[00:00:01.000 --> 00:00:50.000] "_s + c.first +
                              u"\n[00:00:50.000 --> 00:00:52.000] "_s + c.second;
        const QString plain = u"Start. "_s + c.first + u' ' + c.second;
        const QString formatted = TextUtils::formatTranscriptParagraphs(plain, timed);
        EXPECT_TRUE(formatted.contains(u"zulu.\n\n"_s));
        EXPECT_EQ(words(formatted), words(u"Start. "_s + kFirstWords + u' ' + kSecondWords));
        EXPECT_TRUE(log.contains(u"Natural paragraph break at sentence ending (accumulated: 50.0s)"_s));
    }
}

TEST(TextUtilsParagraphs, addsChinesePunctuationByLineDuration) {
    // One timed line, its length in seconds, and the expected text with "好" behind it. The same
    // words recur with other durations, which is why the trace below prints both.
    struct Case {
        QString line;
        double duration;
        QString formatted;
    };
    // A short second line "好" follows, so the first line's ending shows as it is.
    const Case cases[] = {
        {u"我们今天开会"_s, 3.0, u"我们今天开会。好"_s},
        {u"我们今天开会"_s, 1.5, u"我们今天开会，好"_s},
        {u"我们今天开会"_s, 0.75, u"我们今天开会好"_s},
        {u"今天很好但是"_s, 3.0, u"今天很好但是，好"_s},
        {u"今天很好但是"_s, 0.75, u"今天很好但是好"_s},
        {u"我们今天开会。"_s, 3.0, u"我们今天开会。好"_s},
        {u"今日は会議です"_s, 3.0, u"今日は会議です。好"_s},
        {u"今日は会議です"_s, 1.5, u"今日は会議です好"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " " + std::to_string(c.duration));
        // The second line starts exactly where the first ends, so no pause plays a part, and its
        // 0.5 s is too short to earn a mark of its own.
        const QString timed = timedLines({{0, c.duration, c.line}, {c.duration, c.duration + 0.5, u"好"_s}});
        EXPECT_EQ(TextUtils::formatTranscriptParagraphs(c.line + u"好"_s, timed), c.formatted);
    }
}

TEST(TextUtilsParagraphs, breaksAfterAPauseOrAtTheHardThreshold) {
    LogCapture log;
    // The gap from 15 to 17 s is the pause. It is not counted, so the total is 10 + 5 + 10 = 25 s
    // when the break comes, after the line that follows the pause. Without a pause, the English
    // sample passes a sentence end at 40 s unbroken.
    const QList<TimedLine> paused = {
        {0, 10, u"Hello everyone."_s}, {10, 15, u"Welcome back."_s}, {17, 27, u"Ready to start?"_s}, {27, 30, u"Yes."_s},
    };
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(u"Hello everyone. Welcome back. Ready to start? Yes."_s,
                                                    timedLines(paused)),
              u"Hello everyone. Welcome back. Ready to start?\n\nYes. "_s);
    EXPECT_TRUE(log.contains(u"Natural paragraph break at sentence ending (accumulated: 25.0s)"_s));

    const QStringList words = {u"one"_s, u"two"_s,   u"three"_s, u"four"_s, u"five"_s,
                               u"six"_s, u"seven"_s, u"eight"_s, u"nine"_s, u"ten"_s};
    // Ten lines of ten seconds with no sentence end anywhere, so only the hard threshold can break
    // them, at 90 s after "nine".
    QList<TimedLine> unpunctuated;
    for (int i = 0; i < words.size(); ++i)
        unpunctuated.append({10.0 * i, 10.0 * (i + 1), words[i]});
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(words.join(u' '), timedLines(unpunctuated)),
              u"one two three four five six seven eight nine\n\nten"_s);
    EXPECT_TRUE(log.contains(u"Forced paragraph break at hard threshold (accumulated: 90.0s)"_s));
    // The inserter copies the space after "nine" before it breaks, while the formatter's result
    // above has none there.
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(words.join(u' '), timedLines(unpunctuated)),
              u"one two three four five six seven eight nine \n\nten"_s);
}

// The formatter never breaks after its first line; the inserter may.
TEST(TextUtilsParagraphs, breaksAfterTheFirstLineOnlyInTheInserter) {
    const QString plain = u"First part. Second part. Third part."_s;
    // The lines lack their full stops so that the copied chunk ends in the text's "." and not in
    // the space after it, which would not count as a sentence end.
    const QString timed = timedLines({{0, 50, u"First part"_s}, {50, 51, u"Second part"_s}, {51, 52, u"Third part"_s}});
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(plain, timed),
              u"First part.\n\n Second part. Third part."_s);
    const QString marked =
        timedLines({{0, 50, u"First part."_s}, {50, 51, u"Second part."_s}, {51, 52, u"Third part."_s}});
    // The first line's 50 s are not lost: with the second line the total is 51 s, and the break
    // comes there.
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(plain, marked), u"First part. Second part.\n\nThird part. "_s);
}

TEST(TextUtilsParagraphs, skipsLinesMissingFromTheTextAndMatchesCanonicalForms) {
    // The user rewrote the second line; the text around it is copied as it is
    // and its duration is not counted.
    const QString edited = u"Alpha one. Something else entirely. Gamma three."_s;
    const QString timed =
        timedLines({{0, 20, u"Alpha one."_s}, {20, 70, u"Beta two."_s}, {70, 90, u"Gamma three."_s}});
    // Only the first and third lines are found, 20 + 20 = 40 s, too little for a break. Counting
    // the missing line's 50 s would give 90 s and force one. The added space is what the formatter
    // leaves after a closing full stop.
    EXPECT_EQ(TextUtils::formatTranscriptParagraphs(edited, timed), edited + u' ');
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(edited, timed), edited);

    // "é" composed in the text and decomposed in the line is one match, and
    // no match begins inside a character.
    const QString composed = u"Caf\u00e9 ouvert. Fin. Encore."_s;
    const QString decomposed = timedLines(
        {{0, 50, u"Cafe\u0301 ouvert"_s}, {50, 51, u"Fin"_s}, {51, 52, u"Encore"_s}});
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(composed, decomposed),
              u"Caf\u00e9 ouvert.\n\n Fin. Encore."_s);
    const QString accented = u"e\u0301 x. e. Y."_s;
    // The first "e" in the text carries an accent and is a different character, so the line must
    // match the lone "e" after "x.". A search by code units would stop at the very start.
    EXPECT_EQ(TextUtils::insertParagraphBreaksFromTimestamps(accented, timedLines({{0, 50, u"e"_s}, {50, 51, u"Y"_s}})),
              u"e\u0301 x. e.\n\n Y."_s);
}
