// The page's subtitle files as other programs read them from the disk the
// page wrote them to.
#include "DetailExportsFixture.h"

#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SubtitleReaders.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;
using namespace DetailExportTexts;

namespace {

class DetailExportActionsReadersTest : public testing::Test, protected DetailExportsFixture {};

// Rounds to the nearest millisecond instead of cutting off, since an end time may arrive as a sum
// of two doubles: 13.4999999 still becomes 13500, where truncation would give 13499 and break an
// exact comparison.
qint64 detailMilliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

// "HH:MM:SS,mmm" (or with ".") as milliseconds.
qint64 clockMilliseconds(const QString& clock) {
    // Both decimal marks become a dot, so one parser serves SRT and WebVTT: "00:00:12,500" splits
    // into 00, 00 and 12.500 and yields 12500.
    const QStringList parts = QString(clock).replace(u',', u'.').split(u':');
    // The -1 is what cueTimes filters on: a text without exactly two colons is no clock. Fields
    // that aren't numbers count as 0 instead of being refused.
    if (parts.size() != 3)
        return -1;
    return detailMilliseconds(parts[0].toInt() * 3600.0 + parts[1].toInt() * 60.0 + parts[2].toDouble());
}

// The timing lines of an SRT or WebVTT text, as start and end milliseconds.
QList<std::pair<qint64, qint64>> cueTimes(const QString& text) {
    QList<std::pair<qint64, qint64>> times;
    for (const QString& line : text.split(u'\n')) {
        // Spoken words can hold the arrow too. "a --> b, fine." also splits in two, but its left
        // part has no colons, gives -1, and the line is dropped.
        const QStringList ends = line.split(u" --> "_s);
        if (ends.size() == 2 && clockMilliseconds(ends[0]) >= 0)
            times.append({clockMilliseconds(ends[0]), clockMilliseconds(ends[1])});
    }
    return times;
}

// A meeting-length turn, a short answer and a name with markup in it.
void giveReaderSpeakers(DetailExportsFixture& fixture, Message& note) {
    fixture.giveSpeakers(note, {{u"S1"_s, u"Ann"_s}, {u"S2"_s, u"<Bob> & Co"_s}});
    // Each piece sets up its own check: the first is too long for one cue, the second lasts 0.25 s
    // with free time after it until 14 s, and the third has an arrow in its words that could pass
    // for a timing line.
    fixture.alignAs({
        DetailExportsFixture::piece(0, u"S1"_s,
                                    u"we start with the numbers of the quarter and then go through every team "
                                    u"one at a time so nobody waits too long"_s,
                                    0.5, 12.25),
        DetailExportsFixture::piece(1, u"S2"_s, u"x < y & z > w"_s, 12.5, 12.75),
        DetailExportsFixture::piece(2, u"S1"_s, u"a --> b, fine."_s, 14, 16.5),
    });
}

TEST_F(DetailExportActionsReadersTest, ffprobeReadsEverySpeakerSrtCueAtItsTimes) {
    REQUIRE_TOOLS(u"ffprobe"_s);
    const auto note = addNote(u"text"_s, u"[00:00:00.500 --> 00:00:16.500] words"_s);
    giveReaderSpeakers(*this, *note);
    actions(note).exportSRT();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    TempDir folder;
    const QString path = folder.file(u"speakers.srt"_s);
    dialogs.saveTo(path);
    const QString srt = QString::fromUtf8(readFileBytes(path));
    // The expected times come from the written file itself, so the loop below compares two
    // readings of the same bytes. Four cues or more means that the long turn was split.
    const QList<std::pair<qint64, qint64>> expected = cueTimes(srt);
    ASSERT_GE(expected.size(), 4) << srt.toStdString();
    // With "-v error" the error stream carries complaints only, hence the check that it is empty.
    // Each csv row starts with the section name, so start and duration are fields 1 and 2.
    const SubtitleReaderRun run = runSubtitleReader(
        u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"packet=pts_time,duration_time"_s, u"-of"_s,
                       u"csv"_s, path});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    const QStringList packets = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(packets.size(), expected.size()) << run.output.toStdString();
    for (qsizetype i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(packets[i].toStdString());
        const QStringList fields = packets[i].split(u',');
        ASSERT_GE(fields.size(), 3);
        const double start = fields[1].toDouble();
        const double duration = fields[2].toDouble();
        EXPECT_EQ(detailMilliseconds(start), expected[i].first);
        // ffprobe reports a length, not an end, so the end is rebuilt before rounding: 12.5 plus 1
        // gives 13500.
        EXPECT_EQ(detailMilliseconds(start + duration), expected[i].second);
    }
    // The quarter-second answer is held for a second, up to the next cue's start.
    EXPECT_EQ(expected[expected.size() - 2], (std::pair<qint64, qint64>{12'500, 13'500}));
}

TEST_F(DetailExportActionsReadersTest, speakerWebVttIsEscapedAndPassesAStrictReader) {
    REQUIRE_NOTHING_MISSING(missingWebVttReader(QStringLiteral(MURMUR_DETAIL_EXPORTS_WEBVTT_READER)));
    const auto note = addNote(u"text"_s, u"[00:00:00.500 --> 00:00:16.500] words"_s);
    giveReaderSpeakers(*this, *note);
    actions(note).exportWebVTT();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    TempDir folder;
    const QString path = folder.file(u"speakers.vtt"_s);
    dialogs.saveTo(path);
    const QString vtt = QString::fromUtf8(readFileBytes(path));
    EXPECT_TRUE(vtt.startsWith(u"WEBVTT\n\n"_s));
    EXPECT_TRUE(vtt.contains(u"<v &lt;Bob&gt; &amp; Co>x &lt; y &amp; z &gt; w</v>"_s)) << vtt.toStdString();
    EXPECT_FALSE(vtt.contains(u"a --> b"_s)) << "no cue line can pass for a timing line";
    const QList<std::pair<qint64, qint64>> expected = cueTimes(vtt);

    const SubtitleReaderRun run =
        runSubtitleReader(webVttPython(), {QStringLiteral(MURMUR_DETAIL_EXPORTS_WEBVTT_READER), path});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Output that isn't JSON turns into an empty array here, which then differs from the cue
    // count.
    const QJsonArray captions = QJsonDocument::fromJson(run.output).array();
    ASSERT_EQ(captions.size(), expected.size()) << run.output.toStdString();
    QString words;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QJsonObject caption = captions[i].toObject();
        EXPECT_EQ(clockMilliseconds(caption[u"start"].toString()), expected[i].first);
        EXPECT_EQ(clockMilliseconds(caption[u"end"].toString()), expected[i].second);
        // The raw text keeps its escapes, so the arrow is looked for in escaped form below. The
        // line break keeps the words of two captions from joining into a false match.
        words += caption[u"raw"].toString() + u'\n';
    }
    EXPECT_TRUE(words.contains(u"a --&gt; b, fine."_s)) << words.toStdString();
}

} // namespace
