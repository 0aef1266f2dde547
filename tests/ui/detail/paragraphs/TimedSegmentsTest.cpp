// The note's timed lines read as segments, the segments found in the note's
// text with a cursor that only moves forward, the paragraphs of meeting
// speaker lines and the whole-text paragraph.
#include "ui/detail/paragraphs/LoadedParagraphs.h"
#include "ui/detail/paragraphs/TimedSegments.h"

#include "core/GraphemeClusters.h"
#include "support/TimedLineBreaks.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ParseCase {
    const char* name;
    QString lines;
    QList<TimedSegment> expected;
};

class TimedSegmentParsing : public ::testing::TestWithParam<ParseCase> {};

std::optional<CharacterRange> rangeOf(qsizetype start, qsizetype end) {
    return CharacterRange{start, end};
}

} // namespace

TEST_P(TimedSegmentParsing, readsTheLinesThatCarryTimesAndText) {
    EXPECT_EQ(parseTimestampedSegments(GetParam().lines), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TimedSegmentParsing,
    ::testing::Values(
        ParseCase{"two lines", u"[00:00:01.500 --> 00:00:03.250] Hello there\n[00:01:00.000 --> 01:00:00.001] Bye"_s,
                  {{u"Hello there"_s, 1.5, 3.25}, {u"Bye"_s, 60, 3600.001}}},
        ParseCase{"times and nothing after", u"[00:00:01.000 --> 00:00:02.000]"_s, {}},
        ParseCase{"times and a blank", u"[00:00:01.000 --> 00:00:02.000] \t "_s, {}},
        ParseCase{"no times", u"Just words\n\n[00:00:01 --> 00:00:02] short clock"_s, {}},
        // The character after the bracket is skipped whatever it is.
        ParseCase{"no blank after the bracket", u"[00:00:01.000 --> 00:00:02.000]xyz"_s, {{u"yz"_s, 1, 2}}},
        ParseCase{"times inside the line", u"Speaker [00:00:04.000 --> 00:00:05.000] later"_s, {{u"later"_s, 4, 5}}},
        ParseCase{"trimmed text and a carriage return", u"[00:00:00.000 --> 00:00:01.000]   padded  \r\n"_s,
                  {{u"padded"_s, 0, 1}}},
        // Times are kept as they are, in the order of the lines.
        ParseCase{"times out of order",
                  u"[00:00:09.000 --> 00:00:08.000] b\n[00:00:01.000 --> 00:00:02.000] a"_s,
                  {{u"b"_s, 9, 8}, {u"a"_s, 1, 2}}},
        ParseCase{"empty", QString(), {}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A line whose words hold line breaks gives all of them to its segment, the
// breaks inside as the note's text holds them, so the segment is found there.
TEST(TimedSegmentParsing, keepsEveryWordOfALineWhateverLineBreaksItHolds) {
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        const QString first = c.first.trimmed();
        const QString second = c.second.trimmed();
        const QList<TimedSegment> segments = parseTimestampedSegments(c.timedText);
        EXPECT_EQ(segments, (QList<TimedSegment>{{first, TimedLineBreaks::kFirstStart, TimedLineBreaks::kFirstEnd},
                                                 {second, TimedLineBreaks::kFirstEnd, TimedLineBreaks::kSecondEnd}}));
        const QString text = first + u' ' + second;
        const LocatedSegments located = locateTimedSegments(text, segments);
        ASSERT_EQ(located.lines.size(), 2);
        const qsizetype firstLength = graphemeClusterBoundaries(first).size() - 1;
        EXPECT_EQ(located.lines[0].rangeInMessageText, rangeOf(0, firstLength));
        EXPECT_EQ(located.lines[1].rangeInMessageText,
                  rangeOf(firstLength + 1, graphemeClusterBoundaries(text).size() - 1));
    }
}

TEST(TimedSegmentLocation, findsSegmentsIgnoringCaseAndDiacriticsAndMovesForward) {
    const QString text = u"Café au lait. CAFÉ again."_s;
    const LocatedSegments located =
        locateTimedSegments(text, {{u"cafe"_s, 0, 1}, {u"missing words"_s, 1, 2}, {u"Cafe"_s, 2, 3}});
    ASSERT_EQ(located.lines.size(), 3);
    EXPECT_EQ(located.lines[0].rangeInMessageText, rangeOf(0, 4));
    EXPECT_EQ(located.lines[1].rangeInMessageText, std::nullopt);
    EXPECT_EQ(located.lines[1].text, u"missing words"_s);
    EXPECT_EQ(located.lines[1].startTime, 1);
    // The one not found left the cursor: the next is found after the first.
    EXPECT_EQ(located.lines[2].rangeInMessageText, rangeOf(14, 18));
    EXPECT_EQ(located.lines[2].endTime, 3);
    EXPECT_EQ(located.cursor, 18);
}

TEST(TimedSegmentLocation, aRepeatedSegmentIsFoundAfterTheCursor) {
    const QString text = u"yes no yes"_s;
    const LocatedSegments located = locateTimedSegments(text, {{u"yes"_s, 0, 1}, {u"no"_s, 1, 2}, {u"yes"_s, 2, 3}});
    ASSERT_EQ(located.lines.size(), 3);
    EXPECT_EQ(located.lines[0].rangeInMessageText, rangeOf(0, 3));
    EXPECT_EQ(located.lines[2].rangeInMessageText, rangeOf(7, 10));
}

// A later batch goes on where the first stopped, so a text met before the
// cursor is not found again.
TEST(TimedSegmentLocation, aSecondBatchContinuesFromTheFirstBatchsCursor) {
    const QString text = u"alpha beta alpha"_s;
    const LocatedSegments first = locateTimedSegments(text, {{u"alpha"_s, 0, 1}, {u"beta"_s, 1, 2}});
    const LocatedSegments second = locateTimedSegments(text, {{u"alpha"_s, 2, 3}, {u"beta"_s, 3, 4}}, first.cursor);
    EXPECT_EQ(second.lines[0].rangeInMessageText, rangeOf(11, 16));
    EXPECT_EQ(second.lines[1].rangeInMessageText, std::nullopt);
    EXPECT_EQ(second.cursor, text.size());
}

// Ranges count user-perceived characters, not code units.
TEST(TimedSegmentLocation, rangesCountUserPerceivedCharacters) {
    const QString text = u"👍🏽 e\u0301cole ok"_s;
    const LocatedSegments located = locateTimedSegments(text, {{u"ECOLE"_s, 0, 1}, {u"ok"_s, 1, 2}});
    EXPECT_EQ(located.lines[0].rangeInMessageText, rangeOf(2, 7));
    EXPECT_EQ(located.lines[1].rangeInMessageText, rangeOf(8, 10));
}

TEST(TimedSegmentLocation, anEmptyTextLocatesNothing) {
    const LocatedSegments located = locateTimedSegments(QString(), {{u"a"_s, 0, 1}});
    ASSERT_EQ(located.lines.size(), 1);
    EXPECT_EQ(located.lines[0].rangeInMessageText, std::nullopt);
    EXPECT_EQ(located.cursor, 0);
}

TEST(MeetingSpeakerParagraphs, tellsMeetingTextsByTheirSpeakerLabels) {
    EXPECT_TRUE(hasMeetingSpeakerLines(u"[00:00:05] Me: hi"_s));
    EXPECT_TRUE(hasMeetingSpeakerLines(u"[00:00:05] Others: hi"_s));
    EXPECT_FALSE(hasMeetingSpeakerLines(u"[00:00:05] Alice: hi"_s));
    EXPECT_FALSE(hasMeetingSpeakerLines(u"[00:00:05]Me: hi"_s));
}

TEST(MeetingSpeakerParagraphs, linesOfOneClockTimeShareAParagraph) {
    const QString text = u"[00:00:05] Me: Hello\n[00:00:05] Others: Hi\n\n[00:00:40] Me: Next"_s;
    const QList<TranscriptParagraph> paragraphs = meetingSpeakerParagraphs(text);
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[0].id, 0);
    EXPECT_EQ(paragraphs[0].text, u"[00:00:05] Me: Hello\n[00:00:05] Others: Hi"_s);
    EXPECT_EQ(paragraphs[0].startTime, 5);
    EXPECT_EQ(paragraphs[0].endTime, 35);
    EXPECT_EQ(paragraphs[0].rangeInMessageText, rangeOf(0, 42));
    EXPECT_FALSE(paragraphs[0].hasSegments());
    EXPECT_EQ(paragraphs[1].id, 1);
    EXPECT_EQ(paragraphs[1].startTime, 40);
    EXPECT_EQ(paragraphs[1].endTime, 70);
    EXPECT_EQ(paragraphs[1].rangeInMessageText, rangeOf(44, 63));
}

// A line without a readable time starts its own paragraph at 0, which a
// following line at 0 joins; a line at a time already passed opens a new one.
TEST(MeetingSpeakerParagraphs, anUnreadableTimeStartsAParagraphAtZero) {
    const QString text = u"[00:00:05] Me: a\n[xx] Others: b\n[00:00:00] Me: c\n[00:00:05] Me: d"_s;
    const QList<TranscriptParagraph> paragraphs = meetingSpeakerParagraphs(text);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0].text, u"[00:00:05] Me: a"_s);
    EXPECT_EQ(paragraphs[1].text, u"[xx] Others: b\n[00:00:00] Me: c"_s);
    EXPECT_EQ(paragraphs[1].startTime, 0);
    EXPECT_EQ(paragraphs[1].endTime, 30);
    EXPECT_EQ(paragraphs[2].text, u"[00:00:05] Me: d"_s);
    EXPECT_EQ(paragraphs[2].id, 2);
}

// Two unreadable lines in a row make two paragraphs: only a readable time
// joins the one before.
TEST(MeetingSpeakerParagraphs, twoUnreadableTimesMakeTwoParagraphs) {
    const QList<TranscriptParagraph> paragraphs = meetingSpeakerParagraphs(u"[?] Me: a\n[?] Others: b"_s);
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[0].startTime, 0);
    EXPECT_EQ(paragraphs[1].startTime, 0);
}

TEST(MeetingSpeakerParagraphs, aTextOfEmptyLinesGivesNone) {
    EXPECT_TRUE(meetingSpeakerParagraphs(u"\n\n\n"_s).isEmpty());
}

TEST(WholeTextParagraph, spansTheTextAndTheKnownDuration) {
    const TranscriptParagraph unknown = wholeTextParagraph(u"Só isto 👍🏽"_s, 0);
    EXPECT_EQ(unknown.id, 0);
    EXPECT_EQ(unknown.text, u"Só isto 👍🏽"_s);
    EXPECT_EQ(unknown.startTime, 0);
    EXPECT_EQ(unknown.endTime, 0);
    EXPECT_FALSE(unknown.hasSegments());
    EXPECT_EQ(unknown.rangeInMessageText, rangeOf(0, 9));
    EXPECT_EQ(wholeTextParagraph(u"x"_s, 12.5).endTime, 12.5);
}
