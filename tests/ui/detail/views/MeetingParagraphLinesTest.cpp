/*
 * Checks how text in meeting form, with lines such as "[00:00:05] Me: Hello", is read into
 * speaker, text and side, and how the resulting list is tagged, spaced and searched. Parsing comes
 * first in each test and gives no list at all when not one line qualifies, so the tests assert a
 * result before they dereference it. Tags and spacing need the list and an index because they
 * depend on the line before.
 */
#include "ui/detail/MeetingParagraphLines.h"

#include "speakers/alignment/SpeakerLabelTexts.h"
#include "text/SearchTextQuery.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The name in the text is not kept: "Speaker 2" comes back under the shared label for the others.
TEST(MeetingParagraphLines, readsTheLinesOfTheMeetingForm) {
    const auto lines = parseMeetingLines(u"[00:00:05] Me: Hello\n[00:00:09] Speaker 2: Hi"_s);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QList<MeetingLineInfo>{{kSpeakerMeLabel.text(), u"Hello"_s, true},
                                              {kSpeakerOthersLabel.text(), u"Hi"_s, false}}));
}

TEST(MeetingParagraphLines, takesOnlyLinesWithBracketSpeakerAndColon) {
    struct Case {
        QString line;
        std::optional<MeetingLineInfo> read;
    };
    const QString me = kSpeakerMeLabel.text();
    const QString others = kSpeakerOthersLabel.text();
    // The name is what stands between the bracket and the first colon, so "time 10:30" stays
    // whole. It must be exactly "Me": "me" and "Me " fall to the others. Blanks after the bracket
    // and around the text are dropped, but one before the bracket disqualifies the line.
    const Case cases[] = {
        {u"[00:00:05]Me:Hi"_s, MeetingLineInfo{me, u"Hi"_s, true}},
        {u"[00:00:05] \tMe:  Hi there \t"_s, MeetingLineInfo{me, u"Hi there"_s, true}},
        {u"[00:00:05] me: Hi"_s, MeetingLineInfo{others, u"Hi"_s, false}},
        {u"[00:00:05] Me : Hi"_s, MeetingLineInfo{others, u"Hi"_s, false}},
        {u"[00:00:05] Me:"_s, MeetingLineInfo{me, QString(), true}},
        {u"[00:00:05] Me: time 10:30"_s, MeetingLineInfo{me, u"time 10:30"_s, true}},
        {u" [00:00:05] Me: Hi"_s, std::nullopt},
        {u"00:00:05 Me: Hi"_s, std::nullopt},
        {u"[00:00:05 Me: Hi"_s, std::nullopt},
        {u"[00:00:05] Hello"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto lines = parseMeetingLines(c.line);
        if (!c.read) {
            EXPECT_EQ(lines, std::nullopt);
            continue;
        }
        ASSERT_TRUE(lines);
        EXPECT_EQ(*lines, QList<MeetingLineInfo>{*c.read});
    }
}

// Lines that do not qualify are dropped, not appended to the line before them.
TEST(MeetingParagraphLines, skipsLinesThatDoNotQualifyAmongOnesThatDo) {
    const auto lines = parseMeetingLines(u"A heading\n\n[00:01:00] Me: one\nstray text\n[00:01:05] Ana: two\n"_s);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2);
    EXPECT_EQ((*lines)[0].text, u"one"_s);
    EXPECT_EQ((*lines)[1].text, u"two"_s);
}

TEST(MeetingParagraphLines, namesTheSideWhereItChangesAndSpacesTheLines) {
    const auto lines = parseMeetingLines(
        u"[0:01] Ana: a\n[0:02] Ben: b\n[0:03] Ana: c\n[0:04] Me: d\n[0:05] Me: e\n[0:06] Ana: f"_s);
    ASSERT_TRUE(lines);
    QList<bool> named;
    QList<double> paddings;
    for (qsizetype index = 0; index < lines->size(); ++index) {
        named.append(meetingLineShowsSpeaker(*lines, index));
        paddings.append(meetingLineTopPadding(*lines, index));
    }
    // Three remote speakers in a row are one side: one tag.
    EXPECT_EQ(named, (QList<bool>{true, false, false, true, false, true}));
    // The first line gets 0, a line where the side changes 24, and one that continues its side 14.
    EXPECT_EQ(paddings, (QList<double>{0, 14, 14, 24, 14, 24}));
}

TEST(MeetingParagraphLines, marksSearchMatchesButNeverInASilenceLine) {
    const QString text = u"[0:01] Me: (silence)\n[0:02] Me: (silence) broken\n[0:03] Ana: no silence here"_s;
    const auto lines = parseMeetingLines(text);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3);
    const SearchTextQuery query = SearchTextQuery::scriptVariants(u"silence"_s);
    EXPECT_TRUE(isMeetingSilenceLine((*lines)[0]));
    EXPECT_TRUE(meetingLineSearchMarks((*lines)[0], query).isEmpty());
    EXPECT_FALSE(isMeetingSilenceLine((*lines)[1]));
    // The opening bracket is character 0, so the word covers 1 up to but not including 8. Text
    // after "(silence)" makes this an ordinary line.
    EXPECT_EQ(meetingLineSearchMarks((*lines)[1], query), (QList<CharacterRange>{{1, 8}}));
    EXPECT_EQ(meetingLineSearchMarks((*lines)[2], query), (QList<CharacterRange>{{3, 10}}));
    EXPECT_TRUE(meetingLineSearchMarks((*lines)[2], SearchTextQuery()).isEmpty());
}
