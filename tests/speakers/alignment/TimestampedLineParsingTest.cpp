/*
 * Checks that parseTimestampedLines turns text into timed lines with start and end in seconds. One
 * table pins which bracketed time ranges count and what becomes of the text around them; a second
 * test runs the shared line-break cases against one fixed result. Both compare whole lists, so
 * order, duplicates and missing lines matter.
 */
#include "speakers/alignment/TimestampedLineParsing.h"

#include "support/PrintTo.h"
#include "support/TimedLineBreaks.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// GoogleTest finds this by argument-dependent lookup, so it can't move into an anonymous
// namespace; it makes a failed comparison show text and times.
void PrintTo(const TimedText& line, std::ostream* out) {
    *out << '(' << line.text.toStdString() << ", " << line.startTime << ", " << line.endTime << ')';
}

TEST(TimestampedLineParsing, readsEveryWellFormedLineAndSkipsTheRest) {
    struct Case {
        const char* name;
        QString text;
        QList<TimedText> expected;
    };
    // 00:01:02.345 is 1 * 60 + 2.345 = 62.345 s.
    const TimedText hello{u"Hello"_s, 62.345, 64.0};
    // Times are neither range-checked nor reordered: 99:75:00.000 gives 356400 + 4500 = 360900 s,
    // and an end before its start stays. Untimed text is dropped before the first timed line, but
    // joined with a blank to an earlier one.
    const Case cases[] = {
        {"two blanks", u"[00:01:02.345 --> 00:01:04.000]  Hello"_s, {hello}},
        {"one blank", u"[00:01:02.345 --> 00:01:04.000] Hello"_s, {hello}},
        {"no blank", u"[00:01:02.345 --> 00:01:04.000]Hello"_s, {hello}},
        {"text before the bracket", u"S1: [00:01:02.345 --> 00:01:04.000] Hello"_s, {hello}},
        {"one-digit hour", u"[0:01:02.345 --> 00:01:04.000] Hello"_s, {}},
        {"two-digit milliseconds", u"[00:01:02.34 --> 00:01:04.000] Hello"_s, {}},
        {"text only blanks", u"[00:01:02.345 --> 00:01:04.000]    "_s, {}},
        {"hours and minutes as written", u"[99:75:00.000 --> 99:75:01.500] far"_s,
         {{u"far"_s, 99 * 3600.0 + 75 * 60.0, 99 * 3600.0 + 75 * 60.0 + 1.5}}},
        {"carriage returns", u"[00:00:01.000 --> 00:00:02.000] a\r\n[00:00:02.000 --> 00:00:01.000] b\r\n"_s,
         {{u"a"_s, 1.0, 2.0}, {u"b"_s, 2.0, 1.0}}},
        {"duplicates kept in order", u"noise\n[00:00:01.000 --> 00:00:02.000] a\n[00:00:01.000 --> 00:00:02.000] a"_s,
         {{u"a"_s, 1.0, 2.0}, {u"a"_s, 1.0, 2.0}}},
        {"a line without times continues the line before it",
         u"[00:00:01.000 --> 00:00:02.000] a\nnoise\n[00:00:02.000 --> 00:00:03.000] b"_s,
         {{u"a noise"_s, 1.0, 2.0}, {u"b"_s, 2.0, 3.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseTimestampedLines(c.text), c.expected);
    }
}

// Every word of a line that holds line breaks reaches speaker alignment, in
// its line and with its times.
TEST(TimestampedLineParsing, keepsEveryWordOfALineWhateverLineBreaksItHolds) {
    using namespace TimedLineBreaks;
    // The second line starts at the first one's end, so words put in the wrong line fail here even
    // when the times are right.
    const QList<TimedText> expected{{kFirstWords, kFirstStart, kFirstEnd}, {kSecondWords, kFirstEnd, kSecondEnd}};
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseTimestampedLines(c.timedText), expected);
    }
}
