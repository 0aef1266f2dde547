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
//
// The rows a note keeps between saves leave out the values of its text and
// raw text, which the note holds already (they are most of a row): a save
// given such a row writes the note's texts back in where they were.
class MessageSnapshotEncoder {
public:
    using Snapshot = std::shared_ptr<const MessagePersistenceSnapshot>;
    using Encoded = std::variant<QByteArray, StorageFailure>;

    struct EncodedIndex {
        QByteArray bytes;
        // Where each row lies in `bytes` (offset, length), in order.
        std::vector<std::pair<qsizetype, qsizetype>> places;
        // Every row without its two texts, when asked for, and where each
        // lies in `rowBytes` with its texts' places.
        struct Row {
            qsizetype offset = 0;
            qsizetype length = 0;
            quint32 textAt = 0;
            quint32 rawTextAt = 0;
        };
        QByteArray rowBytes;
        std::vector<Row> rows;
        qsizetype reusedRows = 0;
        qsizetype encodedRows = 0;
    };

    // The whole index: the rows given as bytes completed with their texts,
    // the others encoded; with the rows to keep when `withRows`.
    static std::variant<EncodedIndex, StorageFailure> encodeIndex(const QList<MessageIndexRowSource>& rows,
                                                                  bool withRows);
    // Without any rows given as bytes, as one call.
    static Encoded encodeAll(const QList<Snapshot>& snapshots);
    static Encoded encodeRow(const MessagePersistenceSnapshot& snapshot);
    // Appends the row to keep, without its two texts, and where they go.
    static std::optional<StorageFailure> appendRowWithoutTexts(QByteArray& out,
                                                               const MessagePersistenceSnapshot& snapshot,
                                                               quint32& textAt, quint32& rawTextAt);
    // Whether `bytes` are the string the encoder writes for `value`, quotes
    // included; compared as it is escaped, nothing gathered.
    static bool encodesStringAs(QStringView value, QByteArrayView bytes);
    // A row given as bytes with its texts written back in.
    static QByteArray wholeRow(const MessageIndexRowSource& source);
    // A digest of an index's bytes: equal only for equal bytes (but by chance).
    static QByteArray digestOf(const QByteArray& bytes);
};
