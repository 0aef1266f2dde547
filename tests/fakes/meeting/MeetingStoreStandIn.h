#pragma once

#include "meeting/store/MeetingSessionStore.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class FileOps;

// The meeting store for tests: real session folders under a root, whose
// session.json and manifest.json are written whole through the given file
// layer (a temporary file synced and renamed into place), so that a fault or
// a killed process hits the same calls the program makes. The sets live in
// memory. The path generations are the process-wide ones unless a test
// gives its own.
class MeetingStoreStandIn final : public MeetingSessionStore {
public:
    MeetingStoreStandIn(QString meetingsFolder, FileOps& ops);
    MeetingStoreStandIn(QString meetingsFolder, FileOps& ops, MeetingPathGenerations& generations);

    std::optional<QString> createSessionFolder(const QString& name, const QDateTime& date,
                                               const std::optional<QUuid>& sessionID) override;
    void saveManifest(const MeetingTranscript& transcript, const QString& folder) override;
    MeetingTranscript loadManifest(const QString& folder, const QUuid& expectedSessionID) override;
    std::int64_t nextPathGeneration(const QString& folder) override;
    bool performIfCurrentPathGeneration(const MeetingSessionJournal& journal, const QString& folder,
                                        std::int64_t generation) override;
    void writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) override;
    void insertActiveCaptureSession(const QUuid& sessionID) override { m_active.insert(sessionID); }
    void removeActiveCaptureSession(const QUuid& sessionID) override { m_active.remove(sessionID); }
    bool isActiveCaptureSession(const QUuid& sessionID) const override { return m_active.contains(sessionID); }
    void insertWriterPendingSession(const QUuid& sessionID) override { m_writerPending.insert(sessionID); }
    void removeWriterPendingSession(const QUuid& sessionID) override { m_writerPending.remove(sessionID); }
    bool isWriterPendingSession(const QUuid& sessionID) const override { return m_writerPending.contains(sessionID); }
    // Re-attaches by the journal's own rules: a committed session whose
    // microphone record is still writing gets the file's inspection, or
    // "invalid" when it does not inspect (the wav probe).
    PendingMicrophoneReattachResult reattachPendingMicrophoneTrack(const QString& folder) override;

    // The manifest keeps no track files: a session this stand-in saved gets
    // the ones its last save named, any other the folder's first "system."
    // and "mic." files, as the store attaches them from the folder.
    void attachTrackURLs(MeetingTranscript& transcript, const QString& folder) const;

    const QHash<QUuid, MeetingTranscript>& cachedManifests() const { return m_manifests; }
    // Folders handed to reattachPendingMicrophoneTrack, in order.
    const QStringList& reattachRequests() const { return m_reattachRequests; }

private:
    QString m_root;
    FileOps& m_ops;
    MeetingPathGenerations& m_generations;
    QSet<QUuid> m_active;
    QSet<QUuid> m_writerPending;
    QHash<QUuid, MeetingTranscript> m_manifests;
    QStringList m_reattachRequests;
};
