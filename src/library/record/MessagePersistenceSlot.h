#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <memory>

struct MessagePersistenceSnapshot;

// Where a note's row in the library index lies. A row the store has
// written or read in a file it still holds open lies only there, named by
// the number the store gave that file: it keeps no bytes, and a save copies
// it from the file. Any other row is a slice of a buffer the library store
// keeps, named by the number the store gave that buffer, and may be read
// only while the store still holds that buffer: the note's index row
// without the values of its text and raw text, which the note holds
// already, for a save to write back in at `textAt` and `rawTextAt` (offsets
// in these bytes, the text's first).
struct MessageIndexRowRef {
    const char* data = nullptr;
    qsizetype length = 0;
    quint64 buffer = 0;
    quint32 textAt = 0;
    quint32 rawTextAt = 0;
    // Where the whole row, texts in, lies in the index file the store wrote
    // last, named by the number the store gave that file (0: in none).
    quint64 file = 0;
    qint64 fileAt = 0;
    qint64 fileLength = 0;

    bool hasBytes() const { return data != nullptr; }
    bool isPlaced() const { return file != 0 && fileLength > 0; }
    // Neither bytes nor a place: no row.
    bool isEmpty() const { return !hasBytes() && !isPlaced(); }
    QByteArrayView bytes() const { return {data, length}; }
    // A row that lies in the file numbered `file` alone.
    static MessageIndexRowRef inFile(quint64 file, qint64 at, qint64 length) {
        return {nullptr, 0, 0, 0, 0, file, at, length};
    }
    // This row as it lies in its file alone.
    MessageIndexRowRef placeOnly() const { return inFile(file, fileAt, fileLength); }
};

// A note's save state: the generation of its stored fields, its cached
// snapshot and the row last encoded from them. Every assignment to a stored
// field advances the generation and empties both caches; a cache is filled
// only at the generation it was built from. The note and the save queue
// share it, so the queue can hand a row back while the note goes away. One
// lock shared by every slot guards them; callable from any thread.
class MessagePersistenceSlot {
public:
    using Snapshot = std::shared_ptr<const MessagePersistenceSnapshot>;

    Snapshot snapshot() const;
    MessageIndexRowRef row() const;
    // Both caches at once.
    void read(Snapshot& snapshot, MessageIndexRowRef& row) const;

    // Kept only when no stored field was assigned since `generationWhenBuilt`.
    bool storeSnapshot(Snapshot snapshot, quint64 generationWhenBuilt);
    // The row replaces the snapshot, which a clean note no longer needs.
    bool storeRow(MessageIndexRowRef row, quint64 generationWhenBuilt);
    // Empties both caches without moving the generation.
    void clear();
    // Returns the new generation.
    quint64 advance();

private:
    quint64 m_generation = 0;
    Snapshot m_snapshot;
    MessageIndexRowRef m_row;
};
