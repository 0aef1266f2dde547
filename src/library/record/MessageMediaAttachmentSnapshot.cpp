/*
 * Saves a note's audio fields into a plain value and puts them back through the note's setters.
 * The restore that takes a clock only wraps the audio setter and hands over to the other, which
 * fixes the order of assignments.
 */
#include "library/record/MessageMediaAttachmentSnapshot.h"

#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"

MessageMediaAttachmentSnapshot MessageMediaAttachmentSnapshot::take(const Message& message,
                                                                    const NoteMediaReferences& references) {
    // A references object without an audio lookup saves no URL, and restoring then passes none to
    // the setter.
    return {
        references.audioFileURL ? references.audioFileURL(message) : std::nullopt,
        message.audioRemovalReason(),
        message.audioRetentionStartedAt(),
        message.videoThumbnailFilename(),
        message.cachedAudioDuration(),
    };
}

void MessageMediaAttachmentSnapshot::restore(Message& message, const AudioFileSetter& setAudioFileURL) const {
    setAudioFileURL(message, audioFileURL, false);
    message.setAudioRemovalReason(audioRemovalReason);
    message.setAudioRetentionStartedAt(audioRetentionStartedAt);
    message.setVideoThumbnailFilename(videoThumbnailFilename);
    message.setCachedAudioDuration(cachedAudioDuration);
}

void MessageMediaAttachmentSnapshot::restore(Message& message, const Clock& clock) const {
    restore(message, [&clock](Message& note, const std::optional<QUrl>& url, bool restartsRetention) {
        setAudioFileURL(note, url, restartsRetention, clock);
    });
}
