#pragma once

#include "meeting/store/MeetingAudioRecovery.h"
#include "meeting/store/MeetingDiscardTombstone.h"
#include "meeting/store/MeetingEchoSuppressionRecords.h"
#include "meeting/store/MeetingRecoveryRecords.h"
#include "meeting/store/MeetingSessionFinalisation.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingTranscriptData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>

class AudioFileProbe;
class Clock;
class FileOps;
class MeetingEchoFilter;
class Message;
class PersistenceBenchmark;

// The meeting store: the one object that owns the session folders under the
// library's meetings folder, their "manifest.json" and "session.json", the
// lookups of a session's folder, and the permanent deletion of a session
// through its tombstone. The program makes one; tests make their own over a
// temporary folder.
//
// The cache of transcripts and the two session sets are the GUI thread's.
// Journal writes run under the process-wide path generations (any thread),
// and purgeSessionFolder touches only the disk, so the library's deletion
// task may call it from the thread pool. Design notes: docs/design/meeting-store.md.
class MeetingTranscriptStorage final : public MeetingSessionStore {
public:
    struct Services {
        // The library's audio folder of meeting notes, created when missing;
        // none when that fails.
        std::function<std::optional<QString>()> meetingAudioFolder;
        // The library folder; none without a library.
        std::function<std::optional<QString>()> libraryFolder;
        FileOps& files;
        // Counts folder scans, journal decodes, header peeks and full loads;
        // may be null.
        PersistenceBenchmark* benchmark = nullptr;
        // The day folders' calendar days are taken in this zone.
        QTimeZone zone = QTimeZone::systemTimeZone();
        // Null for the process-wide set.
        MeetingPathGenerations* generations = nullptr;
        // Opens track files as audio; null for the program's decoders.
        const AudioFileProbe* trackProbe = nullptr;
        // Stamps journal updates; null for the system clock.
        const Clock* clock = nullptr;
    };
    explicit MeetingTranscriptStorage(Services services);

    // --- Manifest --------------------------------------------------------------------
    // Writes "manifest.json" whole (the folder created when missing) and
    // caches the transcript only after the write. Throws MeetingStoreError.
    void saveManifest(const MeetingTranscript& transcript, const QString& folder) override;
    // Against the manifest as this store last wrote or read it (none: every
    // segment), into the folder's reserve; nothing without a reserve.
    void keepUnsavedLinesInReserve(const MeetingTranscript& transcript, const QString& folder) override;
    // A transcript read for the recovery takes what its folder's reserve
    // kept of the same session; it stays in the reserve until a manifest
    // holding it is written. Never throws.
    void restoreReservedLines(MeetingTranscript& transcript, const QString& folder);
    // Reads, decodes, checks the session (when one is expected) and the
    // discard marker, attaches the track files and caches the transcript.
    // Throws MeetingStoreError: sessionMismatch "Meeting manifest session
    // does not match its message", permanentlyDeleted "Meeting was
    // permanently deleted", or the read's and decode's own.
    MeetingTranscript loadManifest(const QString& folder, const QUuid& expectedSessionID) override;
    MeetingTranscript loadManifest(const QString& folder, const std::optional<QUuid>& expectedSessionID);
    // The session's transcript from the cache, else from the first session
    // folder (or loose record file) that holds it; none for a discarded
    // session, which also leaves the cache. Never throws.
    std::optional<MeetingTranscript> loadTranscript(const QUuid& sessionID);
    // Every folder below the meetings folder that holds a journal or a
    // manifest, hidden folders never entered, in session folder order (the
    // composed path, scalar by scalar). Never throws.
    QStringList sessionFolders() const;
    // The manifest's session and revision only (counted as a header peek);
    // none when it cannot be read or decoded.
    std::optional<MeetingManifestHeader> readManifestHeader(const QString& folder);
    // Sets the transcript's track files from the session's own journal (its
    // valid tracks that are there; the microphone file as the primary track
    // when no system file is), or else from the folder's "system…" and
    // "mic." files: "system." before other "system" names, each in name
    // order. Hidden files and links are never taken; a folder that cannot be
    // listed changes nothing.
    void attachTrackURLs(MeetingTranscript& transcript, const QString& folder) const;
    void removeFromCache(const QUuid& sessionID);
    const QHash<QUuid, MeetingTranscript>& cachedTranscripts() const { return m_cache; }

    // --- Folders and lookups ---------------------------------------------------------
    std::optional<QString> meetingsDirectory() const;
    std::optional<QString> createSessionFolder(const QString& name, const QDateTime& date,
                                               const std::optional<QUuid>& sessionID) override;
    std::optional<QString> resolveSessionFile(const QString& relativePath, const QString& folder) const;
    // The one folder of the session; none when there is none or more than one.
    std::optional<QString> locateSessionFolder(const QUuid& sessionID);
    // Every session's folder, built in one pass; sessions claimed by more
    // than one folder are left out.
    QHash<QUuid, QString> findSessionForMessage();
    // Whether the session counts as discarded (a valid or damaged marker).
    bool discardMarkerState(const QUuid& sessionID) const;

    // --- Journal writes --------------------------------------------------------------
    std::int64_t nextPathGeneration(const QString& folder) override;
    bool performIfCurrentPathGeneration(const MeetingSessionJournal& journal, const QString& folder,
                                        std::int64_t generation) override;
    void writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) override;

    // --- Session sets ----------------------------------------------------------------
    void insertActiveCaptureSession(const QUuid& sessionID) override;
    void removeActiveCaptureSession(const QUuid& sessionID) override;
    bool isActiveCaptureSession(const QUuid& sessionID) const override;
    void insertWriterPendingSession(const QUuid& sessionID) override;
    void removeWriterPendingSession(const QUuid& sessionID) override;
    bool isWriterPendingSession(const QUuid& sessionID) const override;

    // --- Recovery of interrupted sessions ----------------------------------------
    // Settles the microphone track of a committed session that was still
    // being written at the stop: recorded as valid (and given to the
    // manifest), invalid or missing, exactly once. Never throws.
    PendingMicrophoneReattachResult reattachPendingMicrophoneTrack(const QString& folder) override;
    // The same for every session folder, in sessionFolders() order.
    void reattachPendingMicrophoneTracks();

    // The sessions below the meetings folder that never became notes, each
    // inspected against its track files: those with readable audio and those
    // without that are still owed a note, oldest first. Never throws.
    InterruptedMeetingSessions scanInterruptedSessions();
    InterruptedMeetingSessions collectInterruptedSessions(const QStringList& folders, const QString& resolvedRoot);
    // The folder (links resolved) and its inspected journal when the folder
    // lies inside the meetings folder and holds an interrupted session.
    std::optional<MeetingJournalInFolder> interruptedSessionCandidate(const QString& folder,
                                                                      const QString& resolvedRoot);
    std::optional<MeetingSessionJournal> interruptedJournal(const MeetingSessionJournal& journal,
                                                            const QString& folder);
    std::optional<QString> readableTrackURL(const MeetingSessionJournal::TrackRecord& track, const QString& folder);
    std::optional<RecoverableMeetingSession> makeRecoverableSession(const QList<MeetingJournalInFolder>& candidates,
                                                                    QList<UnreadableMeetingSession>& unreadable);
    // An interrupted session without readable audio: the record of its note
    // when it is owed one, else none (and one log line). Never throws.
    std::optional<UnreadableMeetingSession> classifyInterruptedSession(const QString& folder,
                                                                       const MeetingSessionJournal& journal);
    // "<label>=<state> <files>" or "<label>=not requested".
    QString trackReport(const QString& label, const std::optional<MeetingSessionJournal::TrackRecord>& track,
                        const QString& folder) const;
    std::optional<QString> describeTrackFile(const std::optional<QString>& relativePath, const QString& folder) const;
    // Reconciles an interrupted session's journal with what reached the
    // disk and writes it back when that changed; the journal as given when
    // nothing applies or the write fails. Never throws.
    MeetingSessionJournal inspectRecoverableSession(const MeetingSessionJournal& journal, const QString& folder);
    // Brings a recovered transcript into its final form and commits its
    // manifest: the echo pass "recovery" when `echoSuppression` is given,
    // the live times moved onto the session clock by the journal's lead
    // (anchored on the microphone track when `microphoneAnchor`). Puts the
    // transcript and the lead back when the manifest cannot be saved.
    // Returns the pass's receipt. Never throws.
    std::optional<MeetingEchoSuppressionReceipt> recoverInterruptedSession(MeetingTranscript& transcript,
                                                                           const QString& folder,
                                                                           const QUuid& sessionID,
                                                                           MeetingEchoFilter* echoSuppression,
                                                                           bool microphoneAnchor);

    // A track file as the recovery reads it: WAV header repaired first, then
    // opened as audio; none when there is no such file or it is unreadable.
    std::optional<MeetingAudioRecovery::Inspection> inspectTrackFile(const std::optional<QString>& file) const;
    // The store's notion of now, for journal stamps.
    QDateTime now() const;
    FileOps& files() const { return m_services.files; }

    // --- Permanent deletion ----------------------------------------------------------
    // The plan for deleting a meeting note for good; none when the note is
    // not a meeting note with a session, there is no meetings folder, or the
    // session's tombstone names another note. Writes nothing.
    std::optional<MeetingSessionDeletionPlan> deleteMeeting(const Message& note);
    // True when the plan's tombstone is on disk afterwards.
    bool writeDiscardTombstone(const MeetingSessionDeletionPlan& plan);
    // True when nothing of the plan's folder is left to remove. Any thread.
    bool purgeSessionFolder(const MeetingSessionDeletionPlan& plan) const;
    // The plans of every well-formed tombstone; removes nothing.
    QList<MeetingSessionDeletionPlan> purgeDiscardTombstones() const;

private:
    // After `folder`'s journal was written: a recording session has its
    // reserve made (once per folder and store), a committed one removed.
    void settleLiveTranscriptReserve(const MeetingSessionJournal& journal, const QString& folder);
    // After a manifest was written: the reserve's lines are in it, and must
    // not come back over a later change.
    void emptyLiveTranscriptReserve(const QUuid& sessionID, const QString& folder);
    // Whether a reserve problem of `folder` is told for the first time.
    bool firstReserveProblem(const QString& folder);

    Services m_services;
    MeetingPathGenerations& m_generations;
    QHash<QUuid, MeetingTranscript> m_cache;
    QSet<QUuid> m_activeCaptureSessionIDs;
    QSet<QUuid> m_writerPendingSessionIDs;
    // Journal writes come from a background checkpoint too.
    std::mutex m_reserveLock;
    QSet<QString> m_reservedFolders;
    QSet<QString> m_reserveProblemFolders;
};
