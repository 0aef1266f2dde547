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
