#include "ui/detail/DetailPageRules.h"

#include "library/record/Message.h"
#include "library/status/MessageStatus.h"

bool hasSpeakerTranscript(const Message& note) {
    const std::optional<QString>& timed = note.timestampedText();
    return note.hasSpeakerAttribution() && timed && !timed->trimmed().isEmpty();
}

bool hasCopyableTranscript(const Message& note) {
    return !lacksFinalTranscript(note) && !note.text().trimmed().isEmpty();
}
