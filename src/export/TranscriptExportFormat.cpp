/*
 * Translates the export formats to raw texts, menu names and subtitle formats, and raw texts back
 * to formats. Reading a raw text back searches the list that also sets the menu order, so a format
 * must be in that list to be found again.
 */
#include "export/TranscriptExportFormat.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kFormatText{"TranscriptExport", "export_format_text", "Text", "Text"};
constexpr LocalizedText kFormatMarkdown{"TranscriptExport", "export_format_markdown", "Markdown", "Markdown"};

} // namespace

// A new enumerator has to be added here by hand; without it, transcriptExportFormatFromRaw returns
// none even for that format's own raw text.
QList<TranscriptExportFormat> allTranscriptExportFormats() {
    return {TranscriptExportFormat::text, TranscriptExportFormat::markdown, TranscriptExportFormat::word,
            TranscriptExportFormat::srt, TranscriptExportFormat::vtt};
}

QString transcriptExportFormatRawText(TranscriptExportFormat format) {
    switch (format) {
    case TranscriptExportFormat::text: return u"txt"_s;
    case TranscriptExportFormat::markdown: return u"md"_s;
    case TranscriptExportFormat::word: return u"docx"_s;
    case TranscriptExportFormat::srt: return u"srt"_s;
    case TranscriptExportFormat::vtt: return u"vtt"_s;
    }
    // Reached only by a value outside the enumerators, which is then treated as plain text.
    return u"txt"_s;
}

std::optional<TranscriptExportFormat> transcriptExportFormatFromRaw(const QString& raw) {
    for (const TranscriptExportFormat format : allTranscriptExportFormats()) {
        // The comparison is exact and case-sensitive: "srt" gives the subtitle format, while "SRT"
        // or ".srt" gives none.
        if (transcriptExportFormatRawText(format) == raw)
            return format;
    }
    return std::nullopt;
}

QString transcriptExportFormatDisplayName(TranscriptExportFormat format) {
    switch (format) {
    case TranscriptExportFormat::text: return kFormatText.text();
    case TranscriptExportFormat::markdown: return kFormatMarkdown.text();
    case TranscriptExportFormat::word: return u"DOCX"_s;
    case TranscriptExportFormat::srt: return u"SRT"_s;
    case TranscriptExportFormat::vtt: return u"VTT"_s;
    }
    return {};
}

bool transcriptExportFormatIsSubtitle(TranscriptExportFormat format) {
    return format == TranscriptExportFormat::srt || format == TranscriptExportFormat::vtt;
}

QString subtitleFileFormatRawText(SubtitleFileFormat format) {
    // Any value other than vtt yields "srt", so a third subtitle format would need its own case
    // here.
    return format == SubtitleFileFormat::vtt ? u"vtt"_s : u"srt"_s;
}

std::optional<SubtitleFileFormat> subtitleFileFormatFromRaw(const QString& raw) {
    if (raw == u"srt"_s)
        return SubtitleFileFormat::srt;
    if (raw == u"vtt"_s)
        return SubtitleFileFormat::vtt;
    return std::nullopt;
}

std::optional<SubtitleFileFormat> subtitleFileFormatOf(TranscriptExportFormat format) {
    switch (format) {
    case TranscriptExportFormat::srt: return SubtitleFileFormat::srt;
    case TranscriptExportFormat::vtt: return SubtitleFileFormat::vtt;
    // The formats without a subtitle counterpart are listed instead of using a default, so that
    // compilers which warn about unhandled enumerators can point here when one is added.
    case TranscriptExportFormat::text:
    case TranscriptExportFormat::markdown:
    case TranscriptExportFormat::word: return std::nullopt;
    }
    return std::nullopt;
}
