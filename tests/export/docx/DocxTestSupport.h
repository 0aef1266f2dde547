#pragma once

#include "export/ConversationExportRun.h"
#include "export/DocxPackage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <optional>

using DocxParagraphs = QList<ConversationExport::Paragraph>;

// What a program said and how it ended; `exitCode` is -1 when it did not
// start or did not end in time.
struct DocxProgramResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

inline DocxProgramResult runDocxProgram(const QString& program, const QStringList& arguments,
                                        const QByteArray& input = {}, const QString& folder = {},
                                        int timeoutMs = 180'000,
                                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    DocxProgramResult result;
    if (!process.waitForStarted(30'000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

inline bool writeDocxTestFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The uncompressed data of the named entry; none when the package has no
// such entry.
inline std::optional<QByteArray> docxPart(const QByteArray& package, const QByteArray& name) {
    for (const DocxPackage::Entry& entry : DocxPackage::readEntries(package)) {
        if (entry.name != name)
            continue;
        if (entry.method == 0)
            return entry.payload;
        return DocxPackage::inflate(entry.payload, entry.size, QString::fromUtf8(name));
    }
    return std::nullopt;
}

// The paragraphs and runs of a document part as a reader finds them: a run is
// bold when its properties hold a bold element.
inline DocxParagraphs docxParagraphsOf(const QByteArray& documentXml) {
    DocxParagraphs paragraphs;
    QXmlStreamReader xml(documentXml);
    ConversationExport::Run run;
    bool inRun = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.qualifiedName();
            if (name == u"w:p") {
                paragraphs.append(ConversationExport::Paragraph{});
            } else if (name == u"w:r") {
                run = {};
                inRun = true;
            } else if (name == u"w:b" && inRun) {
                run.bold = true;
            } else if (name == u"w:t" && inRun) {
                run.text += xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.qualifiedName() == u"w:r") {
            if (!paragraphs.isEmpty())
                paragraphs.last().append(run);
            inRun = false;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return paragraphs;
}

inline DocxParagraphs docxParagraphsOfPackage(const QByteArray& package) {
    const std::optional<QByteArray> document = docxPart(package, "word/document.xml");
    EXPECT_TRUE(document.has_value()) << "no word/document.xml in the package";
    return document ? docxParagraphsOf(*document) : DocxParagraphs{};
}

inline ConversationExport::Run plainRun(const QString& text) {
    return {text, false};
}

inline ConversationExport::Run boldRun(const QString& text) {
    return {text, true};
}

// The speaker layouts as the layout builders make them, by hand: name above,
// conversation with times, conversation; and a transcript without speakers.
struct DocxLayoutFixture {
    const char* name;
    DocxParagraphs paragraphs;
};

inline QList<DocxLayoutFixture> docxLayoutFixtures() {
    using namespace Qt::Literals::StringLiterals;
    return {
        {"name-above",
         {{boldRun(u"Speaker 1"_s)},
          {plainRun(u"Hello, and welcome to the planning call."_s)},
          {plainRun(u"Let's start with the budget."_s)},
          {boldRun(u"Speaker 2"_s)},
          {plainRun(u"Thanks. The numbers came in yesterday."_s)}}},
        {"conversation-with-times",
         {{plainRun(u"[0:05] "_s), boldRun(u"Speaker 1:"_s), plainRun(u" Hello, and welcome."_s)},
          {plainRun(u"[1:15] "_s), boldRun(u"Speaker 2:"_s), plainRun(u" Yes."_s)},
          {plainRun(u"[1:02:05] "_s), boldRun(u"Team A:"_s), plainRun(u" 会議を始めます。"_s)}}},
        {"conversation",
         {{boldRun(u"Speaker 1:"_s), plainRun(u" Hello, and welcome."_s)},
          {boldRun(u"Speaker 2:"_s), plainRun(u" Yes."_s)}}},
        {"no-speakers",
         {{plainRun(u"The first paragraph of a note."_s)}, {plainRun(u"And a second one, with ümlauts."_s)}}},
        {"empty", {}},
    };
}

// The text a plain-text reader gives for the paragraphs: the runs of each
// paragraph one after the other, one line per paragraph.
inline QString docxPlainText(const DocxParagraphs& paragraphs) {
    QStringList lines;
    for (const ConversationExport::Paragraph& paragraph : paragraphs) {
        QString line;
        for (const ConversationExport::Run& run : paragraph)
            line += run.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}
