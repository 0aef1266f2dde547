#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/Log.h"
#include "meeting/store/MeetingStoreFiles.h"

using namespace Qt::Literals::StringLiterals;

MeetingSessionStore::PendingMicrophoneReattachResult
MeetingTranscriptStorage::reattachPendingMicrophoneTrack(const QString& folder) {
    FileOps& ops = m_services.files;
    MeetingSessionJournal journal;
    try {
        journal = readMeetingSessionJournal(folder, ops);
    } catch (const MeetingStoreError&) {
        return PendingMicrophoneReattachResult::notPending;
    }
    if (journal.lifecycle != MeetingSessionJournal::Lifecycle::messageCommitted || !journal.microphoneTrack ||
        journal.microphoneTrack->state != MeetingSessionJournal::TrackState::writing)
        return PendingMicrophoneReattachResult::notPending;
    if (m_writerPendingSessionIDs.contains(journal.sessionID) || m_activeCaptureSessionIDs.contains(journal.sessionID))
        return PendingMicrophoneReattachResult::stillQuarantined;
    const std::optional<QString> file = resolveSessionFile(journal.microphoneTrack->relativePath, folder);
    const std::optional<MeetingTrackInfo> inspection = inspectTrackFile(file);
    journal.microphoneTrack->state =
        inspection ? MeetingSessionJournal::TrackState::valid : MeetingSessionJournal::TrackState::invalid;
    if (inspection) {
        journal.microphoneTrack->byteCount = inspection->byteCount;
        journal.microphoneTrack->duration = inspection->duration;
    }
    try {
        m_generations.performAsNewest(folder, [&] { writeMeetingSessionJournal(journal, folder, ops); });
    } catch (const MeetingStoreError& error) {
        logLine(u"MeetingStorage", u"Pending microphone re-attach not journaled: "_s + error.logDetail());
        return PendingMicrophoneReattachResult::unreadable;
    }
    return inspection ? PendingMicrophoneReattachResult::reattached : PendingMicrophoneReattachResult::unreadable;
}

void MeetingTranscriptStorage::reattachPendingMicrophoneTracks() {
    for (const QString& folder : sessionFolders())
        reattachPendingMicrophoneTrack(folder);
}
