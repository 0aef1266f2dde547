#pragma once

#include "library/storage/TranscriptStorage.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessagePersistenceCoordinator.h"
#include "library/storage/index/MessagePersistenceRequest.h"
#include "library/storage/index/MessagePersistenceSnapshotProvider.h"
#include "library/storage/index/MessagePersistenceWriteResult.h"
#include "library/storage/index/MessageSnapshotEncoder.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The save pipeline of the note index. The revision counter and the snapshot
// provider belong to the GUI thread that builds requests; the encoder, the
// committed state and the durable-write switch to the persistence queue.
struct TranscriptStorage::IndexWriteState {
    explicit IndexWriteState(TranscriptStorage& storage) : storage(storage) {}
    // The queue goes first: its running request still uses everything else.
    ~IndexWriteState() { m_coordinator.reset(); }

    struct PreparedRequest {
        MessagePersistenceRequest request;
        double snapshotMs = 0;
        qsizetype cachedRows = 0;
        // The notes of the request with their generations when it was built.
        std::vector<std::pair<std::weak_ptr<Message>, quint64>> generations;
    };

    MessagePersistenceSnapshotProvider& provider();
    MessagePersistenceCoordinator& coordinator();
    bool hasCoordinator() const { return m_coordinator != nullptr; }

    // None when the save barrier refuses (logged and counted).
    std::optional<PreparedRequest> makePersistenceRequest(const QList<std::shared_ptr<Message>>& messages,
                                                          bool freshSnapshots);

    // Persistence queue only.
    MessagePersistenceWriteResult writeMessagesIndex(const MessagePersistenceRequest& request);
    // Hands the rows of `index`, encoded for `request`, back to the notes'
    // slots; the store keeps the index, `replacing` every buffer it kept.
    void handBackRows(const MessagePersistenceRequest& request, const MessageSnapshotEncoder::EncodedIndex& index,
                      bool replacing);
    bool writeIndexFile(const QByteArray& bytes, const QString& fileURL, const std::optional<QString>& baseDirectory,
                        double& syncMs);
    // The milliseconds the fsync took. Throws DurableWriteError.
    double writeIndexDurably(const QByteArray& bytes, const QString& fileURL);
    // Throws DurableWriteError.
    void writeIndexAtomically(const QByteArray& bytes, const QString& fileURL);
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

    TranscriptStorage& storage;
    quint64 nextRevision = 0;
    MessageIndexRowBuffers rowBuffers;
    // The last load gave every note it read a row. GUI thread.
    bool everyLoadedNoteHasRow = false;
    // The size and MessageSnapshotEncoder::digestOf of the last index written.
    std::optional<qsizetype> lastCommittedMessageSize;
    QByteArray lastCommittedMessageDigest;
    std::optional<QString> lastCommittedMessageFileURL;
    std::optional<MessageFileFingerprint> lastCommittedMessageFileFingerprint;
    std::optional<QString> durableWritesDisabledForFileURL;

private:
    std::unique_ptr<MessagePersistenceSnapshotProvider> m_provider;
    std::unique_ptr<MessagePersistenceCoordinator> m_coordinator;
};
