#pragma once

#include "library/record/LibraryFolders.h"
#include "library/record/MessageSourceType.h"
#include "library/storage/MessageIndexStore.h"
#include "library/storage/OwnedMediaFile.h"
#include "library/storage/PendingMediaDeletionRecord.h"
#include "library/storage/StorageFailure.h"
#include "library/storage/migration/ContainerMigrationOutcome.h"
#include "library/storage/migration/LegacyAudioRelinkPlan.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct stat;
class Clock;
struct ContainerMigrationContext;
class DialogService;
class FileOps;
class Message;
class MessageIndexDiagnostics;
class PersistenceBenchmark;
class SecurityScopedBookmarks;
class SettingsStore;
struct IndexFileContents;
struct MessagePersistenceSnapshot;
struct LegacyMediaLocations;

// What the library store reads of the machine. Everything that names a place
// is injected, so tests run against fixture folders; in normal use the
// earlier edition's container simply does not exist.
struct TranscriptStorageEnvironment {
    SettingsStore& settings;
    FileOps& fileOps;
    DialogService& dialogs;
    SecurityScopedBookmarks& bookmarks;
    Clock& clock;
    PersistenceBenchmark& benchmark;
    // The user's home folder (H).
    QString homePath;
    // The user's Documents folder; the default library is "Murmurscribe" in it.
    QString documentsPath;
    // H/"Library/Containers/com.corvalune.Quietledger" of the earlier edition.
    QString legacyContainerPath;
    // The process's temporary folder, never accepted as a library.
    QString temporaryPath;
    bool persistenceOptimizationsEnabled = true;
    bool hostedByTestRunner = false;
    // An index of at least this size takes the saves of a few changed notes
    // into its journal (see IndexJournal) until the journal reaches a
    // quarter of the index (or of this size); a smaller one is rewritten at
    // every save, which costs it little.
    static constexpr qint64 kIndexJournalSmallestIndex = 8 * 1024 * 1024;
    qint64 indexJournalSmallestIndex = kIndexJournalSmallestIndex;
    // Runs on the GUI thread before the library folder is switched, so that
    // pending edits and coalesced saves reach the old folder first.
    std::function<void()> flushPendingSaves;

    // Home, Documents and temporary folder of this user; the container path
    // under the home folder.
    static TranscriptStorageEnvironment forLinux(SettingsStore& settings, FileOps& fileOps, DialogService& dialogs,
                                                 SecurityScopedBookmarks& bookmarks, Clock& clock,
                                                 PersistenceBenchmark& benchmark);
};

// The transcript library: which folder it is, the note index "messages.json"
// in it (saved through one serial persistence queue, loaded with its
// undecodable rows set aside), the audio folders and the media deletion
// markers. One instance, owned by the composition root. Paths are absolute
// local paths; a "URL" of the library's interface is such a path.
//
// The GUI thread calls every operation unless its comment says otherwise;
// the index writes run on the persistence queue. Design notes: docs/design/library.md.
class TranscriptStorage final : public QObject, public MessageIndexStore, public LibraryFolders {
    Q_OBJECT
    Q_PROPERTY(bool requiresIndexReloadAfterUnavailableLoad READ requiresIndexReloadAfterUnavailableLoad NOTIFY
                   requiresIndexReloadAfterUnavailableLoadChanged)
    Q_PROPERTY(bool libraryBlockedByDocumentsPermission READ libraryBlockedByDocumentsPermission NOTIFY
                   libraryBlockedByDocumentsPermissionChanged)
    Q_PROPERTY(bool legacyNotesUnreadable READ legacyNotesUnreadable NOTIFY legacyNotesUnreadableChanged)

public:
    enum class LegacyContainerVerdict { inUse, fallback };
    struct LegacyContainerLibraryDecision {
        LegacyContainerVerdict verdict = LegacyContainerVerdict::inUse;
        // "sticky", "read_refused" or "write_refused" for a fallback.
        QString reason;
        bool operator==(const LegacyContainerLibraryDecision&) const = default;
    };

    struct StoredLibraryFallback {
        enum class Kind { adopt, refuse, resolvedOnRetry };
        Kind decision = Kind::refuse;
        // The folder of `adopt`, the failed check of `refuse`.
        QString folderOrCheck;
        QString bookmarkError;
        bool operator==(const StoredLibraryFallback&) const = default;
    };

    struct QuarantinedMediaReferences {
        QSet<QUuid> messageIDs;
        QSet<QString> paths;
        bool operator==(const QuarantinedMediaReferences&) const = default;
    };

    struct MessageFileFingerprint {
        qint64 byteCount = 0;
        // Content modification time, nanoseconds since 1970.
        qint64 modificationDate = 0;
        bool operator==(const MessageFileFingerprint&) const = default;
    };

    explicit TranscriptStorage(TranscriptStorageEnvironment environment, QObject* parent = nullptr);
    ~TranscriptStorage() override;

    const TranscriptStorageEnvironment& environment() const { return m_environment; }
    MessageIndexDiagnostics& messageIndexDiagnostics() const { return *m_diagnostics; }

    // --- Layout ------------------------------------------------------------
    static constexpr auto transcriptsFolder = u"Transcripts";
    static constexpr auto audioFolder = u"Audio";
    static constexpr auto murmurscribeFolder = u"Murmurscribe";
    static constexpr auto pendingMediaDeletionFolder = u".pending-media-deletions";
    static constexpr auto messagesFileName = u"messages.json";
    static constexpr auto legacyFallbackMarkerName = u".murmurscribe-legacy-fallback";
    static constexpr auto writeCheckFileName = u".murmurscribe-write-check";
    // "Quick", "Recorded", "Imported", "Meetings".
    static QString audioSubfolder(MessageSourceType source);

    // --- Settings ("transcriptStorageEnabled", "transcriptBaseDirectoryBookmark",
    // "transcriptBaseDirectoryPath", "legacyDataMigrated") -------------------
    bool isEnabled() const;
    void setEnabled(bool value);
    std::optional<QByteArray> baseDirectoryBookmark() const;
    void setBaseDirectoryBookmark(std::optional<QByteArray> value);
    QString baseDirectoryPath() const;
    void setBaseDirectoryPath(const QString& value);
    bool legacyDataMigrated() const;
    void setLegacyDataMigrated(bool value);

    // --- Library folder -----------------------------------------------------
    QString defaultLibraryURL() const;
    std::optional<QString> legacyContainerLibraryURL() const;
    // The library folder now, computed on every read; none when no library is
    // available. Any thread.
    std::optional<QString> baseDirectoryURL() const;
    bool hasUsableLibraryFolder() const;
    bool isConfiguredLibraryInRefusedContainer() const;
    bool isLibraryInsideAppContainer() const;
    bool isLegacyContainerLibraryUsable(const QString& path) const;
    std::optional<QString> activeLegacyFallbackReason() const;
    // After every successful index write, with the folder of that write. Any thread.
    void noteDefaultLibrarySave(const std::optional<QString>& folder);
    void syncStoredPathWithBookmark();
    std::optional<QString> resolveBookmark(const QByteArray& bookmark);
    std::optional<QString> attemptStoredPathFallback(const QByteArray& bookmark);
    void storeResolvedLibraryPath(const QString& folder);
    void saveBaseDirectory(const QString& folder);

    // --- Availability diagnosis and explanations ------------------------------
    // The diagnosis line and the Documents probe.
    std::pair<QString, QString> libraryAvailabilityDiagnosis() const;
    QString libraryLocationDescription(const std::function<std::optional<QString>()>& currentFolder) const;
    void logLibraryLocation();
    QString availableSpaceDescription() const;
    QString libraryStatusSummary() const;
    bool isLibraryInFallbackState() const;
    // The folder picker; the completion gets whether a folder was stored.
    void selectStorageDirectory(std::function<void(bool)> completion);
    // Once per launch, for a permission refusal inside the Documents folder.
    // Any thread; the alert is shown on the GUI thread.
    void showDocumentsAccessExplanationIfNeeded(const StorageFailure& failure, const std::optional<QString>& path);
    // The user text for a recording or dictation that could not be saved.
    QString saveFailedMessage();

    // --- Audio folders, owned media and deletion markers -----------------------
    // LIBRARY/Audio/SUB, created on demand. Throws StorageError.
    QString audioDirectory(MessageSourceType source);
    // Creates the folder with its parents when nothing is there. Throws StorageError.
    void ensureDirectoryExists(const QString& folder);
    // None for meeting notes; empty without a library.
    std::optional<QStringList> ownedMediaRoots(MessageSourceType source) const;
    QStringList meetingMediaRoots() const;
    std::optional<OwnedMediaFile> ownedMediaFile(const QString& path, MessageSourceType source) const;
    std::optional<QString> ownedMediaURL(const QString& path, MessageSourceType source) const;
    std::optional<QString> pendingMediaDeletionDirectory(bool create);
    std::optional<QString> pendingMediaDeletionMarkerURL(const QUuid& messageID);
    std::optional<PendingMediaDeletionRecord> recordPendingMediaDeletion(const QUuid& messageID,
                                                                         MessageSourceType source,
                                                                         const QList<OwnedMediaFile>& files);
    bool hasPendingMediaDeletionMarker(const QUuid& messageID);
    QList<PendingMediaDeletionRecord> pendingMediaDeletionRecords();
    std::optional<PendingMediaDeletionRecord> readPendingMediaDeletionMarker(const QString& path);
    bool completePendingMediaDeletion(const PendingMediaDeletionRecord& record);
    // LibraryFolders: the folder new audio of the source goes into.
    std::optional<QString> storageDirectory(MessageSourceType source) const override;
    // That folder only when it lies inside the library folder, links
    // resolved: clean-ups and scans that remove or rewrite files use this
    // one, so the Documents fallback of another library is never touched.
    std::optional<QString> libraryStorageDirectory(MessageSourceType source) const;

    // --- Saving the note index ----------------------------------------------------
    bool saveMessages(const QList<std::shared_ptr<Message>>& messages, bool freshSnapshots) override;
    bool saveWholeIndex(const QList<std::shared_ptr<Message>>& messages) override;
    QCoro::Task<bool> saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) override;
    void enqueueMessagesSave(const QList<std::shared_ptr<Message>>& messages) override;
    bool indexHoldsMessages(const QList<std::shared_ptr<Message>>& messages) const override;
    std::uint64_t nonDurableFallbackWriteCount() const override;
    bool lastSaveFailedForLackOfSpace() const override;
    // Fills the snapshot and row caches after a load, ahead of the first save,
    // then gives the heap the load freed back to the system.
    void warmUpMessageEncoder(const QList<std::shared_ptr<Message>>& messages, quint64 revisionAtLoad);
    quint64 nextMessagePersistenceRevision() const;
    // Hands a queued save to the queue at once and waits until every request
    // submitted so far has been written.
    void waitForPendingSaves();
    // After the pending saves: the index of the library folder in use is
    // left whole in its file, with no journal beside it, as a folder the
    // store moves away from is left to other programs. Blocks.
    void writeIndexWhole();
    std::optional<MessageFileFingerprint> messageFileFingerprint(const QString& fileURL) const;

    // --- Loading the note index ---------------------------------------------------
    QList<std::shared_ptr<Message>> loadMessages();
    // The same load with the file read and decoded off the GUI thread; the
    // task resumes on the GUI thread with the notes, which live there.
    QCoro::Task<QList<std::shared_ptr<Message>>> loadMessagesInBackground();
    QList<std::shared_ptr<Message>> loadMessagesFromFile();
    void refreshQuarantinedMediaReferences();
    // The number of notes saved, or none.
    std::optional<qsizetype> migrateLegacyDefaultsMessages(bool alreadyMigrated);
    QuarantinedMediaReferences quarantinedMediaReferences() const;

    // --- Index state shared by the load and the save pipeline ----------------------
    bool didFailToLoadMessageIndex() const { return m_didFailToLoadMessageIndex.load(); }
    bool didQuarantineMessageRows() const { return m_didQuarantineMessageRows.load(); }
    bool corruptMessageIndexPreserved() const { return m_corruptMessageIndexPreserved.load(); }
    bool requiresIndexReloadAfterUnavailableLoad() const { return m_requiresIndexReload.load(); }
    bool libraryBlockedByDocumentsPermission() const { return m_blockedByDocumentsPermission.load(); }
    bool legacyNotesUnreadable() const { return m_legacyNotesUnreadable.load(); }
    // Announce only a real change (before the value is stored). GUI thread.
    void setRequiresIndexReloadAfterUnavailableLoad(bool value);
    void setLibraryBlockedByDocumentsPermission(bool value);
    void setLegacyNotesUnreadable(bool value);
    // The folder whose index the last load read without failing; saves go
    // only there. None before the first load and after a failed one.
    std::optional<QString> loadedIndexFolder() const;
    void setLoadedIndexFolder(std::optional<QString> folder);

    // --- The earlier edition's container -------------------------------------------
    using LegacyAudioRelinkItem = ::LegacyAudioRelinkItem;
    using LegacyAudioRelinkPlan = ::LegacyAudioRelinkPlan;
    static constexpr int legacyAudioRelinkLimit = 20;
    // Merges the notes of the container's index that the library lacks into
    // the library's index, with copies of their media; logs the outcome,
    // records it in the diagnostics and updates legacyNotesUnreadable. The
    // container is only read. After a merge, saves are refused until the
    // index is loaded again, since the list in memory lacks the merged notes.
    // GUI thread.
    ContainerMigrationOutcome migrateFromLegacyContainerIfNeeded();
    // A container index beside a different library folder that no finished
    // migration has handled in its present form.
    bool legacyContainerMigrationPending() const;
    // The diagnostics text and the flag when no migration runs.
    void refreshLegacyContainerDiagnostics();
    // Any thread; the flag itself changes on the GUI thread.
    void updateLegacyNotesUnreadable(const ContainerMigrationOutcome& outcome);
    // The notes whose audio still lies in the container. GUI thread.
    std::optional<LegacyAudioRelinkPlan> makeLegacyAudioRelinkPlan(const QList<std::shared_ptr<Message>>& messages) const;
    // Copies the audio of at most `limit` items into the library: note id to
    // the copy. Touches no store state; any thread.
    static QHash<QUuid, QString> relinkLegacyAudio(const LegacyAudioRelinkPlan& plan, int limit, FileOps& fileOps);
    // The migration itself, knowing nothing of the store.
    static ContainerMigrationOutcome migrateContainerLibrary(const QString& containerLibrary,
                                                             const QString& libraryFolder,
                                                             const QString& indexFileName,
                                                             const AudioSubfolderTable& audioSubfolders,
                                                             SettingsStore& settings,
                                                             const ContainerMigrationContext& context);
    // The library copy of the note's audio, none without an audio location.
    // Throws ContainerMigrationError.
    static std::optional<QString> migrateMessageMedia(const Message& note, const QString& audioRoot,
                                                      const AudioSubfolderTable& audioSubfolders, FileOps& fileOps,
                                                      const LegacyMediaLocations& locations);
    // Throws ContainerMigrationError.
    static QString copyMeetingSessionFolder(const QString& audioURL, const QString& audioRoot,
                                            const QString& meetingsSubfolder, FileOps& fileOps,
                                            const QString& homePath);

Q_SIGNALS:
    void settingsChanged();
    void requiresIndexReloadAfterUnavailableLoadAboutToChange();
    void requiresIndexReloadAfterUnavailableLoadChanged();
    void libraryBlockedByDocumentsPermissionAboutToChange();
    void libraryBlockedByDocumentsPermissionChanged();
    void legacyNotesUnreadableAboutToChange();
    void legacyNotesUnreadableChanged();

private:
    bool saveMessagesBlocking(const QList<std::shared_ptr<Message>>& messages, bool freshSnapshots, bool wholeFile);
    // Logs why the folder of the settings is not used and tells the user,
    // once per launch.
    void noticeRefusedLibraryFolder(const QString& folder, const QString& reason);

    struct IndexReadPlan;   // TranscriptStorageIndexLoadState.h
    // The parts of a load around the reading of the file: the flags cleared
    // and the old settings list read; the old list merged and the
    // quarantined rows' references read again.
    QList<std::shared_ptr<Message>> startIndexLoad();
    QList<std::shared_ptr<Message>> completeIndexLoad(QList<std::shared_ptr<Message>> notes,
                                                      const QList<std::shared_ptr<Message>>& legacy);
    // Up to the reading of the index file; none when the load is already
    // over (no library, no index, a folder that cannot be reached).
    std::optional<IndexReadPlan> beginIndexFileLoad();
    // The notes of a list with the generation of their stored fields.
    using NoteGenerations = std::vector<std::pair<std::weak_ptr<Message>, quint64>>;
    // `generations`: those of the contents' notes, when the reader read them.
    QList<std::shared_ptr<Message>> finishIndexFileLoad(const IndexReadPlan& plan, IndexFileContents contents,
                                                        std::optional<NoteGenerations> generations = std::nullopt);
    bool snapshotCacheIsOn() const;
    // Holds the index file just loaded for the rows that lie in it, while
    // it is still the file as `read`.
    void holdLoadedIndexFile(const QString& indexFile, quint64 number, const struct stat& read);
    // The load tells the save pipeline what the index file holds: the notes
    // just decoded from it whole, or nothing known (null), with their
    // generations when they were read already. GUI thread.
    void recordIndexLoaded(const QString& indexFile, const QList<std::shared_ptr<Message>>* notes,
                           std::optional<NoteGenerations> generations = std::nullopt);

    // Each area keeps its own state; the structs are defined in the area's
    // private header and only that area's code touches their fields.
    struct LocationState;   // TranscriptStorageLocationState.h
    struct MediaState;      // TranscriptStorageMediaState.h
    struct IndexWriteState; // TranscriptStorageIndexWriteState.h
    struct IndexLoadState;  // TranscriptStorageIndexLoadState.h
    struct MigrationState;  // TranscriptStorageMigrationState.h
    friend struct LocationState;
    friend struct MediaState;
    friend struct IndexWriteState;
    friend struct IndexLoadState;
    friend struct MigrationState;

    TranscriptStorageEnvironment m_environment;
    std::unique_ptr<MessageIndexDiagnostics> m_diagnostics;
    std::unique_ptr<LocationState> m_location;
    std::unique_ptr<MediaState> m_media;
    std::unique_ptr<IndexWriteState> m_indexWrite;
    std::unique_ptr<IndexLoadState> m_indexLoad;
    std::unique_ptr<MigrationState> m_migration;

    std::atomic<bool> m_didFailToLoadMessageIndex{false};
    std::atomic<bool> m_didQuarantineMessageRows{false};
    std::atomic<bool> m_corruptMessageIndexPreserved{false};
    std::atomic<bool> m_requiresIndexReload{false};
    std::atomic<bool> m_blockedByDocumentsPermission{false};
    std::atomic<bool> m_legacyNotesUnreadable{false};
    mutable std::mutex m_loadedFolderLock;
    std::optional<QString> m_loadedIndexFolder;
};
