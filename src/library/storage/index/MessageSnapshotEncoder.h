#pragma once

#include "library/record/MessagePersistenceSnapshot.h"
#include "library/storage/StorageFailure.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>

#include <memory>
#include <variant>

// The row cache of the note index: per note id the snapshot last encoded and
// where its row lies in the bytes last produced, so that a save encodes only
// the notes that changed. The rows are slices of one buffer (the last index
// written, which the store keeps anyway; after a warm-up, the buffers it
// encoded into), not a copy each. Used on the persistence queue only.
//
// A row is the snapshot's keys in field order, compact, with "/" written as
// "\/"; the index is "[" + rows joined by "," + "]". Equal snapshots give
// equal bytes. A number that is not finite fails the encoding. Many rows to
// encode at once are encoded in slices on the global thread pool.
class MessageSnapshotEncoder {
public:
    using Snapshot = std::shared_ptr<const MessagePersistenceSnapshot>;
    using Encoded = std::variant<QByteArray, StorageFailure>;

    // The whole index; on failure the caches and counters stay as they were.
    Encoded encode(const QList<Snapshot>& snapshots);
    // Fills the caches without producing the index; the first of two rows
    // with the same id wins. The counters are not changed.
    std::variant<std::monostate, StorageFailure> warmUp(const QList<Snapshot>& snapshots);

    // Without any cache, as one call.
    static Encoded encodeAll(const QList<Snapshot>& snapshots);
    static Encoded encodeRow(const MessagePersistenceSnapshot& snapshot);

    qsizetype lastReusedRows() const { return m_lastReusedRows; }
    qsizetype lastEncodedRows() const { return m_lastEncodedRows; }
    qsizetype cachedRowCount() const { return m_cachedRows.size(); }
    bool hasCachedRow(const QUuid& id) const { return m_cachedRows.contains(id); }
    // The snapshot the cached row of `id` was encoded from.
    Snapshot cachedSnapshot(const QUuid& id) const;
    // The cached row of `id`; empty when there is none.
    QByteArrayView cachedRow(const QUuid& id) const;

private:
    struct CachedRow {
        Snapshot snapshot;
        // A slice of one of the row buffers.
        const char* data = nullptr;
        qsizetype length = 0;
        // The last pass over a list that held the id.
        quint64 pass = 0;
    };
    // The cached row of the snapshot's id when it was encoded from an equal
    // snapshot and was not already listed in this pass; marks it listed.
    QByteArrayView takeReusableRow(const Snapshot& snapshot, quint64 pass);
    // Points the row of the snapshot's id at `row`. `laterWins` false keeps
    // a row already placed in this pass.
    void placeRow(const Snapshot& snapshot, QByteArrayView row, quint64 pass, bool laterWins);
    // Forgets the ids no list of `pass` held.
    void dropRowsNotListedIn(quint64 pass);

    // The bytes every cached row is a slice of: the last index produced, or
    // the warm-up's own buffers until then. Never written to once here.
    QList<QByteArray> m_rowBuffers;
    // Updated in place, so that a save of a list of which little changed
    // allocates nothing per row.
    QHash<QUuid, CachedRow> m_cachedRows;
    quint64 m_pass = 0;
    qsizetype m_lastReusedRows = 0;
    qsizetype m_lastEncodedRows = 0;
};
