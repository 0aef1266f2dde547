/*
 * Feeds timestamped transcripts to plainTextFromTimestampedText and compares the plain text that
 * comes back, line by line in the same order.
 */
#include "text/TranscriptPlainText.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A stamp goes together with what stands before it, and so does a speaker up to the first colon
// after it: "Note: buy milk: now" keeps "buy milk: now". Blank lines and lines that are exactly
// "(silence)" once trimmed are dropped, while a line without a stamp keeps even its outer spaces.
TEST(NoteCardText, plainTextKeepsTheSpokenTextOfEachLine) {
    struct Case {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {u""_s, u""_s},
        {u"[00:00:01.200 --> 00:00:03.900] Hello there"_s, u"Hello there"_s},
        {u"[00:00:04.000 --> 00:00:05.000] Speaker 2: fine"_s, u"fine"_s},
        {u"[00:00:06.000 --> 00:00:07.000] Note: buy milk: now"_s, u"buy milk: now"_s},
        // Only the stamp: not blank before the extraction, so an empty line.
        {u"[00:00:01.000 --> 00:00:02.000] one\n[00:00:08.000 --> 00:00:09.000]\n[00:00:09.000 --> 00:00:10.000] two"_s,
         u"one\n\ntwo"_s},
        {u"Anna: [00:00:01.000 --> 00:00:02.000]\tHi\t"_s, u"Hi"_s},
        {u"  Hello without brackets  "_s, u"  Hello without brackets  "_s},
        {u"\n   \n(silence)\n\t (silence) \t\n"_s, u""_s},
        {u"(Silence)\n(silence) later"_s, u"(Silence)\n(silence) later"_s},
        // A carriage return is neither a line end nor trimmed.
        {u"[00:00:01.000 --> 00:00:02.000] Hello\r\n(silence)\r\n"_s, u"Hello\r\n(silence)\r"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(plainTextFromTimestampedText(c.input), c.expected);
    }
}
