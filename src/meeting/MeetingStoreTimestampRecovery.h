#pragma once

#include "meeting/MeetingTimestampRecoveryStore.h"

class MeetingTranscriptStorage;

// The timestamp recovery's view answered by the meeting store: the store's
// folder lookup, and its manifest load with the session check and the
// discard marker. GUI thread, as the store's cache is.
class MeetingStoreTimestampRecovery final : public MeetingTimestampRecoveryStore {
public:
    explicit MeetingStoreTimestampRecovery(MeetingTranscriptStorage& store) : m_store(store) {}

    std::optional<QString> locateSessionFolder(const QUuid& sessionID) const override;
    RecoveredMeetingTranscript loadManifest(const QString& sessionFolder, const QUuid& sessionID) const override;

private:
    MeetingTranscriptStorage& m_store;
};
