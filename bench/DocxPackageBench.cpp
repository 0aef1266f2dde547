// The Word file of a three-hour meeting: 2,500 turns of four speakers in the
// conversation-with-times layout, made into a package by the export
// (document writer, DEFLATE, ZIP, normalisation), against the same writer's
// XML parts written to a folder and zipped by `zip -q -X`, in the same run.
// The ratio of the two is the figure with a goal (at most 1.5); the second
// ratio leaves the XML writing out of zip's side, to show what our ZIP code
// and the normalisation cost beside the tool alone. Each figure is the best
// of five. The exit status says whether the first ratio met its goal.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "export/DocxDocumentWriter.h"
#include "export/DocxPackage.h"

#include "BenchTimings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kTurns = bench::sized(2'500, 25);
constexpr double kMeetingSeconds = 3 * 3600.0;

QString turnTime(double seconds) {
    const int s = static_cast<int>(seconds);
    if (s < 3600)
        return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
    return u"%1:%2:%3"_s.arg(s / 3600).arg((s % 3600) / 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

// Turns of one to four sentences, as a meeting's speakers take them.
QList<ConversationExport::Paragraph> meetingParagraphs() {
    const QStringList sentences{
        u"So let's go through the release plan once more before we decide."_s,
        u"The figures for the last quarter came in yesterday, and they look better than we feared."_s,
        u"I'd rather we moved the date by a week than shipped with the import bug."_s,
        u"Right."_s,
        u"Can you share the tracker so everyone sees the open items?"_s,
        u"We checked the translations, but the German texts still need a review."_s,
        u"That's a fair point; the support team asked for the same thing last month."_s,
        u"Let's take that offline and come back to it on Thursday."_s,
    };
    const QStringList speakers{u"Speaker 1"_s, u"Speaker 2"_s, u"Anna Müller"_s, u"Speaker 4"_s};
    QList<ConversationExport::Paragraph> paragraphs;
    paragraphs.reserve(kTurns);
    for (int i = 0; i < kTurns; ++i) {
        QStringList turn;
        for (int s = 0; s <= (i * 7) % 4; ++s)
            turn.append(sentences[(i * 3 + s) % sentences.size()]);
        paragraphs.append({{u"["_s + turnTime(i * kMeetingSeconds / kTurns) + u"] "_s, false},
                           {speakers[(i * 5) % speakers.size()] + u":"_s, true},
                           {u" "_s + turn.join(u' '), false}});
    }
    return paragraphs;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(u"zip"_s).isEmpty()) {
        std::printf("docx_package skipped: zip is not installed\n");
        bench::reportGoalNotJudged("Word export / its parts written and zipped by zip", "zip is not installed");
        return 0;
    }
    const QList<ConversationExport::Paragraph> paragraphs = meetingParagraphs();
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkpath(u"parts/_rels"_s) ||
        !QDir(folder.path()).mkpath(u"parts/word"_s)) {
        std::fprintf(stderr, "docx_package: cannot make a temporary folder\n");
        return 1;
    }
    const QString partsFolder = folder.filePath(u"parts"_s);
    const QString zipped = folder.filePath(u"zipped.docx"_s);
    bool zipFailed = false;
    const auto zipParts = [&](const QList<DocxDocumentWriter::Part>& parts) {
        QFile::remove(zipped);
        QStringList arguments{u"-q"_s, u"-X"_s, zipped};
        for (const DocxDocumentWriter::Part& part : parts) {
            zipFailed |= !writeFile(partsFolder + u'/' + QString::fromUtf8(part.name), part.xml);
            arguments.append(QString::fromUtf8(part.name));
        }
        QProcess zip;
        zip.setWorkingDirectory(partsFolder);
        zip.start(u"zip"_s, arguments);
        zipFailed |= !zip.waitForFinished(60'000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0;
    };

    const QList<DocxDocumentWriter::Part> ready = DocxDocumentWriter::parts(DocxPackage::attributedDocument(paragraphs));
    QByteArray package;
    double exportSeconds = 1e9;
    double partsSeconds = 1e9;
    double zipSeconds = 1e9;
    double zipReadySeconds = 1e9;
    // Interleaved, so that both see the same state of a shared machine.
    for (int run = 0; run < bench::rounds(5); ++run) {
        exportSeconds =
            std::min(exportSeconds, bench::secondsOf([&] { package = DocxPackage::makeDocument(paragraphs); }));
        partsSeconds = std::min(partsSeconds, bench::secondsOf([&] { DocxDocumentWriter::parts(DocxPackage::attributedDocument(paragraphs)); }));
        zipSeconds = std::min(zipSeconds, bench::secondsOf([&] { zipParts(DocxDocumentWriter::parts(DocxPackage::attributedDocument(paragraphs))); }));
        zipReadySeconds = std::min(zipReadySeconds, bench::secondsOf([&] { zipParts(ready); }));
    }
    if (zipFailed) {
        std::fprintf(stderr, "docx_package: zip failed\n");
        return 1;
    }
    const qint64 zippedSize = QFileInfo(zipped).size();
    std::printf("docx_package paragraphs=%lld document_xml_bytes=%lld package_bytes=%lld zip_bytes=%lld "
                "export_ms=%.1f xml_parts_ms=%.1f parts_written_and_zipped_ms=%.1f ratio=%.2f goal_ratio=1.50 "
                "zip_of_ready_parts_ms=%.1f ratio_to_zip_alone=%.2f\n",
                static_cast<long long>(paragraphs.size()), static_cast<long long>(ready[2].xml.size()),
                static_cast<long long>(package.size()), static_cast<long long>(zippedSize), exportSeconds * 1e3,
                partsSeconds * 1e3, zipSeconds * 1e3, exportSeconds / zipSeconds, zipReadySeconds * 1e3,
                exportSeconds / zipReadySeconds);
    const bool met =
        bench::reportGoal({"Word export / its parts written and zipped by zip", 1.5, "x"}, exportSeconds / zipSeconds);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
