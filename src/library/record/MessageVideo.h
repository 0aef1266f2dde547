#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Message;

// The questions views and services ask about a video note, and the note-level
// access to its original video (through the note's OriginalVideoAccess).

bool isVideoSource(const Message& note);
bool isVideoImportActive(const Message& note);
bool hasVideoImportProblem(const Message& note);
bool canRetryVideoImport(const Message& note);
bool isVideoImportUnrecoverable(const Message& note);
// Everything an earlier transcript left in a video note (its texts, the
// translation, the subtitle edits), replaced by `text`.
void replaceVideoNoteTexts(Message& note, const QString& text);

// Any thread. A URL to read the video from, or none; each URL returned must be
// released with stopAccessingOriginalVideo. When a stale bookmark was
// refreshed, the note's references are updated on its own thread, then
// `onBookmarkRefreshed` runs there (callers schedule a library save in it).
std::optional<QUrl> startAccessingOriginalVideo(Message& note, std::function<void()> onBookmarkRefreshed = {});
void stopAccessingOriginalVideo(Message& note, const QUrl& url);
void forceStopAccessingOriginalVideo(Message& note);
std::optional<QUrl> originalVideoURL(const Message& note);
