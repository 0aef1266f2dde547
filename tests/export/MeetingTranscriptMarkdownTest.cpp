/*
 * Tests the Markdown rendering of a meeting, the order of its segments and the saving of the
 * result as transcript.md. Helpers build a bare meeting, segments and markers, and the tests
 * compare the rendered text whole or line by line. Rendering takes the current time as an
 * argument, which matters while the meeting has no end date. The fixture pins the default locale,
 * because rendered and expected dates both depend on it. The save tests inject file faults and
 * capture the log, to check that an old file survives and that the folder's path stays out of the
 * messages.
 */
#include "export/MeetingTranscriptMarkdown.h"

#include "core/FileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/store/MeetingTranscript.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Held in UTC, while markdownDateText() converts to local time, so the expected date text depends
// on the machine's time zone.
const QDateTime kMarkdownStart(QDate(2026, 3, 4), QTime(9, 5), Qt::UTC);

QString markdownDateText(const QDateTime& date) {
    // Reads the default locale at the moment of the call, so it has to run after SetUp(). A text
    // computed at namespace scope would follow the machine's language.
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

// Sets no end date, which makes the meeting a running one, and none of the optional parts, so
// their lines and headings must be absent from the text.
MeetingTranscript bareMarkdownMeeting() {
    MeetingTranscript transcript;
    transcript.meetingName = u"Weekly sync"_s;
    transcript.startDate = kMarkdownStart;
    return transcript;
}

// A negative end means none was given and becomes start + 1: a segment at 65 ends at 66 unless the
// caller says 70. The end matters because it breaks ties in the sort order.
TranscriptSegment markdownSegment(SpeakerLabel speaker, double start, QString text, double end = -1) {
    TranscriptSegment piece;
    piece.id = QUuid::createUuid();
    piece.speaker = std::move(speaker);
    piece.startTime = start;
    piece.endTime = end < 0 ? start + 1 : end;
    piece.text = std::move(text);
    return piece;
}

// The title is optional so that a test can pass no title and a blank one as different inputs.
MeetingMarker markdownMarker(double seconds, std::optional<QString> title) {
    MeetingMarker mark;
    mark.id = QUuid::createUuid();
    mark.timestamp = seconds;
    mark.title = std::move(title);
    return mark;
}

// Changes the default locale of the whole process for one test and puts the old one back, so that
// tests running later in the same process aren't affected.
class MeetingTranscriptMarkdownTest : public ::testing::Test {
protected:
    // The English defaults of the labels, whatever the machine's language.
    void SetUp() override {
        // Must come before setDefault(), because a default-constructed QLocale is a copy of the
        // current default.
        m_previous = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

} // namespace

TEST_F(MeetingTranscriptMarkdownTest, BareRunningMeetingIsFiveLines) {
    // 42 minutes and 59 seconds print as 42m: the seconds are cut off, not rounded up. With no end
    // date, this passed time is what the duration is measured to.
    const QString text = renderMeetingTranscriptMarkdown(bareMarkdownMeeting(), kMarkdownStart.addSecs(42 * 60 + 59));
    EXPECT_EQ(text.toStdString(), (u"# Weekly sync\n\n**Date:** "_s + markdownDateText(kMarkdownStart) + u"\n**Duration:** 42m\n"_s).toStdString());
    // Five lines joined with "\n": the last one is the empty line.
    EXPECT_EQ(text.split(u'\n').size(), 5);
    EXPECT_FALSE(text.endsWith(u"\n\n"_s));
}

TEST_F(MeetingTranscriptMarkdownTest, FullMeetingInOrder) {
    MeetingTranscript transcript = bareMarkdownMeeting();
    // 1 hour, 5 minutes and 30 seconds, which prints as "1h 5m".
    transcript.endDate = kMarkdownStart.addSecs(3600 + 5 * 60 + 30);
    transcript.appName = u"Zoom"_s;
    // A value that is set but empty still prints its line, here "**Source:** " with nothing after
    // it, whereas the bare meeting has no such line. The empty summary below keeps its heading in
    // the same way.
    transcript.sourceURL = QString();
    transcript.attendees = {u"A"_s, u"B"_s};
    transcript.notes = u"Bring numbers\nand charts"_s;
    transcript.summary = QString();
    // Markers keep the order given, so the one at -2 stays last. Fractions are cut off (307.9
    // gives 05:07), hours appear once reached (3725 gives 1:02:05) and a negative time prints as
    // 00:00. Titles are trimmed, and a blank one prints like a missing one.
    transcript.markers = {markdownMarker(307.9, u"  Decision \n"_s), markdownMarker(307, u"   "_s), markdownMarker(3725, std::nullopt),
                          markdownMarker(-2, u"Early"_s)};
    // Passed out of order, so rendering has to sort. Of the two at 65 the remote one comes first
    // although it ends later, at 70 against 66. A remote speaker with no name prints as Others,
    // one with an empty name prints nothing before the colon, and 3599.99 stays 59:59.
    transcript.segments = {markdownSegment(SpeakerLabel::remote(u"Guest"_s), 3600, u"Late word"_s),
                           markdownSegment(SpeakerLabel::me(), 65, u"Hello"_s),
                           markdownSegment(SpeakerLabel::remote(), 65, u"Hi"_s, 70),
                           markdownSegment(SpeakerLabel::remote(u""_s), 3599.99, u"Nameless"_s)};
    // The clock must not matter once the meeting has ended.
    const QString text = renderMeetingTranscriptMarkdown(transcript, kMarkdownStart.addDays(3));

    // Written out whole so that blank lines are checked too: the empty summary leaves three of
    // them before the Markers heading.
    const QString expected = u"# Weekly sync\n"
                             "\n"
                             "**Date:** "_s + markdownDateText(kMarkdownStart) + u" \u2014 "_s + markdownDateText(*transcript.endDate) +
                             u"\n"
                             "**App:** Zoom\n"
                             "**Source:** \n"
                             "**Attendees:** A, B\n"
                             "**Duration:** 1h 5m\n"
                             "\n"
                             "## Notes\n"
                             "\n"
                             "Bring numbers\nand charts\n"
                             "\n"
                             "## Summary\n"
                             "\n"
                             "\n"
                             "\n"
                             "## Markers\n"
                             "\n"
                             "- [05:07] \u2014 Decision\n"
                             "- [05:07]\n"
                             "- [1:02:05]\n"
                             "- [00:00] \u2014 Early\n"
                             "\n"
                             "## Transcript\n"
                             "\n"
                             "**[01:05] Others:** Hi\n"
                             "\n"
                             "**[01:05] Me:** Hello\n"
                             "\n"
                             "**[59:59] :** Nameless\n"
                             "\n"
                             "**[1:00:00] Guest:** Late word\n"_s;
    EXPECT_EQ(text.toStdString(), expected.toStdString());
}

TEST_F(MeetingTranscriptMarkdownTest, TimesAndDurationsAcrossTheHour) {
    // Times and durations follow different rules. A time keeps its seconds, while a duration shows
    // seconds only below one minute and whole minutes from there on: 3599 is 59:59 as a time but
    // 59m as a duration, and 3600 is 1:00:00 and 1h 0m.
    struct Case {
        double startSeconds;
        qint64 durationSeconds;
        QString segmentTime;
        QString duration;
    };
    const Case cases[] = {
        {0, 0, u"00:00"_s, u"0s"_s},
        {37, 37, u"00:37"_s, u"37s"_s},
        {59.999, 59, u"00:59"_s, u"59s"_s},
        {60, 60, u"01:00"_s, u"1m"_s},
        {3599, 3599, u"59:59"_s, u"59m"_s},
        {3600, 3600, u"1:00:00"_s, u"1h 0m"_s},
        {36000 + 61, 36000 + 61, u"10:01:01"_s, u"10h 1m"_s},
    };
    for (const Case& item : cases) {
        MeetingTranscript transcript = bareMarkdownMeeting();
        transcript.endDate = kMarkdownStart.addSecs(item.durationSeconds);
        transcript.segments = {markdownSegment(SpeakerLabel::me(), item.startSeconds, u"x"_s)};
        // The end date decides the duration, so the clock can stay at the start.
        const QString text = renderMeetingTranscriptMarkdown(transcript, kMarkdownStart);
        // The newlines around the searched text tie it to a whole line, so a shorter value can't
        // match inside a longer one.
        EXPECT_TRUE(text.contains(u"\n**["_s + item.segmentTime + u"] Me:** x\n"_s)) << item.startSeconds;
        EXPECT_TRUE(text.contains(u"\n**Duration:** "_s + item.duration + u'\n')) << item.durationSeconds;
    }
}

// Start decides first, then remote before me, then the end, then the id. At start 5 the remote
// segment leads although it ends last, at 20, and the two from me follow by their ends, 6 before
// 9.
TEST(MeetingSegmentOrderTest, RemoteFirstThenEndThenId) {
    TranscriptSegment late = markdownSegment(SpeakerLabel::me(), 10, u"late"_s);
    TranscriptSegment meShort = markdownSegment(SpeakerLabel::me(), 5, u"me short"_s, 6);
    TranscriptSegment meLong = markdownSegment(SpeakerLabel::me(), 5, u"me long"_s, 9);
    TranscriptSegment remote = markdownSegment(SpeakerLabel::remote(), 5, u"remote"_s, 20);
    TranscriptSegment twinA = markdownSegment(SpeakerLabel::remote(u"X"_s), 1, u"a"_s, 2);
    // The copy has the same start, speaker and end, so only the ids set below can decide: the one
    // ending in 09 sorts before the one ending in 0a, and "b" comes before "a".
    TranscriptSegment twinB = twinA;
    twinA.id = QUuid(u"00000000-0000-0000-0000-00000000000a"_s);
    twinB.id = QUuid(u"00000000-0000-0000-0000-000000000009"_s);
    twinB.text = u"b"_s;

    QStringList order;
    for (const auto& piece : sortTranscriptSegments({late, meLong, twinA, remote, meShort, twinB}))
        order << piece.text;
    EXPECT_EQ(order, (QStringList{u"b"_s, u"a"_s, u"remote"_s, u"me short"_s, u"me long"_s, u"late"_s}));
}

TEST_F(MeetingTranscriptMarkdownTest, SaveWritesTheFileAndLogsNoPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MeetingTranscript transcript = bareMarkdownMeeting();
    // The text has non-ASCII letters, so reading the file back as UTF-8 checks the encoding as
    // well.
    transcript.segments = {markdownSegment(SpeakerLabel::me(), 1, u"Grüße"_s)};
    // Has to exist before the save whose messages it is to hold.
    LogCapture log;

    const auto written = saveMeetingTranscriptMarkdown(transcript, folder.path(), kMarkdownStart);

    const QString path = QDir(folder.path()).filePath(u"transcript.md"_s);
    ASSERT_EQ(written, std::optional<QString>(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), renderMeetingTranscriptMarkdown(transcript, kMarkdownStart));
    EXPECT_EQ(log.countStartingWith(u"[MeetingMarkdown] Saved to "_s), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(folder.path())) << line.toStdString();
    // Hidden files are listed too, so a temporary file left beside the transcript would show up.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{u"transcript.md"_s});
}

TEST_F(MeetingTranscriptMarkdownTest, FailedWriteKeepsTheOldFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath(u"transcript.md"_s);
    MeetingTranscript transcript = bareMarkdownMeeting();
    // This save uses the default file operations and leaves the bytes that every round of the loop
    // must find unchanged.
    ASSERT_TRUE(saveMeetingTranscriptMarkdown(transcript, folder.path(), kMarkdownStart));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    // A failure at any of these four steps, up to and including the rename, must leave the old
    // file as it was.
    const FileOps::Op failing[] = {FileOps::Op::open, FileOps::Op::write, FileOps::Op::fsync, FileOps::Op::rename};
    for (FileOps::Op op : failing) {
        // A new injector and a new log in each round, so that one fault and exactly one message
        // belong to one operation.
        FaultInjectingFileOps ops;
        ops.failNext(op, ENOSPC);
        // Makes the new content differ from the saved one. With equal content, an overwritten file
        // would look the same as an untouched one.
        transcript.notes = u"Changed"_s;
        LogCapture log;

        EXPECT_EQ(saveMeetingTranscriptMarkdown(transcript, folder.path(), kMarkdownStart, ops), std::nullopt);

        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), old) << int(op);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"transcript.md"_s});
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(u"[MeetingMarkdown] Failed to save: "_s));
        EXPECT_FALSE(log.lines().first().contains(folder.path())) << log.lines().first().toStdString();
    }
}

TEST_F(MeetingTranscriptMarkdownTest, MissingFolderFailsWithoutNamingIt) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    // Only the path is made, not the folder. The save must fail without creating it, and the
    // distinctive name is then searched for in the log.
    const QString gone = QDir(parent.path()).filePath(u"session-gone"_s);
    LogCapture log;

    EXPECT_EQ(saveMeetingTranscriptMarkdown(bareMarkdownMeeting(), gone, kMarkdownStart), std::nullopt);

    EXPECT_FALSE(QFile::exists(gone));
    ASSERT_EQ(log.countStartingWith(u"[MeetingMarkdown] Failed to save: "_s), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"session-gone"_s)) << line.toStdString();
}
