/*
 * Renders a set of awkward cue words as SRT and WebVTT files and has outside programs read them
 * back, so that independent parsers judge the export. readerDocument builds a document in one
 * style, writtenFile puts its rendering into a temporary folder, and runSubtitleReader runs
 * ffprobe or a Python script on that path. Word i, cue i and the reader's entry i belong together,
 * so both tests check the counts before they compare by index.
 */
#include "export/SubtitleExportDocument.h"

#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SubtitleReaders.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Words that trouble subtitle readers: an arrow, markup characters, a NUL,
// a right-to-left override, emoji sequences, a comma time and a bare number.
const QStringList kReaderWords = {
    u"Hello world."_s,
    u"a --> b"_s,
    u"x < y & z > w"_s,
    u"be\u0000fore"_s,
    u"\u202Eevil\u202C text"_s,
    u"\U0001F469\u200D\U0001F469\u200D\U0001F467 family \U0001F1E9\U0001F1EA"_s,
    u"at 00:00:01,000 sharp"_s,
    u"42"_s,
};

// Gives word i the start 1.25 * i and an end 0.9995 s later: word 1 runs from 1.25 to 2.2495 and
// word 2 starts at 2.5, so the lines never overlap. The ends fall between two whole milliseconds,
// which brings rounding into play.
QString readerTimedText() {
    QString text;
    for (qsizetype i = 0; i < kReaderWords.size(); ++i) {
        const double start = 1.25 * double(i);
        text += u"[%1 --> %2] %3\n"_s.arg(SubtitleCue::formatTimestamp(u".", start),
                                           SubtitleCue::formatTimestamp(u".", start + 0.9995), kReaderWords[i]);
    }
    return text;
}

// The style is not handed to build; it follows from the inputs. Speaker turns ask for a speaker
// style and the webVtt flag picks the format, so both must be set to match the style wanted here.
SubtitleExportDocument readerDocument(SubtitleExportDocument::Style style) {
    FakeSpeakerAlignment alignment;
    SubtitleSpeakerData speakers;
    const bool withSpeakers =
        style == SubtitleExportDocument::Style::speakerSRT || style == SubtitleExportDocument::Style::speakerVTT;
    if (withSpeakers) {
        // These blocks repeat the words and times of readerTimedText, so the same expectations
        // hold for the plain and the speaker styles. Even indexes go to S1 and odd ones to S2.
        for (qsizetype i = 0; i < kReaderWords.size(); ++i) {
            const double start = 1.25 * double(i);
            alignment.blocksOtherwise.append({i, i % 2 ? u"S2"_s : u"S1"_s, std::nullopt, u"k%1"_s.arg(i),
                                              kReaderWords[i], start, start + 0.9995});
        }
        speakers.speakerTurns = QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 1}};
        // Only S2 gets a name of its own, one full of markup characters and an arrow, so that the
        // name is as hard on the readers as the words are.
        speakers.speakerNames = QMap<QString, QString>{{u"S2"_s, u"<Bob> & --> Co"_s}};
    }
    const bool webVtt =
        style == SubtitleExportDocument::Style::plainVTT || style == SubtitleExportDocument::Style::speakerVTT;
    return SubtitleExportDocument::build(readerTimedText(), speakers, webVtt, false, alignment);
}

// Returns an empty path when the file cannot be opened or written, which callers can assert on.
// The QFile is closed as it goes out of scope, so the text is on disk before a reader process
// opens the path.
QString writtenFile(const TempDir& folder, const QString& name, const QString& text) {
    const QString path = folder.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return {};
    return path;
}

// Readers print times as decimal text, so doubles are compared as whole milliseconds instead of
// bit by bit: 2.25 becomes 2250. llround rounds halves away from zero.
qint64 milliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

// The directory is fixed at compile time, so the script is found whatever the working directory of
// the test run is.
QString webVttScript() {
    return QStringLiteral(MURMUR_EXPORT_SUBTITLE_TEST_DIR) + u"/read_webvtt.py"_s;
}

// Names are looked up by the enumerator's number, so this array must keep the order of the enum,
// and a new style needs an entry here. GoogleTest wants such names unique and made of letters and
// digits.
std::string readerStyleName(const ::testing::TestParamInfo<SubtitleExportDocument::Style>& info) {
    const char* const names[] = {"plainSRT", "plainVTT", "speakerSRT", "speakerVTT"};
    return names[int(info.param)];
}

class SubtitleExportDocumentReaders : public ::testing::TestWithParam<SubtitleExportDocument::Style> {};

// ffmpeg's demuxers give one packet per cue, at the cue's times to the
// millisecond, for every style.
TEST_P(SubtitleExportDocumentReaders, ffprobeReadsEveryCueAtItsTimes) {
    REQUIRE_TOOLS(u"ffprobe"_s);
    const SubtitleExportDocument document = readerDocument(GetParam());
    // One cue for each word: a word that was split or dropped would shift the later cues against
    // the packets.
    ASSERT_EQ(document.cues.size(), kReaderWords.size());
    TempDir folder;
    const bool webVtt = GetParam() == SubtitleExportDocument::Style::plainVTT ||
                        GetParam() == SubtitleExportDocument::Style::speakerVTT;
    const QString path = writtenFile(folder, webVtt ? u"cues.vtt"_s : u"cues.srt"_s, document.render());
    ASSERT_FALSE(path.isEmpty());
    const SubtitleReaderRun run = runSubtitleReader(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s,
                                                   u"packet=pts_time,duration_time"_s, u"-of"_s, u"csv"_s, path});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // With "-v error" ffprobe writes nothing but errors to its error stream, so an empty stream
    // means the demuxer had no complaint even though the exit code alone may be 0.
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    const QStringList packets = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(packets.size(), document.cues.size()) << run.output.toStdString();
    for (qsizetype i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(packets[i].toStdString());
        // "packet", the time, the duration, and for WebVTT the cue's side data.
        const QStringList fields = packets[i].split(u',');
        ASSERT_GE(fields.size(), 3);
        const double start = fields[1].toDouble();
        const double duration = fields[2].toDouble();
        EXPECT_EQ(milliseconds(start), milliseconds(document.cues[i].startTime));
        // The packet carries a duration, not an end. The sum is rounded once, as rounding both
        // parts first could be off by a millisecond. A packet at 2.5 lasting 1.0 ends at 3500.
        EXPECT_EQ(milliseconds(start + duration), milliseconds(document.cues[i].endTime));
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, SubtitleExportDocumentReaders,
                         ::testing::Values(SubtitleExportDocument::Style::plainSRT,
                                           SubtitleExportDocument::Style::plainVTT,
                                           SubtitleExportDocument::Style::speakerSRT,
                                           SubtitleExportDocument::Style::speakerVTT),
                         readerStyleName);

// webvtt-py rejects a whole file for one malformed cue; both WebVTT styles
// pass it with every cue's times and words.
TEST(SubtitleExportDocumentWebVttReader, parsesEveryWebVttDocumentStrictly) {
    REQUIRE_NOTHING_MISSING(missingWebVttReader(webVttScript()));
    TempDir folder;
    // The reader is strict: a bare arrow in a cue's words fails the file.
    const QString broken =
        writtenFile(folder, u"broken.vtt"_s, u"WEBVTT\n\n00:00:00.000 --> 00:00:01.000\na --> b\n"_s);
    // Shows first that the script can refuse a file, with exit code 2. Without this, the zero exit
    // codes below would prove little.
    EXPECT_EQ(runSubtitleReader(webVttPython(), {webVttScript(), broken}).exitCode, 2);

    for (SubtitleExportDocument::Style style :
         {SubtitleExportDocument::Style::plainVTT, SubtitleExportDocument::Style::speakerVTT}) {
        SCOPED_TRACE(int(style));
        const SubtitleExportDocument document = readerDocument(style);
        // The style's number is part of the name, so the two documents do not overwrite each other
        // in the shared folder.
        const QString path = writtenFile(folder, u"cues-%1.vtt"_s.arg(int(style)), document.render());
        ASSERT_FALSE(path.isEmpty());
        const SubtitleReaderRun run = runSubtitleReader(webVttPython(), {webVttScript(), path});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QJsonArray captions = QJsonDocument::fromJson(run.output).array();
        ASSERT_EQ(captions.size(), document.cues.size());
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const QJsonObject caption = captions[i].toObject();
            const SubtitleExportDocument::Cue& cue = document.cues[i];
            EXPECT_EQ(caption[u"start"].toString(), SubtitleCue::formatTimestamp(u".", cue.startTime));
            EXPECT_EQ(caption[u"end"].toString(), SubtitleCue::formatTimestamp(u".", cue.endTime));
            QString words = caption[u"raw"].toString();
            // "&amp;" is decoded last. Decoded first, an escaped "&amp;lt;" would turn into "&lt;"
            // and then wrongly into "<".
            words.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&amp;"_s, u"&"_s);
            // A NUL stands between words: it comes out as a blank.
            QString expected = kReaderWords[i];
            expected.replace(QChar(u'\0'), QChar(u' '));
            // Looks for the words inside the raw text instead of asking for equality, because the
            // speaker style writes a voice tag around them. The override characters and emoji
            // sequences must come through unchanged.
            EXPECT_TRUE(words.contains(expected)) << words.toStdString();
        }
    }
}

} // namespace
