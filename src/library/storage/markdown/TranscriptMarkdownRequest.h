#pragma once

#include "library/record/MessageSourceType.h"

#include <QString>

#include <optional>

class Message;
class TranscriptStorage;

// What writing a note's Markdown transcript needs of the note, taken on the
// GUI thread when its transcription has finished, so that the write itself
// can run on a worker thread without touching the note.
struct TranscriptMarkdownRequest {
    // The note's audio file as a local path; none when it has no audio.
    std::optional<QString> audioPath;
    MessageSourceType sourceType = MessageSourceType::recorded;
    // Seconds since 1970.
    double createdAt = 0;
    std::optional<double> audioDuration;
    QString transcript;
    std::optional<QString> timestampedText;

    bool operator==(const TranscriptMarkdownRequest&) const = default;

    // GUI thread.
    static TranscriptMarkdownRequest forNote(const Message& note, const QString& transcript,
                                             const std::optional<QString>& timestampedText);
};

// Writes the Markdown transcript beside the note's audio file, replacing an
// earlier one atomically; true when written. Nothing is written while the
// library setting is off, without audio, or when the audio file does not lie
// in one of the library's own media folders (a session folder for meeting
// notes): a location that merely comes from an index row is never trusted.
// A failed write is logged and otherwise ignored. Any thread.
bool writeTranscriptMarkdown(TranscriptStorage& storage, const TranscriptMarkdownRequest& request);
// forNote and the write in one; GUI thread.
bool writeTranscriptMarkdown(TranscriptStorage& storage, const Message& note, const QString& transcript,
                             const std::optional<QString>& timestampedText);
