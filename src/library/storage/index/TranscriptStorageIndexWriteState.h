#pragma once

#include "library/storage/TranscriptStorage.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessageIndexRowFiles.h"
#include "library/storage/index/MessagePersistenceCoordinator.h"
#include "library/storage/index/MessagePersistenceRequest.h"
#include "library/storage/index/MessagePersistenceSnapshotProvider.h"
#include "library/storage/index/MessagePersistenceWriteResult.h"
#include "library/storage/index/MessageSnapshotEncoder.h"

#include "core/DurableFile.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The save pipeline of the note index. The revision counter and the snapshot
// provider belong to the GUI thread that builds requests; the encoder, the
// committed state and the durable-write switch to the persistence queue.
// Design notes: docs/design/note-index-saves.md.
struct TranscriptStorage::IndexWriteState {
    explicit IndexWriteState(TranscriptStorage& storage) : storage(storage) {}
    // The queue goes first: its running request still uses everything else.
    ~IndexWriteState() {
        m_coordinator.reset();
        forgetCommittedIndex();
    }

    struct PreparedRequest {
        MessagePersistenceRequest request;
        double snapshotMs = 0;
        qsizetype cachedRows = 0;
        // The notes of the list saved (the request may hold fewer rows of
        // its own, with the rest taken from its base).
        qsizetype rowCount = 0;
        // The notes of the request with their generations when it was built.
        std::vector<std::pair<std::weak_ptr<Message>, quint64>> generations;
    };

    MessagePersistenceSnapshotProvider& provider();
    MessagePersistenceCoordinator& coordinator();
    bool hasCoordinator() const { return m_coordinator != nullptr; }

    // The library folder a save may go to; none when the save barrier
    // refuses (logged and counted).
    std::optional<QString> folderThatMaySave();
    // None when the save barrier refuses. Takes the next revision unless
    // given the one a queued save was numbered with.
    std::optional<PreparedRequest> makePersistenceRequest(const QList<std::shared_ptr<Message>>& messages,
                                                          bool freshSnapshots,
                                                          std::optional<quint64> revision = std::nullopt);

    // Persistence queue only.
    MessagePersistenceWriteResult writeMessagesIndex(const MessagePersistenceRequest& request);
    // The rows of `request` whole (written as they come) and what the notes'
    // slots hold of them afterwards, published as the base of the next
    // request. Queue only.
    MessagePersistenceWriteResult writeRows(const MessagePersistenceRequest& request);
    // `takingSlotsOf`, when given, is the request's base taken apart (see
    // rowBaseToTakeApart): its slots are moved, not copied.
    static MessagePersistenceRequest withBaseRows(const MessagePersistenceRequest& request,
                                                  MessageIndexRowBase* takingSlotsOf = nullptr);
    // The base `request` was built over, when only the request and the store
    // hold it: the store lets it go, and the queue may move its slots into
    // the request put together whole instead of copying each (a reference
    // count in each of hundreds of thousands of places in memory). Queue.
    MessageIndexRowBase* rowBaseToTakeApart(const MessagePersistenceRequest& request);
    // The answer to a request naming a row that lies only in `file`, which
    // can no longer give it: the file is let go, and the request is to be
    // built again.
    MessagePersistenceWriteResult rowsLostWithTheirFile(quint64 file);
    // `rowsInFilesLeftInPlace`: the write was a journal append over the
    // base that is still the store's, which leaves every row that lies only
    // in a file where it lay (and no write since moved one): those are kept
    // as given, without reading their slots.
    void publishRowBase(MessagePersistenceRequest written, bool rowsInFilesLeftInPlace = false);
    // The base the next request is built over; none after a load, and none
    // until a request with kept rows was handled. Set on the queue, read on
    // the GUI thread.
    std::shared_ptr<const MessageIndexRowBase> rowBase() const;
    void forgetRowBase();
    // The rows of `notes`, just loaded, as a base, when every one lies in
    // the file numbered `file` alone; none otherwise. Any thread that owns
    // the notes alone.
    static std::shared_ptr<MessageIndexRowBase> loadedRowBase(const QList<std::shared_ptr<Message>>& notes,
                                                              quint64 file);
    // The load's base, over the file it read, which the store holds now.
    void adoptLoadedRowBase(std::shared_ptr<MessageIndexRowBase> base, const QString& fileURL, quint64 file);
    // The save of a request most of whose rows lie in the committed index
    // unchanged: those are copied from that file, only the others encoded.
    // None when the request cannot be written so.
    std::optional<MessagePersistenceWriteResult> writeMessagesIndexIncrementally(const MessagePersistenceRequest& request);
    // Hands the rows of `index`, encoded for `request`, back to the notes'
    // slots, placed in the file `file` (0: none) at the index's places; the
    // store keeps the index, `replacing` every buffer it kept.
    bool handBackRows(const MessagePersistenceRequest& request, const MessageSnapshotEncoder::EncodedIndex& index,
                      bool replacing, quint64 file);
    bool writeIndexFile(const DurableFileContent& content, const QString& fileURL,
                        const std::optional<QString>& baseDirectory, double& syncMs);
    // The milliseconds the fsync took. Throws DurableWriteError.
    double writeIndexDurably(const DurableFileContent& content, const QString& fileURL);
    // Throws DurableWriteError.
    void writeIndexAtomically(const DurableFileContent& content, const QString& fileURL);
    bool preserveUndecodableIndexIfNeeded(const QString& fileURL);

    double nowMs() const;

    // What the index file is known to hold: the notes (by owner, so a note
    // that went and a new one at its address never compare equal) with the
    // generation of their stored fields at that moment. GUI thread.
    struct HeldList {
        QString fileURL;
        std::vector<std::pair<std::weak_ptr<Message>, quint64>> notes;
        MessageFileFingerprint fingerprint;
    };
    static std::vector<std::pair<std::weak_ptr<Message>, quint64>>
    noteGenerations(const QList<std::shared_ptr<Message>>& messages);
    // After a save of `revision` answered: it becomes what the file holds
    // when it succeeded and no later request was built meanwhile.
    void recordSaveOutcome(quint64 revision, const QString& fileURL,
                           std::vector<std::pair<std::weak_ptr<Message>, quint64>> notes, bool saved);
    std::optional<HeldList> heldList;

    // A queued save waits this long before it goes to the queue, and the
    // next request built meanwhile (an operation's following save, which
    // holds the list as it is then) takes its place: one operation's
    // changes are then one write instead of two.
    static constexpr int kQueuedSaveDelayMs = 2000;
    // The queued save not yet handed to the queue: its list and the
    // revision it was numbered with when asked for. GUI thread.
    struct QueuedSave {
        QList<std::shared_ptr<Message>> messages;
        quint64 revision = 0;
        // Its tries so far after stale rows (see staleRowsRevisions).
        int rebuilt = 0;
    };
    std::optional<QueuedSave> queuedSave;
    // Builds the queued save, if any, and hands it to the queue.
    void submitQueuedSave();
    // The queued save handed to the queue whose answer the GUI thread has
    // not seen yet.
    std::optional<QueuedSave> submittedQueuedSave;
    // The revision of the last queued save the queue could not write for
    // stale rows; set on the queue, taken on the GUI thread.
    std::atomic<quint64> staleQueuedSaveRevision{0};
    // After the answer to the queued save of `revision` (GUI thread): one
    // that stale rows kept from the file is queued again and handed to the
    // queue at once, unless a request built since (which holds the list as
    // it is then) carries it. True when it was handed to the queue again.
    bool rebuildQueuedSaveAfterStaleRows(quint64 revision);
    // A request numbered `revision` holds the list as it is now, so it
    // carries the changes the queued save was to write.
    void dropQueuedSaveCarriedBy(quint64 revision);

    TranscriptStorage& storage;
    // Held by the queue while it handles a request, and by a load while it
    // puts the index its journal makes in place: the load's new index never
    // replaces what a save wrote after the load read the files. Shared, as
    // a load still running may outlive the store.
    std::shared_ptr<std::mutex> saveLock = std::make_shared<std::mutex>();
    quint64 nextRevision = 0;
    MessageIndexRowBuffers rowBuffers;
    // The committed and previous index and the journal, each on a
    // descriptor of its own, for the rows that lie only in them.
    MessageIndexRowFiles rowFiles;
    // The revisions the queue could not write because a row they name lies
    // only in a file that changed since (its file is let go at once), each
    // kept until its caller takes it: the caller builds the request again
    // with those notes afresh. Saves in flight side by side may each get
    // that answer before the first caller looks. Set on the queue before
    // the answer.
    std::mutex staleRowsLock;
    QList<quint64> staleRowsRevisions;
    // Whether the save of `revision` failed so; the answer is taken.
    bool tookStaleRows(quint64 revision);
    // Whether a save of `revision` that failed so is to be built again, on
    // its try numbered `attempt` (from 0). Each answer of the kind lets a
    // file go, so a few tries always get there.
    static constexpr int kMostStaleRowsAttempts = 4;
    bool builtAgainAfterStaleRows(quint64 revision, int attempt);
    // The last load gave every note it read a row. GUI thread.
    bool everyLoadedNoteHasRow = false;
    // The size and MessageSnapshotEncoder::digestOf of the last index written.
    std::optional<qsizetype> lastCommittedMessageSize;
    QByteArray lastCommittedMessageDigest;
    std::optional<QString> lastCommittedMessageFileURL;
    std::optional<MessageFileFingerprint> lastCommittedMessageFileFingerprint;
    std::optional<QString> durableWritesDisabledForFileURL;

    // The index file this store wrote (or found holding exactly its bytes)
    // last, open for reading, so that a save copies the rows that did not
    // change from it instead of encoding every row again; and the one before,
    // whose rows a request built while the last was being written still
    // names. Their size and modification time tell whether anything touched
    // them since. Queue only.
    struct CommittedIndex {
        QString fileURL;
        quint64 number = 0;
        int fd = -1;
        qint64 size = 0;
        struct stat info {};
    };
    std::optional<CommittedIndex> committedIndex;
    std::optional<CommittedIndex> previousIndex;

    // A span of a new index: bytes of an open file (`from`, a descriptor) or,
    // with `from` -1, of the rows encoded for it.
    struct IndexPiece {
        int from = -1;
        qint64 at = 0;
        qint64 length = 0;
        bool operator==(const IndexPiece&) const = default;
    };
    // The journal of the committed index (see IndexJournal), open for
    // reading and appending, numbered like an index file for the rows that
    // lie in it; `pieces` are the index its last entry makes, with its fresh
    // rows as journal bytes. Queue only.
    struct Journal {
        CommittedIndex file;
        quint64 indexNumber = 0;
        std::vector<IndexPiece> pieces;
        // An append to it failed: what it left past the last entry may be
        // read at a load (a whole entry whose fsync failed), so nothing more
        // is appended, and the next whole write removes it.
        bool appendFailed = false;
    };
    std::optional<Journal> journal;
    // Writes the index the pieces make to `fd`: "[", the pieces with a comma
    // between them, "]"; a piece of -1 lies in `fresh`, the others in their
    // files.
    static bool writePieces(FileOps& ops, int fd, const std::vector<IndexPiece>& pieces, const QByteArray& fresh);
    // Whether the journal is the committed index's at `fileURL`, appended to.
    bool ownsJournal(const QString& fileURL) const;
    // The index whose journal a load could not write into it.
    std::optional<QString> journalLeftAt;
    // Whether a save of `pieces` with `freshBytes` new bytes over the
    // committed index goes to its journal rather than rewriting it.
    bool journals(const MessagePersistenceRequest& request, const std::vector<IndexPiece>& pieces,
                  qint64 freshBytes) const;
    // Appends the index that `pieces` make; `freshAt` is where `fresh` (the
    // bytes the pieces of -1 lie in) starts in the journal. False, with the
    // journal as it was, when the append or its fsync failed.
    bool appendToJournal(const QString& fileURL, const std::vector<IndexPiece>& pieces, const QByteArray& fresh,
                         qint64& freshAt);
    // Writes the index the journal of `fileURL` makes whole into its file
    // and removes the journal; true when there was none to write. Queue.
    bool writeJournalIntoIndex(const QString& fileURL);
    // After `fileURL` was written whole: its journal, if any, is removed.
    void retireJournal(const QString& fileURL);
    // The journal is closed and left as it is on disk; the next whole
    // write of its index removes it.
    void closeJournal();
    // Opens `fileURL`, just written with `size` bytes, as the committed index
    // numbered `number`; the committed one becomes the previous.
    void commitIndex(const QString& fileURL, quint64 number, qint64 size);
    // `fileURL` open for reading as the index numbered `number`, when it is
    // a regular file.
    std::optional<CommittedIndex> openIndex(const QString& fileURL, quint64 number);
    // Closes the index, if any, and leaves none.
    void closeIndex(std::optional<CommittedIndex>& index);
    // The rows that lie only in the index can be taken from now on.
    void holdRowFile(const std::optional<CommittedIndex>& index);
    // The descriptor to copy the rows of the file numbered `number` from, for
    // `request`: the committed or previous index or the journal, or a file
    // the request holds itself, while it is intact; -1 when none is.
    int intactFileOf(const MessagePersistenceRequest& request, quint64 number);
    void forgetCommittedIndex();
    // After a load that decoded `fileURL` whole: the file, when it is still
    // as it was read (`read`), becomes the committed index numbered `number`,
    // which the loaded notes' rows name.
    void adoptLoadedIndex(const QString& fileURL, quint64 number, const struct stat& read);
    // The committed or previous index of that number for `fileURL`, while it
    // is still the bytes this store wrote.
    const CommittedIndex* intactIndex(quint64 number, const QString& fileURL);

private:
    void setRowBase(std::shared_ptr<const MessageIndexRowBase> base);
    mutable std::mutex m_rowBaseLock;
    std::shared_ptr<const MessageIndexRowBase> m_rowBase;
    std::unique_ptr<MessagePersistenceSnapshotProvider> m_provider;
    std::unique_ptr<MessagePersistenceCoordinator> m_coordinator;
};
