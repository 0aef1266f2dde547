// The export texts as the programs that read them see them: WebVTT through
// a strict WebVTT parser (python3-webvtt), SRT and WebVTT through ffprobe
// (cue count and times), Markdown through cmark's document tree. Each file
// is written as the export writes it, UTF-8.
#include "export/SubtitleExporterWriters.h"

#include "export/writers/ExportNotes.h"
#include "library/projection/DisplayProjection.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"
#include "text/TimestampedTranscriptLines.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(30'000))
        return run;
    process.closeWriteChannel();
    // Generous: a reader of 100,000 cues on a loaded machine.
    process.waitForFinished(300'000);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void writeUtf8(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.toUtf8()), text.toUtf8().size());
}

// A strict read of each file: its cues (start, end, text), or the reason
// the parser refused the file.
constexpr auto kWebVttReader = R"(import json, sys, webvtt
out = {}
for path in sys.argv[1:]:
    try:
        out[path] = {"cues": [[c.start, c.end, c.text] for c in webvtt.read(path)]}
    except Exception as error:
        out[path] = {"error": type(error).__name__ + ": " + str(error)}
json.dump(out, sys.stdout)
)";

// The Python that has the WebVTT module; empty when none has.
QString webVttPython() {
    QStringList candidates{QStandardPaths::findExecutable(u"python3"_s), u"/usr/bin/python3"_s};
    for (const QString& python : candidates) {
        if (!python.isEmpty() && runTool(python, {u"-c"_s, u"import webvtt"_s}).exitCode == 0)
            return python;
    }
    return {};
}

#define REQUIRE_WEBVTT_PYTHON(python)                                                                              \
    REQUIRE_NOTHING_MISSING((python).isEmpty() ? u"python3 with the webvtt module (python3-webvtt)"_s : QString())

struct ReadCue {
    QString start;
    QString end;
    QString text;
};

struct WebVttRead {
    QList<ReadCue> cues;
    QString error;
};

QHash<QString, WebVttRead> readWebVtt(const QString& python, const TempDir& dir, const QStringList& paths) {
    const QString script = dir.file(u"read_webvtt.py"_s);
    writeUtf8(script, QString::fromUtf8(kWebVttReader));
    const ToolRun run = runTool(python, QStringList{script} + paths);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QHash<QString, WebVttRead> reads;
    const QJsonObject all = QJsonDocument::fromJson(run.out).object();
    for (const QString& path : paths) {
        const QJsonObject file = all.value(path).toObject();
        WebVttRead read;
        read.error = file.value(u"error"_s).toString();
        for (const QJsonValue& cue : file.value(u"cues"_s).toArray()) {
            const QJsonArray fields = cue.toArray();
            read.cues.append({fields.at(0).toString(), fields.at(1).toString(), fields.at(2).toString()});
        }
        reads.insert(path, read);
    }
    return reads;
}

// ffprobe's packets of a subtitle file: one per cue, start and duration in
// seconds.
struct ProbedCue {
    double start = 0;
    double duration = 0;
};

QList<ProbedCue> probeCues(const QString& path) {
    const ToolRun run = runTool(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s,
                                               u"packet=pts_time,duration_time"_s, u"-of"_s, u"csv"_s, path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.trimmed().isEmpty()) << run.err.toStdString();
    QList<ProbedCue> cues;
    for (const QByteArray& line : run.out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // A WebVTT cue with an identifier carries side data after the times.
        if (fields.size() >= 3 && fields[0] == "packet")
            cues.append({fields[1].toDouble(), fields[2].toDouble()});
    }
    return cues;
}

// Start and end of each timing line the writer put in the text, in ms.
QList<std::pair<qint64, qint64>> writtenCueTimes(const QString& text) {
    static const QRegularExpression timing(
        u"^(\\d+):(\\d{2}):(\\d{2})[,.](\\d{3}) --> (\\d+):(\\d{2}):(\\d{2})[,.](\\d{3})$"_s,
        QRegularExpression::MultilineOption);
    QList<std::pair<qint64, qint64>> times;
    auto ms = [](const QRegularExpressionMatch& m, int first) {
        return ((m.captured(first).toLongLong() * 60 + m.captured(first + 1).toLongLong()) * 60 +
                m.captured(first + 2).toLongLong()) * 1000 + m.captured(first + 3).toLongLong();
    };
    for (auto it = timing.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        times.append({ms(match, 1), ms(match, 5)});
    }
    return times;
}

void expectProbedTimesAre(const QList<ProbedCue>& probed, const QList<std::pair<qint64, qint64>>& written) {
    ASSERT_EQ(probed.size(), written.size());
    for (qsizetype i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(qRound64(probed[i].start * 1000), written[i].first);
        EXPECT_EQ(qRound64((probed[i].start + probed[i].duration) * 1000), written[i].second);
    }
}

QString unescapedCueText(QString text) {
    static const QRegularExpression voice(u"</?v[^>]*>"_s);
    text.remove(voice);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&amp;"_s, u"&"_s);
    return text;
}

// The words of `expected` (split at whitespace), found in `read` in order.
void expectWordsInOrder(const QString& read, const QStringList& expected) {
    static const QRegularExpression whitespace(u"\\s+"_s);
    const QStringList words = read.split(whitespace, Qt::SkipEmptyParts);
    qsizetype at = 0;
    for (const QString& word : expected) {
        const qsizetype found = words.indexOf(word, at);
        ASSERT_GE(found, 0) << "missing " << word.toStdString() << " in " << read.toStdString();
        at = found + 1;
    }
}

QStringList wordsOf(const QStringList& lines) {
    static const QRegularExpression whitespace(u"\\s+"_s);
    QStringList words;
    for (const QString& line : lines)
        words += QString(line).replace(QChar(u'\0'), QChar(u' ')).split(whitespace, Qt::SkipEmptyParts);
    return words;
}

// The texts a hostile transcript holds: markup and XML specials, control
// characters, a NUL, right-to-left text with an override, emoji sequences,
// an arrow and a comma time as a subtitle file writes them.
const QStringList kBadLines{
    u"Fish & <chips> \"quoted\" 'single' </v> <b>bold</b> &amp;"_s,
    u"bell\u0007 escape\u001B[31m delete\u007F start\u0001 tab\there"_s,
    u"before"_s + QChar(u'\0') + u"after and more"_s,
    u"\u202Eevil\u202C \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD end"_s,
    u"\U0001F469\u200D\U0001F4BB \U0001F1E9\U0001F1EA \U0001F44D\U0001F3FD "
    u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 done"_s,
    u"a --> b at 00:00:03,250 and 7"_s,
};

QString timedLine(double start, double end, const QString& text) {
    return u'[' + formatLineTime(start) + u" --> "_s + formatLineTime(end) + u"] "_s + text;
}

QString badTimedText() {
    QStringList lines;
    for (qsizetype i = 0; i < kBadLines.size(); ++i)
        lines.append(timedLine(double(i) * 4, double(i) * 4 + 3.5, kBadLines[i]));
    return lines.join(u'\n');
}

// A right-to-left name behind an override, and an emoji sequence.
const QString kBadName = u"\u202E\u05D3\u05E0\u05D4 \U0001F469\u200D\U0001F4BB"_s;

std::shared_ptr<Message> badNote(bool withSpeakers) {
    auto note = exportNote(MessageSourceType::recorded, u"Fish & <chips>"_s);
    note->setTimestampedText(badTimedText());
    note->setText(kBadLines.join(u'\n'));
    note->setCachedAudioDuration(24);
    if (withSpeakers) {
        note->setSpeakerTurns(QList<SpeakerTurn>{exportTurn(u"S1"_s, 0, 8), exportTurn(u"S2"_s, 8, 16),
                                                 exportTurn(u"S1"_s, 16, 24)});
        note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"<Ann & Bob>"_s}, {u"S2"_s, kBadName}});
    }
    return note;
}

// Every text node of cmark's tree under an element of that name, in order.
struct MarkdownTree {
    QStringList headings;
    QStringList items;
    QStringList strong;
    int thematicBreaks = 0;
    int softBreaks = 0;
    QString allText;
    QString error;
};

// The elements whose content is the document's text; the whitespace
// between other elements is the tree's own indentation.
const QStringList kMarkdownTextElements{u"text"_s, u"code"_s, u"html_inline"_s, u"html_block"_s, u"code_block"_s};

MarkdownTree readMarkdown(const QString& path) {
    const ToolRun run = runTool(u"cmark"_s, {u"--to"_s, u"xml"_s, path});
    MarkdownTree tree;
    if (run.exitCode != 0) {
        tree.error = QString::fromUtf8(run.err);
        return tree;
    }
    QXmlStreamReader xml(run.out);
    QStringList open;
    QString heading, item, strong;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            open.append(xml.name().toString());
            if (xml.name() == u"thematic_break"_s)
                ++tree.thematicBreaks;
            if (xml.name() == u"softbreak"_s || xml.name() == u"linebreak"_s) {
                ++tree.softBreaks;
                tree.allText += u' ';
            }
        } else if (xml.isEndElement()) {
            const QString name = open.takeLast();
            if (name == u"heading"_s)
                tree.headings.append(std::exchange(heading, {}));
            else if (name == u"item"_s)
                tree.items.append(std::exchange(item, {}));
            else if (name == u"strong"_s)
                tree.strong.append(std::exchange(strong, {}));
            else if (name == u"paragraph"_s || name == u"heading"_s)
                tree.allText += u'\n';
        } else if (xml.isCharacters() && !open.isEmpty() && kMarkdownTextElements.contains(open.last())) {
            const QString text = xml.text().toString();
            tree.allText += text;
            if (open.contains(u"heading"_s))
                heading += text;
            if (open.contains(u"item"_s))
                item += text;
            if (open.contains(u"strong"_s))
                strong += text;
        }
    }
    if (xml.hasError())
        tree.error = xml.errorString();
    return tree;
}

} // namespace

TEST(ExportFileReaders, aStrictWebVttParserReadsEveryWebVttWeWrite) {
    const QString python = webVttPython();
    REQUIRE_WEBVTT_PYTHON(python);
    REQUIRE_TOOLS(u"ffprobe"_s);
    const TurnSpeakerAlignment alignment;
    const TempDir dir;
    struct Written {
        QString name;
        QString text;
        bool speakers;
    };
    const std::shared_ptr<Message> plain = badNote(false);
    const std::shared_ptr<Message> speakers = badNote(true);
    const QList<Written> files{
        {u"plain.vtt"_s, SubtitleExporter::convertSRTToWebVTT(SubtitleExporter::timestampedSRT(badTimedText(), false)),
         false},
        {u"speakers.vtt"_s,
         SubtitleExporter::speakerWebVTT(alignment, badTimedText(), *speakers->speakerTurns(), std::nullopt,
                                         std::nullopt, std::nullopt, speakers->speakerNames(), false),
         true},
        // A speaker SRT converted as a plain one is what a user gets from
        // another program's SRT: cue text with "label: " and an arrow.
        {u"speaker-srt.vtt"_s,
         SubtitleExporter::convertSRTToWebVTT(SubtitleExporter::speakerSRT(
             alignment, badTimedText(), *speakers->speakerTurns(), std::nullopt, std::nullopt, std::nullopt,
             speakers->speakerNames(), false)),
         true},
    };
    QStringList paths;
    for (const Written& file : files) {
        ASSERT_FALSE(file.text.isEmpty()) << file.name.toStdString();
        writeUtf8(dir.file(file.name), file.text);
        paths.append(dir.file(file.name));
    }
    const QHash<QString, WebVttRead> reads = readWebVtt(python, dir, paths);
    for (const Written& file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const WebVttRead read = reads.value(dir.file(file.name));
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        const QList<std::pair<qint64, qint64>> written = writtenCueTimes(file.text);
        ASSERT_EQ(read.cues.size(), written.size());
        QString text;
        for (const ReadCue& cue : read.cues)
            text += unescapedCueText(cue.text) + u'\n';
        EXPECT_FALSE(text.contains(QChar(u'\0')));
        expectWordsInOrder(text, wordsOf(kBadLines));
        if (file.speakers) {
            EXPECT_TRUE(file.text.contains(u"&lt;Ann &amp; Bob&gt;"_s));
        }
        expectProbedTimesAre(probeCues(dir.file(file.name)), written);
    }
}

TEST(ExportFileReaders, ffprobeReadsEveryCueOfOurSrtToTheMillisecond) {
    REQUIRE_TOOLS(u"ffprobe"_s);
    const TurnSpeakerAlignment alignment;
    const TempDir dir;
    const std::shared_ptr<Message> speakers = badNote(true);
    const QList<std::pair<QString, QString>> files{
        {u"plain.srt"_s, SubtitleExporter::timestampedSRT(badTimedText(), false)},
        {u"speakers.srt"_s,
         SubtitleExporter::speakerSRT(alignment, badTimedText(), *speakers->speakerTurns(), std::nullopt,
                                      std::nullopt, std::nullopt, speakers->speakerNames(), false)},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name.toStdString());
        writeUtf8(dir.file(name), text);
        // The NUL that would have ended ffmpeg's reading is gone: every cue
        // of the file, the last ones too, is read.
        EXPECT_FALSE(text.contains(QChar(u'\0')));
        const QList<std::pair<qint64, qint64>> written = writtenCueTimes(text);
        ASSERT_GE(written.size(), kBadLines.size());
        expectProbedTimesAre(probeCues(dir.file(name)), written);
    }
}

TEST(ExportFileReaders, cmarkSeesHeadingFrontMatterBreakAndBoldNames) {
    REQUIRE_TOOLS(u"cmark"_s);
    const TurnSpeakerAlignment alignment;
    const TempDir dir;
    for (const bool withSpeakers : {false, true}) {
        SCOPED_TRACE(withSpeakers ? "with speakers" : "without speakers");
        const std::shared_ptr<Message> note = badNote(withSpeakers);
        const QString markdown =
            SubtitleExporter::markdownText(*note, alignment, badTimedText(), DisplayProjectionReliability::exact);
        const QString path = dir.file(withSpeakers ? u"speakers.md"_s : u"plain.md"_s);
        writeUtf8(path, markdown);
        const MarkdownTree tree = readMarkdown(path);
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        ASSERT_FALSE(tree.headings.isEmpty());
        EXPECT_EQ(tree.headings.front(), u"Fish & <chips>"_s);
        QStringList front{u"date: 2026-12-30 10:00"_s, u"duration: 0:24"_s, u"source: recorded"_s};
        if (withSpeakers)
            front.append(u"speakers: <Ann & Bob>, "_s + kBadName);
        EXPECT_EQ(tree.items, front);
        EXPECT_EQ(tree.thematicBreaks, 1);
        if (withSpeakers) {
            EXPECT_EQ(tree.strong, (QStringList{u"<Ann & Bob>"_s, kBadName, u"<Ann & Bob>"_s}));
        }
        // Markdown keeps the words as they were said, unescaped, so that the
        // file reads as written in a text editor; a Markdown reader takes
        // the written "&amp;" as an entity reference. It keeps the NUL,
        // which cmark reads as U+FFFD, so the words around it come back
        // joined by that character.
        QStringList lines = kBadLines;
        lines[0].replace(u"&amp;"_s, u"&"_s);
        lines[2] = u"before\uFFFDafter and more"_s;
        // cmark reads the other control characters as they are (its HTML
        // has them); its XML writer puts U+FFFD for those XML cannot hold.
        for (QString& line : lines) {
            for (QChar& c : line) {
                if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                    c = QChar(0xFFFD);
            }
        }
        expectWordsInOrder(tree.allText, wordsOf(lines));
    }
}

TEST(ExportFileReaders, aHundredThousandTimedLinesComeBackAsAHundredThousandCuesAndLines) {
    const QString python = webVttPython();
    REQUIRE_WEBVTT_PYTHON(python);
    REQUIRE_TOOLS(u"ffprobe"_s, u"cmark"_s);
    constexpr int kLines = 100'000;
    QStringList timed;
    QStringList plain;
    timed.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        const QString words = u"line %1 & <more>"_s.arg(i);
        timed.append(timedLine(i * 2.0, i * 2.0 + 1.5, words));
        plain.append(words);
    }
    const TempDir dir;
    const QString srt = SubtitleExporter::timestampedSRT(timed.join(u'\n'), false);
    const QString vtt = SubtitleExporter::convertSRTToWebVTT(srt);
    writeUtf8(dir.file(u"long.srt"_s), srt);
    writeUtf8(dir.file(u"long.vtt"_s), vtt);

    const QList<ProbedCue> probed = probeCues(dir.file(u"long.srt"_s));
    ASSERT_EQ(probed.size(), kLines);
    EXPECT_EQ(qRound64(probed.back().start * 1000), qint64(kLines - 1) * 2000);
    EXPECT_EQ(qRound64(probed.back().duration * 1000), 1500);
    const WebVttRead read = readWebVtt(python, dir, {dir.file(u"long.vtt"_s)}).value(dir.file(u"long.vtt"_s));
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.cues.size(), kLines);
    EXPECT_EQ(unescapedCueText(read.cues.back().text), plain.back());
    EXPECT_EQ(read.cues.back().start, u"55:33:18.000"_s);

    const TurnSpeakerAlignment alignment;
    auto note = exportNote();
    note->setText(plain.join(u'\n'));
    const QString markdown =
        SubtitleExporter::markdownText(*note, alignment, timed.join(u'\n'), DisplayProjectionReliability::exact);
    writeUtf8(dir.file(u"long.md"_s), markdown);
    const MarkdownTree tree = readMarkdown(dir.file(u"long.md"_s));
    ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
    // One paragraph of the body: its lines are its soft breaks and one.
    EXPECT_EQ(tree.softBreaks + 1, kLines);
}
