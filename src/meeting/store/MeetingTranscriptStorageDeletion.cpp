#include "meeting/store/MeetingTranscriptStorage.h"

// Interim bodies: the permanent deletion's own work replaces them. Until
// then no meeting note is planned for deletion, so the library refuses it.

std::optional<MeetingSessionDeletionPlan> MeetingTranscriptStorage::deleteMeeting(const Message&) {
    return std::nullopt;
}

bool MeetingTranscriptStorage::writeDiscardTombstone(const MeetingSessionDeletionPlan&) {
    return false;
}

bool MeetingTranscriptStorage::purgeSessionFolder(const MeetingSessionDeletionPlan&) const {
    return false;
}

QList<MeetingSessionDeletionPlan> MeetingTranscriptStorage::purgeDiscardTombstones() const {
    return {};
}
