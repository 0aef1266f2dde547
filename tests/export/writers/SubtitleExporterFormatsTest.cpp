/*
 * Checks how SubtitleExporter labels its output: MIME types, save dialog filters, raw format
 * texts, and the extension or language code put on a file name. The tests pass literal input and
 * share no state, so they can run in any order. Table cases run in a loop whose trace text names
 * the failing row.
 */
#include "export/SubtitleExporter.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(SubtitleExporterFormats, contentTypesAreTheMimeTypesOfTheExtensions) {
    struct Case {
        TranscriptExportFormat format;
        QString mime;
        // Glob of the extension this format writes; it has to lead the list of save globs.
        QString ownGlob;
    };
    const Case cases[] = {
        {TranscriptExportFormat::text, u"text/plain"_s, u"*.txt"_s},
        {TranscriptExportFormat::markdown, u"text/markdown"_s, u"*.md"_s},
        {TranscriptExportFormat::word, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s,
         u"*.docx"_s},
        {TranscriptExportFormat::srt, u"application/x-subrip"_s, u"*.srt"_s},
        {TranscriptExportFormat::vtt, u"text/vtt"_s, u"*.vtt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime.toStdString());
        const QMimeType type = SubtitleExporter::contentType(c.format);
        EXPECT_EQ(type.name(), c.mime);
        const QStringList globs = SubtitleExporter::saveFilterGlobs(c.format);
        // Calling front() on an empty list is undefined, so the case stops here when no glob came
        // back.
        ASSERT_FALSE(globs.isEmpty());
        EXPECT_EQ(globs.front(), c.ownGlob);
        // A count of one catches an own glob that was put in front but also left at its old place
        // in the list.
        EXPECT_EQ(globs.count(c.ownGlob), 1);
        const QString filter = SubtitleExporter::saveNameFilter(c.format);
        // The filter is a description followed by the globs in brackets, separated by single
        // blanks. Qt file dialogs read the patterns from those brackets.
        EXPECT_TRUE(filter.endsWith(u" ("_s + globs.join(u' ') + u')')) << filter.toStdString();
        // A filter that began with the bracket would have no description to show.
        EXPECT_FALSE(filter.startsWith(u" ("_s)) << filter.toStdString();
    }
    EXPECT_EQ(docxContentType().name(), SubtitleExporter::contentType(TranscriptExportFormat::word).name());
    EXPECT_EQ(SubtitleExporter::subtitleContentType(SubtitleFileFormat::srt).name(), u"application/x-subrip"_s);
    EXPECT_EQ(SubtitleExporter::subtitleContentType(SubtitleFileFormat::vtt).name(), u"text/vtt"_s);
    // Markdown and subtitles are kinds of text, so text viewers open them.
    for (const TranscriptExportFormat format :
         {TranscriptExportFormat::markdown, TranscriptExportFormat::srt, TranscriptExportFormat::vtt}) {
        EXPECT_TRUE(SubtitleExporter::contentType(format).inherits(u"text/plain"_s));
    }
}

TEST(SubtitleExporterFormats, subtitleFileFormatsAreTheirExtensions) {
    EXPECT_EQ(subtitleFileFormatRawText(SubtitleFileFormat::srt), u"srt"_s);
    EXPECT_EQ(subtitleFileFormatRawText(SubtitleFileFormat::vtt), u"vtt"_s);
    EXPECT_EQ(subtitleFileFormatFromRaw(u"vtt"_s), SubtitleFileFormat::vtt);
    // Raw texts match case-sensitively, unlike the file extensions below, where .MD and .VTT are
    // accepted as they stand.
    EXPECT_EQ(subtitleFileFormatFromRaw(u"SRT"_s), std::nullopt);
    EXPECT_EQ(subtitleFileFormatOf(TranscriptExportFormat::srt), SubtitleFileFormat::srt);
    EXPECT_EQ(subtitleFileFormatOf(TranscriptExportFormat::vtt), SubtitleFileFormat::vtt);
    // A format that is no subtitle gives an empty optional, so callers have to test the result
    // before using it.
    EXPECT_EQ(subtitleFileFormatOf(TranscriptExportFormat::word), std::nullopt);
}

TEST(SubtitleExporterFormats, ensureExtensionFixesTheChosenLocation) {
    struct Case {
        QString path;
        TranscriptExportFormat format;
        QString expected;
    };
    // An extension that already fits stays, whatever its case. Otherwise a final .txt is dropped
    // before the right one is added, so notes.md.txt becomes notes.md and needs nothing more.
    // Other endings count as part of the name: talk.srt saved as vtt becomes talk.srt.vtt. A dot
    // in a folder name is no extension, and neither is the leading dot of a hidden file, so .txt
    // saved as markdown becomes .txt.md.
    const Case cases[] = {
        {u"/tmp/a/notes.md"_s, TranscriptExportFormat::markdown, u"/tmp/a/notes.md"_s},
        {u"/tmp/a/notes.MD"_s, TranscriptExportFormat::markdown, u"/tmp/a/notes.MD"_s},
        {u"/tmp/a/notes.txt"_s, TranscriptExportFormat::markdown, u"/tmp/a/notes.md"_s},
        {u"/tmp/a/notes.TXT"_s, TranscriptExportFormat::word, u"/tmp/a/notes.docx"_s},
        {u"/tmp/a/notes.md.txt"_s, TranscriptExportFormat::markdown, u"/tmp/a/notes.md"_s},
        {u"/tmp/a/notes.txt"_s, TranscriptExportFormat::text, u"/tmp/a/notes.txt"_s},
        {u"/tmp/a/notes"_s, TranscriptExportFormat::text, u"/tmp/a/notes.txt"_s},
        {u"/tmp/a/name.final"_s, TranscriptExportFormat::srt, u"/tmp/a/name.final.srt"_s},
        {u"/tmp/a/talk.srt"_s, TranscriptExportFormat::vtt, u"/tmp/a/talk.srt.vtt"_s},
        {u"/tmp/a/talk.m4a"_s, TranscriptExportFormat::vtt, u"/tmp/a/talk.m4a.vtt"_s},
        {u"/tmp/a.b/notes"_s, TranscriptExportFormat::word, u"/tmp/a.b/notes.docx"_s},
        {u"/tmp/a/.hidden"_s, TranscriptExportFormat::text, u"/tmp/a/.hidden.txt"_s},
        {u"/tmp/a/.txt"_s, TranscriptExportFormat::markdown, u"/tmp/a/.txt.md"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(SubtitleExporter::ensureExtension(c.path, c.format), c.expected);
    }
}

TEST(SubtitleExporterFormats, ensureSubtitleExtensionAlwaysDropsText) {
    EXPECT_EQ(SubtitleExporter::ensureSubtitleExtension(u"/x/talk.txt"_s, SubtitleFileFormat::srt), u"/x/talk.srt"_s);
    EXPECT_EQ(SubtitleExporter::ensureSubtitleExtension(u"/x/talk.VTT"_s, SubtitleFileFormat::vtt), u"/x/talk.VTT"_s);
    // A language code looks like an extension but has to survive, or translations into different
    // languages would get the same name.
    EXPECT_EQ(SubtitleExporter::ensureSubtitleExtension(u"/x/talk.de"_s, SubtitleFileFormat::vtt),
              u"/x/talk.de.vtt"_s);
    // Dropping .txt leaves talk.vtt, which already fits, so .vtt is not added twice.
    EXPECT_EQ(SubtitleExporter::ensureSubtitleExtension(u"/x/talk.vtt.txt"_s, SubtitleFileFormat::vtt),
              u"/x/talk.vtt"_s);
}

TEST(SubtitleExporterFormats, proposedAndTranslatedFileNames) {
    EXPECT_EQ(SubtitleExporter::proposedFileName(u"Talk"_s, TranscriptExportFormat::srt), u"Talk.srt"_s);
    EXPECT_EQ(SubtitleExporter::proposedFileName(u"Talk"_s, TranscriptExportFormat::vtt), u"Talk.vtt"_s);
    // The extension is appended without looking for an old one, so the dot inside the title cuts
    // nothing off.
    EXPECT_EQ(SubtitleExporter::proposedFileName(u"Talk. 1-2"_s, TranscriptExportFormat::word), u"Talk. 1-2.docx"_s);
    struct Case {
        SubtitleFileFormat format;
        // Language code placed between the base name and the extension; without one the name is
        // the same as for an untranslated subtitle.
        std::optional<QString> code;
        QString expected;
    };
    const Case cases[] = {
        {SubtitleFileFormat::vtt, u"de"_s, u"Talk.de.vtt"_s},
        {SubtitleFileFormat::vtt, std::nullopt, u"Talk.vtt"_s},
        {SubtitleFileFormat::srt, u""_s, u"Talk.srt"_s},
        {SubtitleFileFormat::srt, u"zh-Hans"_s, u"Talk.zh-Hans.srt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(SubtitleExporter::translatedSubtitleFileName(u"Talk"_s, c.format, c.code), c.expected);
    }
}
