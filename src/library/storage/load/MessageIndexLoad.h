#pragma once

#include <sys/stat.h>

#include "library/storage/StorageFailure.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessagePersistenceRequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class Clock;
class FileOps;
class Message;
class QThread;
class SettingsStore;
struct MessagePersistenceSnapshot;

// The pieces of the index load that need no store: reading the file, taking
// an undecodable index apart row by row, and the quarantined-rows files.

// The whole file, or the failure of the first call that went wrong.
std::variant<QByteArray, StorageFailure> readWholeFile(const QString& path, FileOps& fileOps);
// The same, with the status of the file as it was read.
std::variant<QByteArray, StorageFailure> readWholeFile(const QString& path, FileOps& fileOps, struct stat& read);

// The notes an old build kept in the settings under "messages" (JSON array
// text or bytes); empty when the key is absent or any note does not decode.
QList<std::shared_ptr<Message>> loadLegacyDefaultsMessages(const SettingsStore& settings, const Clock& clock);

struct SalvagedMessageRows {
    // The rows that decoded, in file order.
    QList<std::shared_ptr<Message>> notes;
    // The JSON text of every row that did not, in file order.
    QStringList quarantinedRows;
    // Why the first quarantined row did not decode; empty when none failed.
    QString firstFailure;
};

// What reading and decoding the index file found.
struct IndexFileContents {
    std::optional<StorageFailure> readFailure;
    qint64 byteCount = 0;
    bool isArray = false;
    // None when the file could not be taken apart into rows at all.
    std::optional<SalvagedMessageRows> rows;
    // Why the file did not decode whole; empty when it did.
    QString decodeFailure;
    // The numbered buffers the notes' cached rows lie in (see readIndexFile).
    QList<MessageIndexRowBuffers::Numbered> rowBuffers;
    // How many notes got a row there.
    qsizetype cachedRows = 0;
    // The number the rows that lie in the file as read name it by (see
    // MessageIndexRowRef; 0: none), and the file's status when it was read.
    quint64 fileNumber = 0;
    struct stat fileRead {};
    // Every note's row as it lies in that file, with the note's slot and
    // generation, when each of them does: the first save takes the notes
    // unchanged since the load from it, as a later one takes them from the
    // request before (see MessageIndexRowBase). Its file and folder are the
    // store's to give.
    std::shared_ptr<MessageIndexRowBase> rowBase;
    // The index's journal could not be written into it and is still beside
    // it: the next save, written whole, removes it.
    bool journalKept = false;
    double readMs = 0;
    double decodeMs = 0;
};

// Reads and decodes the index file, which takes seconds for a large library:
// any thread, no store state touched. The notes are made on the calling
// thread and on the thread pool, and handed over to `notesThread`, which
// must be given (the thread the notes will live on); with
// `fillSnapshotCaches` each note's index row is encoded and cached as well,
// so the first save after the load copies it once the store keeps
// `rowBuffers`. `saves` is the lock the store's saves hold while they write
// (see IndexJournal::applyAtLoad).
IndexFileContents readIndexFile(const QString& indexFile, FileOps& ops, const Clock& clock, QThread* notesThread,
                                bool fillSnapshotCaches, std::mutex* saves = nullptr);

// Every element of the array decoded on its own; no row is dropped.
SalvagedMessageRows salvageParsedRows(const QJsonArray& rows, const Clock& clock);
// None when the data is not a JSON array.
std::optional<SalvagedMessageRows> salvageMessageRows(const QByteArray& data, const Clock& clock);

struct RowByteRange {
    qsizetype offset = 0;
    qsizetype length = 0;
    bool operator==(const RowByteRange&) const = default;
};

// The top-level elements of a JSON array text that the parser refused, found
// without parsing: elements are split at the commas outside strings (with
// their escapes), objects and arrays; the whitespace around each is left out
// and empty elements give no range. Text cut off inside the array ends with
// its last element running to the end, and anything after the closing
// bracket is one more element. None when the text does not start with "[".
std::optional<QList<RowByteRange>> splitTopLevelRows(const QByteArray& data);
// Each range decoded on its own; a range that is not valid UTF-8 or not JSON
// is quarantined with its text (invalid UTF-8 sequences as U+FFFD).
SalvagedMessageRows salvageRowRanges(const QByteArray& data, const QList<RowByteRange>& ranges, const Clock& clock);
// The rows of a quarantined-rows file: all of them when it parses, else the
// ones that parse on their own; none when it is not an array.
std::optional<QJsonArray> quarantinedRowElements(const QByteArray& data);

// "messages.json.quarantined-rows-yyyyMMdd-HHmmss.json" beside the index, in
// local time at `nowSeconds`.
QString quarantinedRowsFileName(const QString& indexFile, double nowSeconds);
// Writes the rows as one JSON array beside the index (temporary file, then
// rename) and logs the outcome; nothing for no rows. Never throws.
void writeQuarantinedRows(const QStringList& rows, const QString& indexFile, const Clock& clock, FileOps& fileOps);

// The note ids and media paths that the quarantined rows refer to.
TranscriptStorage::QuarantinedMediaReferences
collectQuarantinedMediaReferences(const QJsonArray& elements, const std::optional<QString>& importedFolder);

// "ubiquitous=false downloading=none dataless=…": this system has no cloud
// placeholders, so only the status call can say "unknown".
QString indexFileStateLine(const QString& indexFile, FileOps& fileOps);
// The `failed` outcome of an index that was read but could not be decoded.
MessageIndexDiagnostics::IndexLoad undecodableIndexOutcome(qint64 byteCount, bool isJsonArray,
                                                           const QString& indexFile, FileOps& fileOps);
