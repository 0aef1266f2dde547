/*
 * Forwards both lookups to the meeting store and reduces the loaded manifest to the plain
 * transcript value; whatever the store throws passes through to the caller.
 */
#include "meeting/MeetingStoreTimestampRecovery.h"

#include "meeting/store/MeetingTranscriptStorage.h"

std::optional<QString> MeetingStoreTimestampRecovery::locateSessionFolder(const QUuid& sessionID) const {
    return m_store.locateSessionFolder(sessionID);
}

RecoveredMeetingTranscript MeetingStoreTimestampRecovery::loadManifest(const QString& sessionFolder,
                                                                       const QUuid& sessionID) const {
    return RecoveredMeetingTranscript::fromTranscript(m_store.loadManifest(sessionFolder, sessionID));
}
