#include "export/ConversationExport.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {


// "text" plain, "*text*" bold, runs of one paragraph joined by "|".
QStringList describedParagraphs(const QList<ConversationExport::Paragraph>& paragraphs) {
    QStringList described;
    for (const ConversationExport::Paragraph& paragraph : paragraphs) {
        QStringList runs;
        for (const ConversationExport::Run& run : paragraph)
            runs.append(run.bold ? u'*' + run.text + u'*' : run.text);
        described.append(runs.join(u'|'));
    }
    return described;
}

const QList<SubtitleExporter::TimedSegment> kConversationTurns{
    {u"Speaker 1"_s, u"Hello\n  \nworld"_s, 5.9},
    {u"Team\nA"_s, u"Yes."_s, 75},
    {u"Speaker 1"_s, u"\u4F60\u597D\n\u4E16\u754C"_s, 3725},
};

} // namespace

TEST(ConversationExport, formatTurnTimePadsMinutesOnlyFromAnHour) {
    struct Case {
        double seconds;
        QString expected;
    };
    const Case cases[] = {
        {5.9, u"0:05"_s},       {65, u"1:05"_s},        {750, u"12:30"_s},
        {3599.9, u"59:59"_s},   {3600, u"1:00:00"_s},   {3725, u"1:02:05"_s},
        {360000, u"100:00:00"_s}, {-4, u"0:00"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ConversationExport::formatTurnTime(c.seconds), c.expected);
    }
}

TEST(ConversationExport, singleLineJoinsTheTrimmedNonBlankLines) {
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {u"Hello\n  \nworld"_s, u"Hello world"_s},
        {u" \t one \r\n two\t"_s, u"one two"_s},
        {u"\u4F60\u597D\n\u4E16\u754C"_s, u"\u4F60\u597D\u4E16\u754C"_s},
        {u"wait\n, what"_s, u"wait, what"_s},
        {u"\n \n"_s, u""_s},
        {u"line\u2028separated"_s, u"line separated"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ConversationExport::singleLine(c.text), c.expected);
    }
}

TEST(ConversationExport, plainTextIsOneLinePerTurnWithOrWithoutTimes) {
    EXPECT_EQ(ConversationExport::plainText(kConversationTurns, true),
              u"[0:05] Speaker 1: Hello world\n[1:15] Team A: Yes.\n[1:02:05] Speaker 1: \u4F60\u597D\u4E16\u754C"_s);
    EXPECT_EQ(ConversationExport::plainText(kConversationTurns, false),
              u"Speaker 1: Hello world\nTeam A: Yes.\nSpeaker 1: \u4F60\u597D\u4E16\u754C"_s);
    EXPECT_EQ(ConversationExport::plainText({}, true), QString());
    // A label's own blanks are kept; each of its breaks is one blank.
    EXPECT_EQ(ConversationExport::plainText({{u" Ann\r\nLee "_s, u"hi"_s, 0}}, false), u" Ann  Lee : hi"_s);
}

TEST(ConversationExport, docxParagraphsOfEachLayout) {
    struct Case {
        SpeakerExportLayout layout;
        QStringList expected;
    };
    const Case cases[] = {
        {SpeakerExportLayout::nameAbove,
         {u"*Speaker 1*"_s, u"Hello"_s, u"world"_s, u"*Team A*"_s, u"Yes."_s, u"*Speaker 1*"_s, u"\u4F60\u597D"_s,
          u"\u4E16\u754C"_s}},
        {SpeakerExportLayout::conversationWithTimes,
         {u"[0:05] |*Speaker 1:*| Hello world"_s, u"[1:15] |*Team A:*| Yes."_s,
          u"[1:02:05] |*Speaker 1:*| \u4F60\u597D\u4E16\u754C"_s}},
        {SpeakerExportLayout::conversation,
         {u"*Speaker 1:*| Hello world"_s, u"*Team A:*| Yes."_s, u"*Speaker 1:*| \u4F60\u597D\u4E16\u754C"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(speakerExportLayoutRawText(c.layout).toStdString());
        const QList<ConversationExport::Paragraph> paragraphs =
            ConversationExport::docxParagraphs(kConversationTurns, c.layout);
        EXPECT_EQ(describedParagraphs(paragraphs), c.expected);
        for (const ConversationExport::Paragraph& paragraph : paragraphs) {
            for (const ConversationExport::Run& run : paragraph) {
                EXPECT_FALSE(run.text.contains(u'\n')) << run.text.toStdString();
            }
        }
        EXPECT_TRUE(ConversationExport::docxParagraphs({}, c.layout).isEmpty());
    }
}

TEST(ConversationExport, turnParagraphRunsOfOneTurn) {
    const SubtitleExporter::TimedSegment turn{u"Speaker 2"_s, u"Yes."_s, 75};
    EXPECT_EQ(ConversationExport::turnParagraph(turn, true),
              (ConversationExport::Paragraph{{u"[1:15] "_s, false}, {u"Speaker 2:"_s, true}, {u" Yes."_s, false}}));
    EXPECT_EQ(ConversationExport::turnParagraph(turn, false),
              (ConversationExport::Paragraph{{u"Speaker 2:"_s, true}, {u" Yes."_s, false}}));
}

TEST(ConversationExport, plainParagraphsAreTheNonBlankLines) {
    EXPECT_EQ(describedParagraphs(ConversationExport::plainParagraphs(u"  First line \n\n\t\nSecond\r\nThird"_s)),
              (QStringList{u"First line"_s, u"Second"_s, u"Third"_s}));
    EXPECT_TRUE(ConversationExport::plainParagraphs(u" \n\t\n  "_s).isEmpty());
    EXPECT_TRUE(ConversationExport::plainParagraphs(QString()).isEmpty());
}
