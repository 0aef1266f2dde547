#include "export/DocxPackage.h"

#include "DocxTestSupport.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixtures' documents and one of text that needs the writer's care,
// each with the paragraphs a reader must find: the text less what XML cannot hold.
struct ReaderDocument {
    DocxLayoutFixture document;
    DocxParagraphs expected;
};

QList<ReaderDocument> documentsForReaders() {
    QList<ReaderDocument> documents;
    for (const DocxLayoutFixture& fixture : docxLayoutFixtures())
        documents.append({fixture, fixture.paragraphs});
    QString controls = u"Bell\u0007 and NUL"_s;
    controls.append(QChar(0));
    controls.append(u" and a lone "_s).append(QChar(0xD83D)).append(u"surrogate"_s);
    const DocxParagraphs common{
        {boldRun(u"A & B <team>:"_s), plainRun(u" \"quoted\" ]]> 5 > 3"_s)},
        {plainRun(u"\u202Ereversed\u202C and שלום"_s)},
        {plainRun(u"👩‍👩‍👧 family, 🇯🇵 flag, 👍🏽 thumbs"_s)},
    };
    DocxParagraphs bad = common;
    bad.insert(1, {plainRun(controls)});
    DocxParagraphs kept = common;
    kept.insert(1, {plainRun(u"Bell and NUL and a lone surrogate"_s)});
    documents.append({{"bad-input", bad}, kept});
    return documents;
}

// LibreOffice with a profile of its own under `folder`, so that no test
// touches the user's and two runs never share one. Its home and temporary
// folders are there too: beside the profile it writes the desktop's settings
// cache under the home folder and its own work folders under the temporary
// one, which the runs of a parallel suite would otherwise share.
DocxProgramResult runLibreOffice(const TempDir& folder, const QString& filter, const QStringList& files) {
    for (const QString& name : {u"home"_s, u"tmp"_s})
        QDir().mkpath(folder.file(name));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, folder.file(u"home"_s));
    environment.insert(u"TMPDIR"_s, folder.file(u"tmp"_s));
    environment.remove(u"XDG_CACHE_HOME"_s);
    environment.remove(u"XDG_CONFIG_HOME"_s);
    QStringList arguments{u"-env:UserInstallation="_s + QUrl::fromLocalFile(folder.file(u"profile"_s)).toString(),
                          u"--headless"_s,
                          u"--convert-to"_s,
                          filter,
                          u"--outdir"_s,
                          folder.file(u"out"_s)};
    arguments += files;
    return runDocxProgram(u"soffice"_s, arguments, {}, {}, 180'000, environment);
}

QString readConverted(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"<no output %1>"_s.arg(path);
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes).replace(u"\r\n"_s, u"\n"_s);
}

} // namespace

TEST(DocxReaders, unzipAndXmllintAcceptEveryPartOfEveryDocument) {
    REQUIRE_TOOLS(u"unzip"_s, u"xmllint"_s);
    const TempDir folder;
    for (const auto& [document, expected] : documentsForReaders()) {
        SCOPED_TRACE(document.name);
        const QByteArray package = DocxPackage::makeDocument(document.paragraphs);
        const QString path = folder.file(QString::fromUtf8(document.name) + u".docx"_s);
        ASSERT_TRUE(writeDocxTestFile(path, package));
        const DocxProgramResult tested = runDocxProgram(u"unzip"_s, {u"-tq"_s, path});
        EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
        for (const DocxPackage::Entry& entry : DocxPackage::readEntries(package)) {
            SCOPED_TRACE(entry.name.toStdString());
            const QString part = folder.file(u"part.xml"_s);
            ASSERT_TRUE(writeDocxTestFile(part, docxPart(package, entry.name).value()));
            const DocxProgramResult linted = runDocxProgram(u"xmllint"_s, {u"--noout"_s, part});
            EXPECT_EQ(linted.exitCode, 0) << linted.errors.toStdString();
        }
    }
}

TEST(DocxReaders, libreOfficeReadsEachDocumentAsItsParagraphs) {
    REQUIRE_TOOLS(u"soffice"_s);
    const TempDir folder;
    const QList<ReaderDocument> documents = documentsForReaders();
    QStringList files;
    for (const auto& [document, expected] : documents) {
        files.append(folder.file(QString::fromUtf8(document.name) + u".docx"_s));
        ASSERT_TRUE(writeDocxTestFile(files.last(), DocxPackage::makeDocument(document.paragraphs)));
    }
    // One start for every document: LibreOffice takes seconds to start.
    // It exits with 0 even when it could not load a file, so the outputs
    // are what tells. The plain "Text" filter writes in the locale's
    // character set, which is ASCII under the C locale: UTF-8 is asked for.
    const DocxProgramResult converted = runLibreOffice(folder, u"txt:Text (encoded):UTF8"_s, files);
    ASSERT_EQ(converted.exitCode, 0) << converted.errors.toStdString();
    for (const auto& [document, expected] : documents) {
        SCOPED_TRACE(document.name);
        const QString text = readConverted(folder.file(u"out/"_s + QString::fromUtf8(document.name) + u".txt"_s));
        EXPECT_EQ(text.trimmed(), docxPlainText(expected).trimmed());
        EXPECT_EQ(text.count(u'\n'), std::max<qsizetype>(expected.size(), 1));
    }
}

TEST(DocxReaders, libreOfficeShowsTheSpeakerLabelsBold) {
    REQUIRE_TOOLS(u"soffice"_s);
    const TempDir folder;
    const QString path = folder.file(u"conversation.docx"_s);
    ASSERT_TRUE(writeDocxTestFile(path, DocxPackage::makeDocument(
                                            {{plainRun(u"[0:05] "_s), boldRun(u"Speaker 1:"_s), plainRun(u" Hi."_s)},
                                             {boldRun(u"Team A:"_s), plainRun(u" Yes, plain."_s)}})));
    const DocxProgramResult converted = runLibreOffice(folder, u"html"_s, {path});
    ASSERT_EQ(converted.exitCode, 0) << converted.errors.toStdString();
    // HTML breaks its lines anywhere between words.
    const QString html = readConverted(folder.file(u"out/conversation.html"_s)).simplified();
    EXPECT_TRUE(html.contains(u"<b>Speaker 1:</b>"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<b>Team A:</b>"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<b>[0:05]"_s));
    EXPECT_FALSE(html.contains(u"<b> Hi."_s));
}
