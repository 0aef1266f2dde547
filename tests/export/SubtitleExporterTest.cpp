/*
 * Tests how an exported file gets its name and how export formats map to raw texts, display names
 * and the subtitle flag. The naming tests build their notes through noteWith(), which sets just
 * the title, file name and time text. The format test checks the mapping in both directions, and
 * the order of the full list.
 */
#include "export/SubtitleExporter.h"
#include "export/TranscriptExportFormat.h"

#include "library/record/Message.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name only labels a failing case. A title that is unset and one that is empty are separate
// inputs, and both fall through to the file name.
struct BaseNameCase {
    const char* name;
    std::optional<QString> title;
    std::optional<QString> originalFilename;
    QString expected;
};

std::unique_ptr<Message> noteWith(const BaseNameCase& c) {
    // The time text is the last fallback: with no usable title or file name it gives "Transcript
    // 2026-12-19 10.05", its colon turned into a dot.
    auto note = std::make_unique<Message>(QUuid::createUuid(), u"2026-12-19 10:05"_s, 1.0, MessageSourceType::imported,
                                          c.originalFilename);
    note->setTitle(c.title);
    return note;
}

} // namespace

TEST(SubtitleExporter, baseFileNameTakesTitleThenFileNameThenTimeAndCleansThem) {
    // A colon becomes a dot, a slash becomes a hyphen and one trailing media extension goes, so
    // "Talk: part 1/2.mp3" gives "Talk. part 1-2".
    const BaseNameCase cases[] = {
        {"title with colon, slash and mp3", u"Talk: part 1/2.mp3"_s, std::nullopt, u"Talk. part 1-2"_s},
        {"another extension stays", u"Notes.final"_s, std::nullopt, u"Notes.final"_s},
        {"media extension in upper case", u"Interview.M4A"_s, std::nullopt, u"Interview"_s},
        {"only the last extension goes", u"clip.mp4.mov"_s, std::nullopt, u"clip.mp4"_s},
        {"empty title takes the file name", u""_s, u"meeting.wav"_s, u"meeting"_s},
        {"no title takes the file name", std::nullopt, u"a:b.flac"_s, u"a.b"_s},
        {"empty title and no file name", u""_s, std::nullopt, u"Transcript 2026-12-19 10.05"_s},
        {"empty file name", std::nullopt, u""_s, u"Transcript 2026-12-19 10.05"_s},
        {"a dot in a folder part is no extension", u"v1.mp3/take"_s, std::nullopt, u"v1.mp3-take"_s},
    };
    for (const BaseNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubtitleExporter::baseFileName(*noteWith(c)), c.expected);
    }
}

TEST(SubtitleExporter, suggestedFileNameAddsTheExtensionOfTheLocation) {
    const std::unique_ptr<Message> note = noteWith({"", u"Talk"_s, std::nullopt, {}});
    EXPECT_EQ(SubtitleExporter::suggestedFileName(*note, u"/data/audio/abc.m4a"_s), u"Talk.m4a"_s);
    // The dot belongs to the folder, so the location has no extension and the name gets no dot.
    EXPECT_EQ(SubtitleExporter::suggestedFileName(*note, u"/data/au.dio/abc"_s), u"Talk"_s);
}

TEST(TranscriptExportFormat, namesRawTextsAndSubtitles) {
    struct Case {
        TranscriptExportFormat format;
        QString raw;
        QString display;
        bool subtitle;
    };
    const Case cases[] = {
        {TranscriptExportFormat::text, u"txt"_s, u"Text"_s, false},
        {TranscriptExportFormat::markdown, u"md"_s, u"Markdown"_s, false},
        {TranscriptExportFormat::word, u"docx"_s, u"DOCX"_s, false},
        {TranscriptExportFormat::srt, u"srt"_s, u"SRT"_s, true},
        {TranscriptExportFormat::vtt, u"vtt"_s, u"VTT"_s, true},
    };
    QList<TranscriptExportFormat> order;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        order.append(c.format);
        EXPECT_EQ(transcriptExportFormatRawText(c.format), c.raw);
        EXPECT_EQ(transcriptExportFormatFromRaw(c.raw), c.format);
        EXPECT_EQ(transcriptExportFormatDisplayName(c.format), c.display);
        EXPECT_EQ(transcriptExportFormatIsSubtitle(c.format), c.subtitle);
    }
    // The table's order is the expected one, so a new format needs a row at its place in the list.
    EXPECT_EQ(allTranscriptExportFormats(), order);
    // Raw texts match only in their exact case.
    EXPECT_EQ(transcriptExportFormatFromRaw(u"TXT"_s), std::nullopt);
    EXPECT_EQ(transcriptExportFormatFromRaw(u""_s), std::nullopt);
}
