#include "library/storage/load/MessageIndexLoad.h"
#include "library/storage/load/IndexJournal.h"

#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessagePersistenceSnapshot.h"
#include "library/record/MessageStatus.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "library/storage/location/LibraryPaths.h"
#include "platform/settings/SettingsStore.h"
#include "core/PathParts.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <latch>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLegacyMessagesKey = u"messages"_s;

// Qt writes only objects and arrays as documents; a lone value is written
// inside an array whose brackets are then dropped.
QString rowText(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined())
        return u"null"_s;
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

StorageFailure notRegularFileFailure() {
    StorageFailure failure;
    failure.domain = u"file"_s;
    failure.code = u"not_regular_file"_s;
    failure.description = failure.code;
    return failure;
}

bool isJsonWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipJsonWhitespace(const char* bytes, qsizetype at, qsizetype end) {
    while (at < end && isJsonWhitespace(bytes[at]))
        ++at;
    return at;
}

// Walks the top level of a JSON array's text from `at` (just inside its
// "["), stepping over strings and nested values, and calls `boundary(at)` at
// each "," or "]" of the top level and `strayBrace(at)` at a "}" that closes
// nothing; each returns whether to go on. Returns where the walk stopped:
// the position of the call that stopped it, else `size`.
// The closing quote of the string whose text starts at `at`, or `size`
// when it has none: the first quote after an even run of backslashes (each
// backslash takes the byte after it). Strings are most of an index, and
// the quotes in them few, so they are stepped over quote by quote.
qsizetype closingQuote(const char* bytes, qsizetype at, qsizetype size) {
    const qsizetype start = at;
    while (at < size) {
        const void* const found = std::memchr(bytes + at, '"', static_cast<std::size_t>(size - at));
        if (!found)
            return size;
        const qsizetype quote = static_cast<const char*>(found) - bytes;
        qsizetype backslashes = 0;
        while (quote - backslashes > start && bytes[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
        at = quote + 1;
    }
    return size;
}

template <typename Boundary, typename StrayBrace>
qsizetype walkTopLevel(const char* bytes, qsizetype at, qsizetype size, Boundary boundary, StrayBrace strayBrace) {
    int depth = 0;
    for (; at < size; ++at) {
        const char c = bytes[at];
        if (c == '"') {
            at = closingQuote(bytes, at + 1, size);
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == '}') {
            if (!strayBrace(at))
                return at;
        } else if ((c == ',' && depth == 0) || c == ']') {
            if (!boundary(at))
                return at;
        }
    }
    return size;
}

// The note of one row, or none with `failure` saying why.
std::shared_ptr<Message> decodeRow(const QJsonValue& element, const Clock& clock, QString& failure) {
    if (!element.isObject()) {
        failure = u"not an object"_s;
        return nullptr;
    }
    try {
        return messageFromRow(element.toObject(), clock);
    } catch (const Error& error) {
        failure = error.logDetail();
        return nullptr;
    }
}

void quarantineRow(SalvagedMessageRows& rows, qsizetype index, const QString& failure, QString text) {
    if (rows.firstFailure.isEmpty())
        rows.firstFailure = u"row %1: %2"_s.arg(index).arg(failure);
    rows.quarantinedRows.append(std::move(text));
}

// A row as an element source gives it: its note when it was read straight
// from its text, else its parsed element.
struct RowElement {
    std::shared_ptr<Message> note;
    QJsonValue element;
};

// The note of every element in [begin, end) that `elementAt` gives, in
// order; the rest are quarantined with their text. Stops at the first
// element `elementAt` cannot give, which `unparsable` then says.
template <typename ElementAt>
SalvagedMessageRows salvageElementRange(qsizetype begin, qsizetype end, const ElementAt& elementAt, const Clock& clock,
                                        bool* unparsable = nullptr) {
    SalvagedMessageRows result;
    result.notes.reserve(end - begin);
    for (qsizetype index = begin; index < end; ++index) {
        std::optional<RowElement> row = elementAt(index);
        if (!row) {
            if (unparsable)
                *unparsable = true;
            return result;
        }
        if (row->note) {
            result.notes.append(std::move(row->note));
            continue;
        }
        QString failure;
        if (std::shared_ptr<Message> note = decodeRow(row->element, clock, failure)) {
            result.notes.append(std::move(note));
            continue;
        }
        quarantineRow(result, index, failure, rowText(row->element));
    }
    return result;
}

SalvagedMessageRows salvageParsedRowRange(const QJsonArray& rows, qsizetype begin, qsizetype end,
                                          const Clock& clock) {
    return salvageElementRange(
        begin, end, [&rows](qsizetype index) { return std::optional<RowElement>({nullptr, rows.at(index)}); }, clock);
}

// The rows of a slice as they lie in the file read: the file's bytes, every
// row's range, the first of the slice's and the number the file goes by.
struct RowsInFile {
    const QByteArray& data;
    const QList<RowByteRange>& ranges;
    qsizetype first = 0;
    quint64 number = 0;
};

// The end of the JSON string that starts at `at` (its opening quote), or -1
// before `end`.
qsizetype endOfString(const char* bytes, qsizetype at, qsizetype end) {
    if (at >= end || bytes[at] != '"')
        return -1;
    for (qsizetype i = at + 1; i < end; ++i) {
        if (bytes[i] == '\\')
            ++i;
        else if (bytes[i] == '"')
            return i + 1;
    }
    return -1;
}

// Whether the file's row is byte for byte the row the store writes for the
// note: `row` (without its texts) around the note's two texts as encoded.
bool fileHoldsRow(const char* file, const RowByteRange& range, QByteArrayView row, quint32 textAt,
                  quint32 rawTextAt, const Message& note) {
    const qsizetype end = range.offset + range.length;
    const char* encoded = row.data();
    if (range.length <= row.size() || std::memcmp(file + range.offset, encoded, textAt) != 0)
        return false;
    const qsizetype textEnd = endOfString(file, range.offset + textAt, end);
    const qsizetype between = rawTextAt - textAt;
    if (textEnd < 0 || textEnd + between > end || std::memcmp(file + textEnd, encoded + textAt, between) != 0)
        return false;
    const qsizetype rawTextStart = textEnd + between;
    const qsizetype rawTextEnd = endOfString(file, rawTextStart, end);
    const qsizetype rest = row.size() - rawTextAt;
    const qsizetype textStart = range.offset + textAt;
    return rawTextEnd >= 0 && end - rawTextEnd == rest &&
           std::memcmp(file + rawTextEnd, encoded + rawTextAt, rest) == 0 &&
           MessageSnapshotEncoder::encodesStringAs(note.text(), QByteArrayView(file + textStart, textEnd - textStart)) &&
           MessageSnapshotEncoder::encodesStringAs(note.rawText(),
                                                   QByteArrayView(file + rawTextStart, rawTextEnd - rawTextStart));
}

// What a load does to each note it made, on the thread that made it: no
// other thread knows the note yet. A note whose legacy status the first
// save will settle is left to that save. A row the file holds as the store
// writes it is kept as its place in the file alone; the other rows encoded
// go into one new buffer, appended with its number.
void prepareDecodedNotes(const QList<std::shared_ptr<Message>>& notes, QThread* notesThread, bool fillRowCaches,
                         QList<MessageIndexRowBuffers::Numbered>& rowBuffers, qsizetype& cachedRows,
                         const std::optional<RowsInFile>& inFile = std::nullopt) {
    QByteArray rows;
    // The slot, the generation its row was built at, and where the row lies:
    // the buffer grows as rows are added, so its address is known only at the end.
    struct Placed {
        MessagePersistenceSlot* slot;
        quint64 generation;
        qsizetype offset;
        qsizetype length;
        quint32 textAt;
        quint32 rawTextAt;
        // The row's place in the file, when it holds the row.
        qsizetype fileAt;
        qsizetype fileLength;
    };
    std::vector<Placed> placed;
    if (fillRowCaches)
        placed.reserve(static_cast<std::size_t>(notes.size()));
    // Each row is encoded here first; only one the file does not hold as it
    // is goes on into `rows`.
    QByteArray scratch;
    for (qsizetype n = 0; n < notes.size(); ++n) {
        const std::shared_ptr<Message>& note = notes[n];
        if (fillRowCaches && !legacyInferredTranscriptionState(*note)) {
            const quint64 generation = note->persistenceSnapshotGeneration();
            quint32 textAt = 0;
            quint32 rawTextAt = 0;
            scratch.resize(0);
            // A row that cannot be encoded is left to the first save, which reports it.
            if (!MessageSnapshotEncoder::appendRowWithoutTexts(scratch, makePersistenceSnapshot(*note), textAt,
                                                               rawTextAt)) {
                Placed row{note->persistenceSlot().get(), generation, rows.size(), 0, textAt, rawTextAt, 0, 0};
                const RowByteRange* range = inFile ? &inFile->ranges[inFile->first + n] : nullptr;
                if (range && fileHoldsRow(inFile->data.constData(), *range, scratch, textAt, rawTextAt, *note)) {
                    // Its bytes are the file's: no buffer keeps them.
                    row.fileAt = range->offset;
                    row.fileLength = range->length;
                } else {
                    // Room for the rest at once: a buffer grown row by row
                    // is moved again and again, and each move of a large one
                    // remaps memory, which stalls every thread of the
                    // process that touches a new page meanwhile. A row kept
                    // without its texts takes a few hundred bytes; one that
                    // needs more grows the buffer as usual (the pages
                    // reserved and never written cost no memory).
                    if (rows.capacity() == 0)
                        rows.reserve((notes.size() - n) * 640);
                    rows.append(scratch);
                    row.length = scratch.size();
                }
                placed.push_back(row);
            }
        }
        if (notesThread != QThread::currentThread())
            note->moveToThread(notesThread);
    }
    if (placed.empty())
        return;
    const bool anyBytes = !rows.isEmpty();
    const quint64 number = anyBytes ? MessageIndexRowBuffers::newNumber() : 0;
    const char* const base = rows.constData();
    for (const Placed& row : placed) {
        const MessageIndexRowRef kept =
            row.length == 0 ? MessageIndexRowRef::inFile(inFile->number, row.fileAt, row.fileLength)
                            : MessageIndexRowRef{base + row.offset, row.length, number, row.textAt, row.rawTextAt};
        row.slot->storeRow(kept, row.generation);
    }
    if (anyBytes)
        rowBuffers.append({number, std::move(rows)});
    cachedRows += static_cast<qsizetype>(placed.size());
}

struct DecodedSlice {
    SalvagedMessageRows rows;
    QList<MessageIndexRowBuffers::Numbered> rowBuffers;
    qsizetype cachedRows = 0;
    bool unparsable = false;
};

// Runs `work(slice)` for slices 0 .. count-1: the first on the calling
// thread, the others on the pool; rethrows the first slice's exception.
template <typename Work>
void runLoadSlices(qsizetype count, const Work& work) {
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    const auto guarded = [&](qsizetype slice) {
        try {
            work(slice);
        } catch (...) {
            errors[static_cast<std::size_t>(slice)] = std::current_exception();
        }
    };
    std::latch others(count - 1);
    for (qsizetype slice = 1; slice < count; ++slice) {
        QThreadPool::globalInstance()->start([&, slice] {
            guarded(slice);
            others.count_down();
        });
    }
    guarded(0);
    others.wait();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

// A large index has hundreds of thousands of rows: they are decoded in
// slices on all threads of the pool but one (the pool has a thread a core),
// so a core stays free for the GUI thread, and put back together in file
// order. `elementAt(index, scratch)` gives a row (its note when it was read
// straight from its text, else its element), or none when it is not JSON;
// then nothing is kept and false is returned (the notes made meanwhile were
// never published, so they go wherever they live).
template <typename ElementAt>
bool decodeRowsInParallel(qsizetype count, const ElementAt& elementAt, const Clock& clock, QThread* notesThread,
                          bool fillSnapshotCaches, IndexFileContents& contents,
                          const std::optional<RowsInFile>& inFile = std::nullopt) {
    constexpr qsizetype kRowsPerSliceAtLeast = 4096;
    const qsizetype slices = std::clamp<qsizetype>(count / kRowsPerSliceAtLeast, 1,
                                                   std::max(1, QThreadPool::globalInstance()->maxThreadCount() - 1));
    std::vector<DecodedSlice> parts(static_cast<std::size_t>(slices));
    // One row that is not JSON sends the whole file down the other path:
    // every slice stops at its next row then.
    std::atomic<bool> anyUnparsable{false};
    runLoadSlices(slices, [&](qsizetype slice) {
        DecodedSlice& part = parts[static_cast<std::size_t>(slice)];
        // One buffer a slice for the rows' texts, reused row after row.
        QByteArray scratch;
        const qsizetype first = count * slice / slices;
        const qsizetype last = count * (slice + 1) / slices;
        part.rows = salvageElementRange(
            first, last,
            [&](qsizetype index) -> std::optional<RowElement> {
                if (anyUnparsable.load(std::memory_order_relaxed))
                    return std::nullopt;
                std::optional<RowElement> element = elementAt(index, scratch);
                if (!element)
                    anyUnparsable.store(true, std::memory_order_relaxed);
                return element;
            },
            clock, &part.unparsable);
        // The notes are the slice's rows one for one only when none was set aside.
        std::optional<RowsInFile> rowsInFile;
        if (inFile && part.rows.quarantinedRows.isEmpty() && part.rows.notes.size() == last - first)
            rowsInFile.emplace(RowsInFile{inFile->data, inFile->ranges, first, inFile->number});
        // Only the thread that made a note can hand it over.
        if (!part.unparsable && !anyUnparsable.load(std::memory_order_relaxed))
            prepareDecodedNotes(part.rows.notes, notesThread, fillSnapshotCaches, part.rowBuffers, part.cachedRows,
                                rowsInFile);
    });
    if (std::any_of(parts.begin(), parts.end(), [](const DecodedSlice& part) { return part.unparsable; }))
        return false;

    SalvagedMessageRows& result = contents.rows.emplace();
    result.notes.reserve(count);
    for (DecodedSlice& part : parts) {
        result.notes.append(std::move(part.rows.notes));
        result.quarantinedRows.append(std::move(part.rows.quarantinedRows));
        if (result.firstFailure.isEmpty())
            result.firstFailure = std::move(part.rows.firstFailure);
        contents.rowBuffers.append(std::move(part.rowBuffers));
        contents.cachedRows += part.cachedRows;
    }
    return true;
}

// The elements of a JSON array text whose top level is well formed: "[",
// non-empty elements separated by commas, "]", and nothing but whitespace
// after it. None for anything else, which the whole-document parser then
// judges. The elements themselves are not checked.
std::optional<QList<RowByteRange>> wellFormedTopLevelRows(const QByteArray& data) {
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype at = skipJsonWhitespace(bytes, 0, size);
    if (at == size || bytes[at] != '[')
        return std::nullopt;
    QList<RowByteRange> rows;
    at = skipJsonWhitespace(bytes, at + 1, size);
    if (at < size && bytes[at] == ']')
        return skipJsonWhitespace(bytes, at + 1, size) == size ? std::optional(rows) : std::nullopt;
    qsizetype rowStart = at;
    bool wellFormed = false;
    walkTopLevel(
        bytes, at, size,
        [&](qsizetype boundary) {
            qsizetype end = boundary;
            while (end > rowStart && isJsonWhitespace(bytes[end - 1]))
                --end;
            if (end == rowStart)
                return false;
            rows.append(RowByteRange{rowStart, end - rowStart});
            if (bytes[boundary] == ']') {
                wellFormed = skipJsonWhitespace(bytes, boundary + 1, size) == size;
                return false;
            }
            rowStart = skipJsonWhitespace(bytes, boundary + 1, size);
            return true;
        },
        [](qsizetype) { return false; });
    return wellFormed ? std::optional(rows) : std::nullopt;
}

// Decodes a well-formed index row by row, each row parsed on its own, so
// that no tree of the whole document is ever built. False when a row is not
// JSON: the whole-document parse then finds and reports the fault as before.
bool decodeRowByRow(const QByteArray& data, const Clock& clock, QThread* notesThread, bool fillSnapshotCaches,
                    IndexFileContents& contents) {
    const std::optional<QList<RowByteRange>> ranges = wellFormedTopLevelRows(data);
    if (!ranges)
        return false;
    const auto elementAt = [&](qsizetype index, QByteArray& scratch) -> std::optional<RowElement> {
        const RowByteRange& range = ranges->at(index);
        const QByteArrayView text = QByteArrayView(data).sliced(range.offset, range.length);
        if (std::shared_ptr<Message> note = messageFromPlainRowText(text, clock))
            return RowElement{std::move(note), {}};
        // Inside brackets, as the row lies in the file: the parser then
        // accepts and refuses exactly what it does in the whole document.
        scratch.resize(0);
        scratch.reserve(range.length + 2);
        scratch.append('[');
        scratch.append(text);
        scratch.append(']');
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(scratch, &error);
        if (error.error != QJsonParseError::NoError || document.array().size() != 1)
            return std::nullopt;
        return RowElement{nullptr, document.array().at(0)};
    };
    contents.fileNumber = MessageIndexRowBuffers::newNumber();
    return decodeRowsInParallel(ranges->size(), elementAt, clock, notesThread, fillSnapshotCaches, contents,
                                RowsInFile{data, *ranges, 0, contents.fileNumber});
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return slash == 0 ? u"/"_s : u"."_s;
    return path.left(slash);
}

// The stored audio location as a path: a file URL when it reads as one,
// otherwise the text with its "file://" prefixes taken out.
QString audioPathOf(const QString& stored) {
    if (!stored.startsWith(u"file://"))
        return stored;
    const QUrl url(stored, QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
        return url.toLocalFile();
    return QString(stored).remove(u"file://"_s);
}

} // namespace

std::variant<QByteArray, StorageFailure> readWholeFile(const QString& path, FileOps& fileOps) {
    struct stat read {};
    return readWholeFile(path, fileOps, read);
}

std::variant<QByteArray, StorageFailure> readWholeFile(const QString& path, FileOps& fileOps, struct stat& read) {
    const QByteArray encoded = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO planted in place of the file does
    // not wait for a writer; regular files ignore the flag.
    const int fd = fileOps.open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return StorageFailure::posix(errno);
    struct stat info {};
    if (fileOps.fstat(fd, &info) != 0) {
        const int error = errno;
        fileOps.close(fd);
        return StorageFailure::posix(error);
    }
    // Only a regular file has an end its size announces: a device (a link to
    // /dev/zero) reads without end and a FIFO blocks or reads nothing.
    if (!S_ISREG(info.st_mode)) {
        fileOps.close(fd);
        return notRegularFileFailure();
    }
    // Exactly the size the status call gave. The library never writes a file
    // in place (a new file is renamed over it), so a file that grows while
    // it is read is another program's doing; its first bytes then read as a
    // damaged file, and memory never outgrows what the size announced.
    QByteArray data;
    data.reserve(static_cast<qsizetype>(info.st_size));
    if (const int error = readUpTo(fileOps, fd, info.st_size, data)) {
        fileOps.close(fd);
        return StorageFailure::posix(error);
    }
    // The content is complete at this point; a failing close cannot change it.
    fileOps.close(fd);
    read = info;
    return data;
}

QList<std::shared_ptr<Message>> loadLegacyDefaultsMessages(const SettingsStore& settings, const Clock& clock) {
    const QVariant stored = settings.value(kLegacyMessagesKey);
    if (!stored.isValid())
        return {};
    const QByteArray data = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray()
                                                                      : stored.toString().toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<std::shared_ptr<Message>> notes;
    try {
        for (const QJsonValue& element : document.array()) {
            if (!element.isObject())
                return {};
            notes.append(messageFromRow(element.toObject(), clock));
        }
    } catch (const Error&) {
        return {};
    }
    return notes;
}

SalvagedMessageRows salvageParsedRows(const QJsonArray& rows, const Clock& clock) {
    return salvageParsedRowRange(rows, 0, rows.size(), clock);
}

std::optional<SalvagedMessageRows> salvageMessageRows(const QByteArray& data, const Clock& clock) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return salvageParsedRows(document.array(), clock);
}

std::optional<QList<RowByteRange>> splitTopLevelRows(const QByteArray& data) {
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype at = skipJsonWhitespace(bytes, 0, size);
    if (at == size || bytes[at] != '[')
        return std::nullopt;
    ++at;

    QList<RowByteRange> rows;
    const auto addRow = [&](qsizetype begin, qsizetype end) {
        begin = skipJsonWhitespace(bytes, begin, end);
        while (end > begin && isJsonWhitespace(bytes[end - 1]))
            --end;
        if (end > begin)
            rows.append(RowByteRange{begin, end - begin});
    };

    // A brace that closes nothing is a stray byte of the row; only a bracket
    // closes the array itself.
    qsizetype rowStart = at;
    const qsizetype stop = walkTopLevel(
        bytes, at, size,
        [&](qsizetype boundary) {
            addRow(rowStart, boundary);
            rowStart = boundary + 1;
            return bytes[boundary] == ',';
        },
        [](qsizetype) { return true; });
    if (stop < size) {
        // Whatever follows the array is one more row, which fails to decode.
        addRow(stop + 1, size);
        return rows;
    }
    // Cut off inside the array: the last row runs to the end.
    addRow(rowStart, size);
    return rows;
}

SalvagedMessageRows salvageRowRanges(const QByteArray& data, const QList<RowByteRange>& ranges, const Clock& clock) {
    SalvagedMessageRows result;
    result.notes.reserve(ranges.size());
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        const QByteArrayView bytes = QByteArrayView(data).sliced(ranges.at(index).offset, ranges.at(index).length);
        if (std::shared_ptr<Message> note = messageFromPlainRowText(bytes, clock)) {
            result.notes.append(std::move(note));
            continue;
        }
        QString failure;
        if (!bytes.isValidUtf8()) {
            failure = u"not valid UTF-8"_s;
        } else {
            // Qt parses only whole documents, so the row is read as the one
            // element of an array.
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson('[' + bytes.toByteArray() + ']', &error);
            if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
                failure = u"not valid JSON (%1)"_s.arg(error.errorString());
            } else if (std::shared_ptr<Message> note = decodeRow(document.array().at(0), clock, failure)) {
                result.notes.append(std::move(note));
                continue;
            }
        }
        // Invalid UTF-8 sequences become U+FFFD, so the quarantine file stays text.
        quarantineRow(result, index, failure, QString::fromUtf8(bytes));
    }
    return result;
}

std::optional<QJsonArray> quarantinedRowElements(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? std::optional<QJsonArray>(document.array()) : std::nullopt;
    const std::optional<QList<RowByteRange>> ranges = splitTopLevelRows(data);
    if (!ranges)
        return std::nullopt;
    QJsonArray elements;
    for (const RowByteRange& range : *ranges) {
        const QJsonDocument row = QJsonDocument::fromJson('[' + data.mid(range.offset, range.length) + ']', &error);
        if (error.error == QJsonParseError::NoError && row.array().size() == 1)
            elements.append(row.array().at(0));
    }
    return elements;
}

IndexFileContents readIndexFile(const QString& indexFile, FileOps& ops, const Clock& clock, QThread* notesThread,
                                bool fillSnapshotCaches, std::mutex* saves) {
    IndexFileContents contents;
    const double readStartedAt = clock.nowSeconds();
    std::variant<QByteArray, StorageFailure> read = readWholeFile(indexFile, ops, contents.fileRead);
    contents.readMs = (clock.nowSeconds() - readStartedAt) * 1000.0;
    if (StorageFailure* failure = std::get_if<StorageFailure>(&read)) {
        contents.readFailure = std::move(*failure);
        return contents;
    }
    QByteArray data = std::get<QByteArray>(std::move(read));
    // Saves the program made after the index was last written whole.
    if (std::optional<IndexJournal::Applied> journaled =
            IndexJournal::applyAtLoad(indexFile, data, contents.fileRead, ops, clock, saves)) {
        if (journaled->failure) {
            contents.readFailure = std::move(journaled->failure);
            return contents;
        }
        data = std::move(journaled->index);
        contents.journalKept = journaled->kept;
    }
    contents.byteCount = data.size();

    // One pass decodes every row on its own: when all decode this is the
    // whole index, otherwise it is already the salvage. A file the parser
    // refuses (one invalid UTF-8 byte, one number out of range, a cut-off
    // end) is taken apart into its rows, so one bad row cannot hide the rest.
    const double decodeStartedAt = clock.nowSeconds();
    if (decodeRowByRow(data, clock, notesThread, fillSnapshotCaches, contents)) {
        contents.isArray = true;
        contents.decodeFailure = contents.rows->firstFailure;
        contents.decodeMs = (clock.nowSeconds() - decodeStartedAt) * 1000.0;
        return contents;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    const bool parsed = parseError.error == QJsonParseError::NoError;
    contents.isArray = parsed && document.isArray();
    if (!parsed) {
        contents.decodeFailure =
            u"not valid JSON at offset %1 (%2)"_s.arg(parseError.offset).arg(parseError.errorString());
        if (const std::optional<QList<RowByteRange>> ranges = splitTopLevelRows(data))
            contents.rows = salvageRowRanges(data, *ranges, clock);
    } else if (!contents.isArray) {
        contents.decodeFailure = u"the top level is not an array"_s;
    } else {
        const QJsonArray rows = document.array();
        decodeRowsInParallel(
            rows.size(),
            [&rows](qsizetype index, QByteArray&) { return std::optional<RowElement>({nullptr, rows.at(index)}); },
            clock, notesThread, fillSnapshotCaches, contents);
        contents.decodeFailure = contents.rows->firstFailure;
    }

    if (contents.rows && !contents.isArray)
        prepareDecodedNotes(contents.rows->notes, notesThread, fillSnapshotCaches, contents.rowBuffers,
                            contents.cachedRows);
    contents.decodeMs = (clock.nowSeconds() - decodeStartedAt) * 1000.0;
    return contents;
}

QString quarantinedRowsFileName(const QString& indexFile, double nowSeconds) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(nowSeconds * 1000.0)).toLocalTime();
    return PathParts::fileNameOf(indexFile) + u".quarantined-rows-"_s + local.toString(u"yyyyMMdd-HHmmss"_s) + u".json"_s;
}

void writeQuarantinedRows(const QStringList& rows, const QString& indexFile, const Clock& clock, FileOps& fileOps) {
    if (rows.isEmpty())
        return;
    const QString name = quarantinedRowsFileName(indexFile, clock.nowSeconds());
    QString folder = folderOf(indexFile);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QByteArray content = (u'[' + rows.join(u',') + u']').toUtf8();
    try {
        writeFileAtomically(folder + name, content, fileOps);
    } catch (const DurableWriteError& error) {
        logLine(u"TranscriptStorage: Failed to write quarantined rows: "_s +
                storageErrorSummary(StorageFailure::fromDurableWriteError(error)));
        return;
    }
    logLine(u"TranscriptStorage: Quarantined %1 row(s) as %2"_s.arg(rows.size()).arg(name));
}

TranscriptStorage::QuarantinedMediaReferences
collectQuarantinedMediaReferences(const QJsonArray& elements, const std::optional<QString>& importedFolder) {
    TranscriptStorage::QuarantinedMediaReferences references;
    for (const QJsonValue& element : elements) {
        if (!element.isObject())
            continue;
        const QJsonObject row = element.toObject();
        if (const std::optional<QUuid> id = StoredJson::lenientUuid(row, u"id"))
            references.messageIDs.insert(*id);
        std::optional<QString> audioPath;
        if (const QString stored = row.value(u"audioFileURLString").toString(); !stored.isEmpty()) {
            audioPath = standardisedPath(audioPathOf(stored));
            references.paths.insert(*audioPath);
        }
        const QString thumbnail = row.value(u"videoThumbnailFilename").toString();
        if (thumbnail.isEmpty())
            continue;
        if (audioPath)
            references.paths.insert(standardisedPath(folderOf(*audioPath) + u'/' + thumbnail));
        if (importedFolder)
            references.paths.insert(standardisedPath(*importedFolder + u'/' + thumbnail));
    }
    return references;
}

QString indexFileStateLine(const QString& indexFile, FileOps& fileOps) {
    struct stat info {};
    const bool examined = fileOps.stat(QFile::encodeName(indexFile).constData(), &info) == 0;
    // Linux files have no "dataless" flag: a file that can be examined is
    // always fully present.
    return u"ubiquitous=false downloading=none dataless="_s + (examined ? u"false"_s : u"unknown"_s);
}

MessageIndexDiagnostics::IndexLoad undecodableIndexOutcome(qint64 byteCount, bool isJsonArray,
                                                           const QString& indexFile, FileOps& fileOps) {
    return MessageIndexDiagnostics::IndexLoad::failed(
        u"decode bytes=%1 json_array=%2"_s.arg(byteCount).arg(isJsonArray ? u"true"_s : u"false"_s),
        indexFileStateLine(indexFile, fileOps));
}
