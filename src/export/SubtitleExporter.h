#pragma once

#include "export/TranscriptExportFormat.h"

#include <QMimeType>
#include <QString>
#include <QStringList>

#include <optional>

class Message;

// The names every export of a note shares, and what a save panel needs to
// know of a format. Pure; notes are read on their own (GUI) thread.
namespace SubtitleExporter {

// The base name, without extension, of every export file of the note: its
// title, else its original file name, else "Transcript " and its time, with
// a media extension dropped, "/" made "-" and ":" made ".".
QString baseFileName(const Message& note);
// The base name, then "." and the extension of `path` when it has one.
QString suggestedFileName(const Message& note, const QString& path);

// The MIME type a save panel allows for the format: plain text, the type of
// ".md" that is a kind of text (else plain text), the Word type, and the
// subtitle types below.
QMimeType contentType(TranscriptExportFormat format);
// The type of the extension that is a kind of text, else any type of the
// extension, else plain text.
QMimeType subtitleContentType(SubtitleFileFormat format);

// The glob patterns a save panel filters by: the format's own "*.ext" first,
// then the other patterns of its MIME type. `saveNameFilter` is the filter
// line of a file dialog: the type's description and the patterns.
QStringList saveFilterGlobs(TranscriptExportFormat format);
QString saveNameFilter(TranscriptExportFormat format);
// The name a save panel proposes: the base name, "." and the format's raw text.
QString proposedFileName(const QString& baseName, TranscriptExportFormat format);

// The path to write to for the location the user chose: kept when its
// extension (in any letter case) is the format's, else a ".txt" ending is
// dropped for a format that is not text, and the format's extension is
// added unless the name now ends in it.
QString ensureExtension(const QString& path, TranscriptExportFormat format);
// The same for a subtitle format, which always drops a ".txt" ending.
QString ensureSubtitleExtension(const QString& path, SubtitleFileFormat format);

// "Talk.de.vtt": the base name, the language code when one is given and not
// empty, and the subtitle extension.
QString translatedSubtitleFileName(const QString& baseName, SubtitleFileFormat format,
                                   const std::optional<QString>& languageCode);

} // namespace SubtitleExporter

// The MIME type of Word documents, looked up once: the wordprocessingml
// type, else the type of ".docx" that is a kind of data, else generic data.
QMimeType docxContentType();
