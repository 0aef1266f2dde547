#include "meeting/store/MeetingTranscriptStorage.h"

#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "meeting/store/MeetingSessionDeletion.h"

#include <QDateTime>

std::optional<MeetingSessionDeletionPlan> MeetingTranscriptStorage::deleteMeeting(const Message& note) {
    if (note.sourceType() != MessageSourceType::meeting || !note.meetingSessionID())
        return std::nullopt;
    const std::optional<QString> meetings = meetingsDirectory();
    if (!meetings)
        return std::nullopt;
    const QUuid sessionID = *note.meetingSessionID();
    // The note's own folder first; the scan of every session folder only
    // when the note no longer leads to one.
    const auto candidateFolder = [this, &note, &sessionID]() -> std::optional<QString> {
        if (const std::optional<QUrl> folder = meetingManifestURL(note))
            return folder->toLocalFile();
        return locateSessionFolder(sessionID);
    };
    return ::deleteMeeting(*meetings, sessionID, note.id(), candidateFolder, m_services.files);
}

bool MeetingTranscriptStorage::writeDiscardTombstone(const MeetingSessionDeletionPlan& plan) {
    return ::writeDiscardTombstone(plan, QDateTime::currentDateTimeUtc(), m_services.files);
}

// Disk only, from the plan and the tombstone it names: the library runs it
// on the thread pool.
bool MeetingTranscriptStorage::purgeSessionFolder(const MeetingSessionDeletionPlan& plan) const {
    return ::purgeSessionFolder(plan, m_services.files);
}

QList<MeetingSessionDeletionPlan> MeetingTranscriptStorage::purgeDiscardTombstones() const {
    const std::optional<QString> meetings = meetingsDirectory();
    if (!meetings)
        return {};
    return ::purgeDiscardTombstones(*meetings, m_services.files);
}
