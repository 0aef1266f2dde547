#include "text/TimestampedTranscriptLines.h"

#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

TextAlignment::ProjectedSegment timedRange(qsizetype start, qsizetype end, double from, double to) {
    return {CharacterRange{start, end}, from, to};
}

} // namespace

TEST(TimestampedTranscriptLines, formatsTimesWithRoundingCarriedUpwards) {
    struct Case {
        double seconds;
        QString written;
    };
    const Case cases[] = {
        {62.5, u"00:01:02.500"_s},
        {59.9996, u"00:01:00.000"_s},
        {0.0005, u"00:00:00.001"_s},
        {0.0004, u"00:00:00.000"_s},
        {-2.5, u"00:00:00.000"_s},
        {3599.9995, u"01:00:00.000"_s},
        {360000, u"100:00:00.000"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"00:00:00.000"_s},
        {std::numeric_limits<double>::infinity(), u"00:00:00.000"_s},
        {-std::numeric_limits<double>::infinity(), u"00:00:00.000"_s},
        {1e300, u"00:00:00.000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatLineTime(c.seconds), c.written);
    }
}

TEST(TimestampedTranscriptLines, writesOneLinePerPlacedSegmentEndedByOneLineFeed) {
    const QString display = u"Good morning.  Thanks \u00e9te\u0301\n"_s;
    const QList<TextAlignment::ProjectedSegment> segments = {
        timedRange(0, 14, 62.5, 65.25),
        {std::nullopt, 1, 2},
        timedRange(13, 15, 66, 67),
        // The accented letter written in two code points is one character.
        timedRange(15, 26, 67, 68),
    };
    EXPECT_EQ(formatTimestampedLines(display, segments),
              u"[00:01:02.500 --> 00:01:05.250] Good morning.\n"
              u"[00:01:07.000 --> 00:01:08.000] Thanks \u00e9te\u0301\n"_s);
}

// A line break inside a segment's text would end the line there and lose the
// words after it at the next read; every kind of break is one space instead.
TEST(TimestampedTranscriptLines, keepsEveryWordOfASegmentThatSpansLineBreaks) {
    const QString display = u"One\ntwo \r\n three\u2028four\u2029five\u0085six\vseven\fend  of\ttext"_s;
    const QString expected = u"One two three four five six seven end  of\ttext"_s;
    const std::optional<QString> written = formatTimestampedLines(display, {timedRange(0, display.size(), 1, 2)});
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, u"[00:00:01.000 --> 00:00:02.000] "_s + expected + u'\n');
    const QList<TimestampedLineRecord> records = readTimestampedLines(*written);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].text, expected);
}

TEST(TimestampedTranscriptLines, writesNothingWhenNoSegmentGivesALine) {
    const QString display = u"a  \n b"_s;
    struct Case {
        const char* name;
        QList<TextAlignment::ProjectedSegment> segments;
    };
    const Case cases[] = {
        {"no segments", {}},
        {"no ranges", {{std::nullopt, 0, 1}, {std::nullopt, 1, 2}}},
        {"blank texts", {timedRange(1, 4, 0, 1), timedRange(6, 6, 1, 2)}},
        {"ranges past the end", {timedRange(40, 50, 0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatTimestampedLines(display, c.segments), std::nullopt);
    }
}

TEST(TimestampedTranscriptLines, readsBackWhatItWrites) {
    const QString display = u"First line. Second, with [brackets] too."_s;
    const std::optional<QString> written =
        formatTimestampedLines(display, {timedRange(0, 11, 0.25, 1.5), timedRange(12, 40, 1.5, 360001.75)});
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->endsWith(u"too.\n"_s));
    EXPECT_FALSE(written->endsWith(u"\n\n"_s));
    const QList<TimestampedLineRecord> records = readTimestampedLines(*written);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].text, u"First line."_s);
    EXPECT_DOUBLE_EQ(records[0].start, 0.25);
    EXPECT_DOUBLE_EQ(records[0].end, 1.5);
    // A time past 100 hours has three hour digits and must still be read.
    EXPECT_EQ(records[1].line, u"[00:00:01.500 --> 100:00:01.750] Second, with [brackets] too."_s);
    EXPECT_EQ(records[1].text, u"Second, with [brackets] too."_s);
    EXPECT_DOUBLE_EQ(records[1].end, 360001.75);
}

TEST(TimestampedTranscriptLines, readsOnlyLinesWithTimesAndText) {
    struct Expected {
        double start;
        double end;
        QString text;
        QString header;
        QString slice;
    };
    struct Case {
        QString text;
        QList<Expected> records;
    };
    const Case cases[] = {
        {u"[00:00:01.000 --> 00:00:02.000]"_s, {}},
        {u"[00:00:01.000 --> 00:00:02.000]   \n"_s, {}},
        {u"  [00:00:01.000 --> 00:00:02.000]   Hello  "_s,
         {{1, 2, u"Hello"_s, u"  [00:00:01.000 --> 00:00:02.000]   "_s, u"Hello  "_s}}},
        {u"[00:75:99.999 --> 00:00:00.000] late"_s, {{4599.999, 0, u"late"_s, {}, {}}}},
        {u"[0:00:01.000 --> 00:00:02.000] one hour digit"_s, {}},
        {u"[00:00:01.00 --> 00:00:02.000] two millisecond digits"_s, {}},
        // Lines without times continue the line before them; an arrow
        // without its blanks gives no times.
        {u"[00:00:01.000 --> 00:00:02.000] kept\nbroken line\n\n[00:00:03.000-->00:00:04.000] no blanks"_s,
         {{1, 2, u"kept broken line [00:00:03.000-->00:00:04.000] no blanks"_s, {}, {}}}},
        {u"words before\n[00:00:01.000 --> 00:00:02.000] first"_s, {{1, 2, u"first"_s, {}, {}}}},
        {u"[1234:00:00.000 --> 1234:00:01.000] far"_s, {{4442400, 4442401, u"far"_s, {}, {}}}},
        {u"[\u0661\u0662:00:00.000 --> 00:00:01.000] other digits"_s, {{0, 1, u"other digits"_s, {}, {}}}},
        {u""_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QList<TimestampedLineRecord> records = readTimestampedLines(c.text);
        ASSERT_EQ(records.size(), c.records.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            EXPECT_NEAR(records[i].start, c.records[i].start, 1e-9);
            EXPECT_NEAR(records[i].end, c.records[i].end, 1e-9);
            EXPECT_EQ(records[i].text, c.records[i].text);
            if (!c.records[i].header.isEmpty()) {
                EXPECT_EQ(records[i].header().toString(), c.records[i].header);
                EXPECT_EQ(records[i].textSlice().toString(), c.records[i].slice);
            }
        }
    }
}

// Lines in the writer's shape are read without the pattern; random lines
// near that shape (other digits, blanks, line breaks, controls, surrogates
// and text before the bracket spliced in) must read exactly as the pattern
// reads each of their lines on one line, alone and as one text.
TEST(TimestampedTranscriptLines, readsEveryLineAsThePatternDoes) {
    const QStringList pieces {
        u"["_s,      u"]"_s,      u"0"_s,      u"42"_s,     u"123"_s,    u"\u0661\u0662"_s, u":"_s,
        u"."_s,      u" --> "_s,  u"-->"_s,    u" "_s,      u"   "_s,    u"\t"_s,       u"\r"_s,
        u"\u00a0"_s, u"\u3000"_s, u"\u2028"_s, u"\u0085"_s, u"\u000b"_s, u"\u001f"_s,   u"\u007f"_s,
        u"word"_s,   u"caf\u00e9"_s, u"\u4f1a\u8bae"_s, u"\U0001F600"_s, QString(QChar(0xD83D)),
        QString(QChar(0xDE00)), u"e\u0301"_s, u"\ufeff"_s, u"\uffff"_s,
    };
    std::mt19937 random(20'250'117);
    const auto below = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(random); };
    const auto digits = [&](qsizetype count) {
        QString written;
        for (qsizetype i = 0; i < count; ++i)
            written.append(QChar(static_cast<char16_t>(u'0' + below(10))));
        return written;
    };
    const auto time = [&]() {
        return digits(2 + (below(4) == 0 ? below(3) : 0)) + u':' + digits(2) + u':' + digits(2) + u'.' + digits(3);
    };

    const auto byPattern = [](const QString& text) {
        QList<TimestampedLineRecord> records;
        for (const QStringView line : timedTranscriptLines(text)) {
            if (const std::optional<TimestampedLineRecord> record =
                    readTimestampedLineByPattern(timedLineOnOneLine(line)))
                records.append(*record);
        }
        return records;
    };

    QStringList lines;
    qsizetype readable = 0;
    for (int round = 0; round < 3'000; ++round) {
        QString line = u'[' + time() + u" --> "_s + time() + u']';
        if (below(2) == 0)
            line.append(QString(below(3), u' '));
        for (qsizetype k = below(8); k > 0; --k)
            line.append(pieces[below(pieces.size())]);
        for (qsizetype k = below(3) == 0 ? below(3) + 1 : 0; k > 0; --k) {
            const qsizetype at = below(line.size() + 1);
            const qsizetype cut = below(3) == 0 ? std::min<qsizetype>(below(3), line.size() - at) : 0;
            line.replace(at, cut, pieces[below(pieces.size())]);
        }
        SCOPED_TRACE(line.toStdString());
        const QList<TimestampedLineRecord> expected = byPattern(line);
        ASSERT_EQ(readTimestampedLines(line), expected);
        readable += expected.isEmpty() ? 0 : 1;
        lines.append(line);
    }
    // Both kinds of line must be common for the comparison to mean much.
    EXPECT_GT(readable, 1'000);
    EXPECT_LT(readable, 2'500);
    const QString text = lines.join(u'\n') + u'\n';
    EXPECT_EQ(readTimestampedLines(text), byPattern(text));
}

// A line break inside a line's words (a line feed too, in a run, at the
// start or the end of them) is a blank of that line's text: every word is
// read, in its line, with its times.
TEST(TimestampedTranscriptLines, readsEveryWordOfALineWhateverLineBreaksItHolds) {
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        const QList<TimestampedLineRecord> records = readTimestampedLines(c.timedText);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].text, TimedLineBreaks::kFirstWords);
        EXPECT_EQ(records[1].text, TimedLineBreaks::kSecondWords);
        EXPECT_DOUBLE_EQ(records[0].end, TimedLineBreaks::kFirstEnd);
        EXPECT_DOUBLE_EQ(records[1].start, TimedLineBreaks::kFirstEnd);
        EXPECT_DOUBLE_EQ(records[1].end, TimedLineBreaks::kSecondEnd);
        // A record's line is one line: rewritten as it stands, it reads back alike.
        for (const TimestampedLineRecord& record : records)
            EXPECT_EQ(readTimestampedLines(record.line), QList<TimestampedLineRecord>{record});
    }
}

// A line break ends a line where another line's times, or the end of the
// text, follow it past any whitespace; anywhere else it stays in the line.
TEST(TimestampedTranscriptLines, cutsLinesWhereTheNextLinesTimesFollow) {
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"line feeds", u"[00:00:00.000 --> 00:00:01.000] a\n[00:00:01.000 --> 00:00:02.000] b\n"_s,
         {u"[00:00:00.000 --> 00:00:01.000] a"_s, u"[00:00:01.000 --> 00:00:02.000] b"_s, u""_s}},
        {"CRLF, CR and LS before the times",
         u"[00:00:00.000 --> 00:00:01.000] a\r\n[00:00:01.000 --> 00:00:02.000] b\r"
         u"[00:00:02.000 --> 00:00:03.000] c\u2028[00:00:03.000 --> 00:00:04.000] d"_s,
         {u"[00:00:00.000 --> 00:00:01.000] a"_s, u"[00:00:01.000 --> 00:00:02.000] b"_s,
          u"[00:00:02.000 --> 00:00:03.000] c"_s, u"[00:00:03.000 --> 00:00:04.000] d"_s}},
        {"a break inside the words", u"[00:00:00.000 --> 00:00:01.000] a\r\nb\vc\n"_s,
         {u"[00:00:00.000 --> 00:00:01.000] a\r\nb\vc"_s, u""_s}},
        {"a blank line and blanks before the times",
         u"[00:00:00.000 --> 00:00:01.000] a\n\n  [00:00:01.000 --> 00:00:02.000] b"_s,
         {u"[00:00:00.000 --> 00:00:01.000] a"_s, u""_s, u"  [00:00:01.000 --> 00:00:02.000] b"_s}},
        {"times after other words", u"[00:00:00.000 --> 00:00:01.000] a\nS1: [100:00:01.000 --> 100:00:02.000] b"_s,
         {u"[00:00:00.000 --> 00:00:01.000] a"_s, u"S1: [100:00:01.000 --> 100:00:02.000] b"_s}},
        {"no times after the break",
         u"[00:00:00.000 --> 00:00:01.000] a\n[00:00:01 --> 00:00:02] b\n[00:00:01.000-->00:00:02.000] c"_s,
         {u"[00:00:00.000 --> 00:00:01.000] a\n[00:00:01 --> 00:00:02] b\n[00:00:01.000-->00:00:02.000] c"_s}},
        {"words before the first times", u"title\nmore\n[00:00:00.000 --> 00:00:01.000] a"_s,
         {u"title\nmore"_s, u"[00:00:00.000 --> 00:00:01.000] a"_s}},
        {"breaks only", u"\r\n\u2029"_s, {u""_s, u""_s, u""_s}},
        {"empty", QString(), {u""_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        for (const QStringView line : timedTranscriptLines(c.text))
            lines.append(line.toString());
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_EQ(timedLineOnOneLine(u"[00:00:00.000 --> 00:00:01.000]  a\r\nb \v\tc  d\u2028"_s),
              u"[00:00:00.000 --> 00:00:01.000]  a b c  d "_s);
}

// Lines ended by a CR, NEL or LS alone before the next line's times are
// lines of their own, with their own times.
TEST(TimestampedTranscriptLines, readsLinesEndedByOtherLineBreaks) {
    const QString text = u"[00:00:00.000 --> 00:00:01.000] a\r[00:00:01.000 --> 00:00:02.000] b\u0085"
                         u"[00:00:02.000 --> 00:00:03.000] c\u2028[00:00:03.000 --> 00:00:04.000] d"_s;
    const QList<TimestampedLineRecord> records = readTimestampedLines(text);
    ASSERT_EQ(records.size(), 4);
    for (qsizetype i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].text, QString(QChar(char16_t(u'a' + i))));
        EXPECT_DOUBLE_EQ(records[i].start, double(i));
        EXPECT_DOUBLE_EQ(records[i].end, double(i + 1));
    }
}

TEST(TimestampedTranscriptLines, countsNonWhitespaceUserPerceivedCharacters) {
    struct Case {
        QString text;
        qsizetype count;
    };
    const Case cases[] = {
        {u" a b\n"_s, 2},
        {u""_s, 0},
        {u" \t\n\u3000\u00a0"_s, 0},
        // A family emoji joined by ZWJ and a letter with a combining accent.
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467 e\u0301"_s, 2},
        // A flag right after such a sequence stays one character.
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA"_s, 2},
        {u"\u4f60\u597d\uff0c"_s, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(countNonWhitespaceCharacters(c.text), c.count);
    }
}
