#pragma once

#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessagePersistenceSnapshot.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessageIndexRowFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One row of a save: a snapshot to encode, or, for a note unchanged since
// its row was last encoded, that row's bytes without its two texts (see
// MessageIndexRowRef) and the note's texts to write back in.
struct MessageIndexRowSource {
    std::shared_ptr<const MessagePersistenceSnapshot> snapshot;
    QByteArrayView row;
    quint32 textAt = 0;
    quint32 rawTextAt = 0;
    QString text;
    QString rawText;
    // The buffer the row lies in, and where the whole row lies in the index
    // file last written (see MessageIndexRowRef).
    quint64 buffer = 0;
    quint64 file = 0;
    qint64 fileAt = 0;
    qint64 fileLength = 0;

    static MessageIndexRowSource of(std::shared_ptr<const MessagePersistenceSnapshot> snapshot) {
        return {std::move(snapshot), {}, 0, 0, {}, {}};
    }
    static MessageIndexRowSource of(const MessageIndexRowRef& row, QString text, QString rawText) {
        return {nullptr,           row.bytes(), row.textAt, row.rawTextAt, std::move(text), std::move(rawText),
                row.buffer,        row.file,    row.fileAt, row.fileLength};
    }
    // The note's row as it was given, to hand back with a new place in the file.
    MessageIndexRowRef rowRef() const {
        return {row.data(), row.size(), buffer, textAt, rawTextAt, file, fileAt, fileLength};
    }
    // A row that lies only in a file: neither a snapshot nor bytes to encode.
    bool liesOnlyInFile() const { return !snapshot && row.data() == nullptr; }

    friend bool operator==(const MessageIndexRowSource& a, const MessageIndexRowSource& b) {
        return a.snapshot == b.snapshot && a.row.data() == b.row.data() && a.row.size() == b.row.size() &&
               a.textAt == b.textAt && a.rawTextAt == b.rawTextAt && a.text == b.text && a.rawText == b.rawText &&
               a.buffer == b.buffer && a.file == b.file && a.fileAt == b.fileAt && a.fileLength == b.fileLength;
    }
};

// The rows of a save, with the buffers their bytes lie in and the files
// the rows without bytes lie in.
struct MessageIndexRowSources {
    QList<MessageIndexRowSource> rows;
    QList<MessageIndexRowBuffers::Numbered> buffers;
    HeldIndexFiles files;
};

// The rows of the last request the persistence queue handled, each as its
// note's slot holds it since (its kept row with the note's texts, or the
// source it was given), with the slot, the generation it was taken at and
// every buffer and file the rows lie in. Made on the queue; the next request
// takes the rows of the notes unchanged since from it instead of from every
// note's slot on the GUI thread.
struct MessageIndexRowBase {
    QString fileURL;
    std::vector<std::pair<std::shared_ptr<MessagePersistenceSlot>, quint64>> slots;
    QList<MessageIndexRowBuffers::Numbered> buffers;
    HeldIndexFiles files;

    qsizetype size() const { return static_cast<qsizetype>(m_rows.size()); }
    MessageIndexRowSource source(qsizetype n) const {
        const Row& row = m_rows[static_cast<std::size_t>(n)];
        if (row.file == 0)
            return m_others[row.at];
        return MessageIndexRowSource::of(MessageIndexRowRef::inFile(row.file, row.at, row.length), {}, {});
    }
    void reserve(qsizetype count) { m_rows.reserve(static_cast<std::size_t>(count)); }
    void append(MessageIndexRowSource source) {
        m_rows.push_back(place(std::move(source)));
    }
    void replace(qsizetype n, MessageIndexRowSource source) {
        m_rows[static_cast<std::size_t>(n)] = place(std::move(source));
    }

private:
    // Nearly every row lies only in a file and is kept as its place there, a
    // fifth of a whole source; any other is `m_others[at]` (`file` 0).
    struct Row {
        quint64 file = 0;
        qint64 at = 0;
        qint64 length = 0;
    };
    Row place(MessageIndexRowSource source) {
        if (source.liesOnlyInFile() && source.file != 0)
            return {source.file, source.fileAt, source.fileLength};
        m_others.append(std::move(source));
        return {0, m_others.size() - 1, 0};
    }
    std::vector<Row> m_rows;
    QList<MessageIndexRowSource> m_others;
};

// Rows of a request taken from its base: its rows [at, at + length) are the
// base's rows [baseAt, baseAt + length).
struct MessageIndexBaseSpan {
    qsizetype at = 0;
    qsizetype baseAt = 0;
    qsizetype length = 0;
    bool operator==(const MessageIndexBaseSpan&) const = default;
};

// One save of the note index: a numbered revision with the rows to write.
struct MessagePersistenceRequest {
    // Later requests have larger numbers.
    quint64 revision = 0;
    QList<MessageIndexRowSource> rows;
    // Kept alive until the rows are written: every buffer a row lies in,
    // and every file a row without bytes lies in.
    QList<MessageIndexRowBuffers::Numbered> rowBuffers;
    HeldIndexFiles rowFiles;
    // The notes' slots, in the order of the rows, with the generation each
    // row was taken at: the rows encoded are handed back to them. Empty when
    // the rows are not to be kept.
    std::vector<std::pair<std::shared_ptr<MessagePersistenceSlot>, quint64>> slots;
    // With a base, `rows` and `slots` hold only the rows outside
    // `baseSpans`, in order; the queue puts the request together whole
    // before it writes.
    std::shared_ptr<const MessageIndexRowBase> base;
    std::vector<MessageIndexBaseSpan> baseSpans;
    // The library folder + "messages.json".
    QString fileURL;
    // The library folder the request was built for.
    std::optional<QString> baseDirectory;
    // The size the index file had when this launch last read or wrote it,
    // when known. Only a hint: a file of another size cannot hold the
    // request's bytes, so it is written without being read to compare first.
    std::optional<qint64> lastKnownFileSize;
    // The file itself must hold the whole index afterwards, not the index
    // with a journal beside it: the quit's save.
    bool wholeFile = false;
    bool operator==(const MessagePersistenceRequest&) const = default;
};
