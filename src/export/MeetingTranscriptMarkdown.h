#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class FileOps;
struct MeetingTranscript;

// The human-readable copy of a meeting, "transcript.md" beside its manifest.
// Main thread: the coordinator keeps the live transcript there.

// The whole file text, ending with exactly one "\n". `now` ends the duration
// of a meeting that has no end date yet. Dates are written in the user's
// locale and time zone.
QString renderMeetingTranscriptMarkdown(const MeetingTranscript& transcript, const QDateTime& now);

// Writes the rendered text as "transcript.md" into `sessionFolder`, durably:
// a failed write leaves the previous file as it was. The file's path, or none
// when the write failed; both outcomes are logged, with paths redacted.
// Throws nothing.
std::optional<QString> saveMeetingTranscriptMarkdown(const MeetingTranscript& transcript,
                                                     const QString& sessionFolder, const QDateTime& now);
std::optional<QString> saveMeetingTranscriptMarkdown(const MeetingTranscript& transcript,
                                                     const QString& sessionFolder, const QDateTime& now,
                                                     FileOps& ops);
