#pragma once

#include "library/record/NoteMediaReferences.h"
#include "library/record/TranscriptAudioRemovalReason.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Clock;
class Message;

// A note's audio attachment, saved by an operation that detaches the audio so
// that it can be put back when a later step fails. Lives only in memory for
// that operation.
struct MessageMediaAttachmentSnapshot {
    // Replaces the note's audio reference: the note's setAudioFileURL.
    using AudioFileSetter = std::function<void(Message&, const std::optional<QUrl>& url, bool restartsRetention)>;

    std::optional<QUrl> audioFileURL;
    std::optional<TranscriptAudioRemovalReason> audioRemovalReason;
    // Seconds since 1970.
    std::optional<double> audioRetentionStartedAt;
    std::optional<QString> videoThumbnailFilename;
    // Seconds.
    std::optional<double> cachedAudioDuration;

    static MessageMediaAttachmentSnapshot take(const Message& message, const NoteMediaReferences& references);
    // Setting the URL clears the note's removal reason, so the reason is put
    // back after it; no new retention period starts.
    void restore(Message& message, const AudioFileSetter& setAudioFileURL) const;
    // Through the note's own audio setter.
    void restore(Message& message, const Clock& clock) const;

    bool operator==(const MessageMediaAttachmentSnapshot&) const = default;
};
