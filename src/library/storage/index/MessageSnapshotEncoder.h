#pragma once

#include "library/record/MessagePersistenceSnapshot.h"
#include "library/storage/index/MessagePersistenceRequest.h"
#include "library/storage/StorageFailure.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The encoder of the note index. A row is the snapshot's keys in field
// order, compact, with "/" written as "\/"; the index is "[" + rows joined
// by "," + "]". Equal snapshots give equal bytes. A number that is not
// finite fails the encoding. Many rows to encode at once are encoded in
// slices on the global thread pool.
class MessageSnapshotEncoder {
public:
    using Snapshot = std::shared_ptr<const MessagePersistenceSnapshot>;
    using Encoded = std::variant<QByteArray, StorageFailure>;

    struct EncodedIndex {
        QByteArray bytes;
        // Where each row lies in `bytes` (offset, length), in order.
        std::vector<std::pair<qsizetype, qsizetype>> places;
        qsizetype reusedRows = 0;
        qsizetype encodedRows = 0;
    };

    // The whole index: the rows given as bytes copied, the others encoded.
    static std::variant<EncodedIndex, StorageFailure> encodeIndex(const QList<MessageIndexRowSource>& rows);
    // Without any rows given as bytes, as one call.
    static Encoded encodeAll(const QList<Snapshot>& snapshots);
    static Encoded encodeRow(const MessagePersistenceSnapshot& snapshot);
    // Appends the row to `out`; on failure `out` is as it was.
    static std::optional<StorageFailure> appendEncodedRow(QByteArray& out, const MessagePersistenceSnapshot& snapshot);
};
