#pragma once

#include <QString>

class Message;

// The names every export of a note shares.
namespace SubtitleExporter {

// The base name, without extension, of every export file of the note: its
// title, else its original file name, else "Transcript " and its time, with
// a media extension dropped, "/" made "-" and ":" made ".".
QString baseFileName(const Message& note);
// The base name, then "." and the extension of `path` when it has one.
QString suggestedFileName(const Message& note, const QString& path);

} // namespace SubtitleExporter
