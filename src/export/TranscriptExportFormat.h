#pragma once

#include <QList>
#include <QString>

#include <optional>

// The five formats a note is exported in, in the order menus list them; the
// raw text of each is its file extension.
enum class TranscriptExportFormat { text, markdown, word, srt, vtt };

QList<TranscriptExportFormat> allTranscriptExportFormats();
QString transcriptExportFormatRawText(TranscriptExportFormat format);
std::optional<TranscriptExportFormat> transcriptExportFormatFromRaw(const QString& raw);
// What menus call the format: localised for text and Markdown, the
// extension's own name for the others.
QString transcriptExportFormatDisplayName(TranscriptExportFormat format);
bool transcriptExportFormatIsSubtitle(TranscriptExportFormat format);

// The two subtitle formats the subtitle save panel and a translated export
// write; the raw text of each is its file extension.
enum class SubtitleFileFormat { srt, vtt };

QString subtitleFileFormatRawText(SubtitleFileFormat format);
std::optional<SubtitleFileFormat> subtitleFileFormatFromRaw(const QString& raw);
// The subtitle format of an export format; none for the three others.
std::optional<SubtitleFileFormat> subtitleFileFormatOf(TranscriptExportFormat format);
