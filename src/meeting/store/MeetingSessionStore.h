#pragma once

#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscript.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

// The meeting store as the coordinator uses it: session folders, their
// manifest and journal, the folder generations that order journal writes,
// and the two in-memory sets of sessions that start-up recovery and the
// re-attach of a late microphone track must leave alone. GUI thread, except
// performIfCurrentPathGeneration, which a background checkpoint calls too.
class MeetingSessionStore {
public:
    enum class PendingMicrophoneReattachResult { notPending, stillQuarantined, reattached, unreadable };

    virtual ~MeetingSessionStore() = default;

    // A new folder "<meetings>/yyyy-MM-dd/<name>[-<first 8 of the id>]";
    // none when the meetings folder is unavailable, the folder exists already
    // or cannot be created (each logged).
    virtual std::optional<QString> createSessionFolder(const QString& name, const QDateTime& date,
                                                       const std::optional<QUuid>& sessionID) = 0;
    // Writes manifest.json whole and caches the transcript; throws MeetingStoreError.
    virtual void saveManifest(const MeetingTranscript& transcript, const QString& folder) = 0;
    // After a failed save of a transcript whose times are on the live clock:
    // what the manifest on disk lacks of it goes into the session's reserve,
    // which a full disk still takes and the recovery reads. Logs, never throws.
    virtual void keepUnsavedLinesInReserve(const MeetingTranscript& transcript, const QString& folder) = 0;
    // Throws MeetingStoreError, also for a manifest of another session or of
    // a permanently deleted one.
    virtual MeetingTranscript loadManifest(const QString& folder, const QUuid& expectedSessionID) = 0;

    virtual std::int64_t nextPathGeneration(const QString& folder) = 0;
    // Writes session.json when `generation` is still the newest for the
    // folder; false without writing otherwise. Throws MeetingStoreError.
    virtual bool performIfCurrentPathGeneration(const MeetingSessionJournal& journal, const QString& folder,
                                                std::int64_t generation) = 0;
    // Writes session.json outright, with a generation of its own taken under
    // the same lock, so every generation taken before it is stale; throws
    // MeetingStoreError.
    virtual void writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) = 0;

    // Sessions whose capture is live.
    virtual void insertActiveCaptureSession(const QUuid& sessionID) = 0;
    virtual void removeActiveCaptureSession(const QUuid& sessionID) = 0;
    virtual bool isActiveCaptureSession(const QUuid& sessionID) const = 0;
    // Sessions whose microphone writer was still open at stop.
    virtual void insertWriterPendingSession(const QUuid& sessionID) = 0;
    virtual void removeWriterPendingSession(const QUuid& sessionID) = 0;
    virtual bool isWriterPendingSession(const QUuid& sessionID) const = 0;

    // Records a microphone track that closed after its committed session's
    // stop, unless the session is in either set.
    virtual PendingMicrophoneReattachResult reattachPendingMicrophoneTrack(const QString& folder) = 0;
};

QString rawText(MeetingSessionStore::PendingMicrophoneReattachResult result);
