/*
 * Pins the exact text that transcriptMarkdown builds from plain values, without any storage or
 * files. The text has a fixed order: a header block between dashes, a heading made of date and
 * source title, the transcript, and a folded block if there is a timestamped text. Durations go
 * through formatTranscriptDuration, which is also tested by itself, and a duration it cannot
 * format drops out of the header. Most tests share one creation time, so differences in the output
 * come from the other arguments.
 */
#include "library/storage/markdown/TranscriptMarkdown.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The 42 seconds are there on purpose: the output stops at 14:05, which shows that seconds are cut
// off. Local time keeps the expected text the same in each time zone.
const QDateTime kSecondOfMarch(QDate(2026, 3, 2), QTime(14, 5, 42), Qt::LocalTime);

} // namespace

TEST(TranscriptMarkdown, aRecordedNoteEndsRightAfterItsTranscript) {
    // The whole text is compared, so an added line break after the transcript would fail too.
    const QString text = transcriptMarkdown(u"Hello there.\nSecond line"_s, std::nullopt, MessageSourceType::recorded,
                                            u"output_A1.m4a"_s, 65.9, kSecondOfMarch);

    EXPECT_EQ(text, u"---\n"
                    u"created: 2026-03-02 14:05\n"
                    u"source: recorded\n"
                    u"duration: \"01:05\"\n"
                    u"audio: output_A1.m4a\n"
                    u"tags: [transcript]\n"
                    u"---\n"
                    u"\n"
                    u"# 2026-03-02 14:05 Recording\n"
                    u"\n"
                    u"Hello there.\nSecond line"_s);
}

TEST(TranscriptMarkdown, aTimestampedTextIsFoldedInADetailsBlock) {
    const QString lines = u"[00:00:00.000 --> 00:00:01.500]  Hello\n[00:00:01.500 --> 00:00:02.000]  there"_s;
    const QString text =
        transcriptMarkdown(u"Hello there"_s, lines, MessageSourceType::imported, u"talk.wav"_s, 2.0, kSecondOfMarch);

    // The timestamped lines go into the code fence unchanged, double spaces included. Unlike a
    // plain note, this form ends with a line break after the closing tag.
    EXPECT_TRUE(text.endsWith(u"# 2026-03-02 14:05 Import\n\nHello there"
                              u"\n\n---\n\n"
                              u"<details>\n<summary>Timestamped Transcript</summary>\n\n"
                              u"```\n"_s +
                              lines + u"\n```\n</details>\n"_s))
        << text.toStdString();
}

// An empty timestamped text is no timestamped text; an unknown duration (or
// one that is no number of seconds) leaves its line out and the rest in order.
TEST(TranscriptMarkdown, leavesOutWhatIsNotKnown) {
    // NaN and infinity are no number of seconds, and 1.0e19 in either direction lies beyond a
    // signed 64-bit integer, whose limit is about 9.22e18.
    const std::optional<double> durations[] = {std::nullopt, std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(), 1.0e19, -1.0e19};
    for (const std::optional<double>& duration : durations) {
        // The trace needs some number for the missing duration, and -0.5 is not among the cases,
        // so it cannot be mistaken for one.
        SCOPED_TRACE(duration ? *duration : -0.5);
        const QString text = transcriptMarkdown(u"words"_s, u""_s, MessageSourceType::fnQuick, u"q.wav"_s, duration,
                                                kSecondOfMarch);
        EXPECT_EQ(text, u"---\ncreated: 2026-03-02 14:05\nsource: fn_quick\naudio: q.wav\ntags: [transcript]\n---\n\n"
                        u"# 2026-03-02 14:05 Quick Note\n\nwords"_s);
    }
}

TEST(TranscriptMarkdown, namesEachSourceByItsValueAndTitle) {
    struct Case {
        MessageSourceType source;
        QString value;
        QString title;
    };
    const Case cases[] = {
        {MessageSourceType::fnQuick, u"fn_quick"_s, u"Quick Note"_s},
        {MessageSourceType::recorded, u"recorded"_s, u"Recording"_s},
        {MessageSourceType::imported, u"imported"_s, u"Import"_s},
        {MessageSourceType::meeting, u"meeting"_s, u"Meeting"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QString text =
            transcriptMarkdown(u"t"_s, std::nullopt, c.source, u"a.m4a"_s, std::nullopt, kSecondOfMarch);
        // The line breaks on both sides make this match the whole line, not just a value that
        // starts with the expected one.
        EXPECT_TRUE(text.contains(u"\nsource: "_s + c.value + u'\n'));
        EXPECT_TRUE(text.contains(u"\n# 2026-03-02 14:05 "_s + c.title + u"\n\n"_s));
    }
}

// Values are written as they come, line breaks and colons included.
TEST(TranscriptMarkdown, writesFileNamesUnquoted) {
    const QString text = transcriptMarkdown(u"t"_s, std::nullopt, MessageSourceType::imported, u"a: b\nc.wav"_s,
                                            std::nullopt, kSecondOfMarch);
    EXPECT_TRUE(text.contains(u"\naudio: a: b\nc.wav\ntags: [transcript]\n"_s));
}

TEST(TranscriptMarkdown, durationsTruncateToWholeSecondsAndShowHoursFromAnHourOn) {
    struct Case {
        double seconds;
        QString expected;
    };
    // Fractions are cut, not rounded: 3599.999 stays 59:59, and -0.5 becomes 0. The hours appear
    // from 3600 on, so 3725 gives 1 hour, 2 minutes and 5 seconds. They have at least two digits
    // but may grow, as 360000 seconds are 100 hours.
    const Case cases[] = {
        {0, u"00:00"_s},         {65.9, u"01:05"_s},           {3599.999, u"59:59"_s},
        {3600, u"01:00:00"_s},   {3725, u"01:02:05"_s},        {36000, u"10:00:00"_s},
        {360000, u"100:00:00"_s}, {-0.5, u"00:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatTranscriptDuration(c.seconds), c.expected);
    }
    EXPECT_EQ(formatTranscriptDuration(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    // This is 2 to the power of 63, the first value too large for a signed 64-bit integer. The
    // next check, just below that limit, must still give a text.
    EXPECT_EQ(formatTranscriptDuration(9223372036854775808.0), std::nullopt);
    EXPECT_NE(formatTranscriptDuration(9.2e18), std::nullopt);
}
