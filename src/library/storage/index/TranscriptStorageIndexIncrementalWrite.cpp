// The note index's incremental write, which copies the rows unchanged since the
// committed index from that file and encodes only the others; and that file, kept open.

#include "library/storage/TranscriptStorage.h"

#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/storage/StorageError.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/IndexJournal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes through one buffer of a few megabytes: the fresh bytes are gathered
// there, the committed index's spans copied inside the kernel (or, where it
// cannot, read into the buffer), so that neither the index nor a span of it
// is ever held whole.
class BufferedIndexOut {
public:
    BufferedIndexOut(FileOps& ops, int fd) : m_ops(ops), m_fd(fd) { m_buffer.reserve(kSize); }

    bool put(const char* data, qint64 length) {
        while (length > 0) {
            const qint64 room = std::min<qint64>(kSize - m_buffer.size(), length);
            m_buffer.append(data, room);
            data += room;
            length -= room;
            if (m_buffer.size() == kSize && !flush())
                return false;
        }
        return true;
    }
    // Copies `length` bytes from `at` in the file `from`.
    bool copy(int from, qint64 at, qint64 length) {
        while (m_inKernel && length > 0) {
            if (!flush())
                return false;
            const ssize_t got = m_ops.copyFileRange(from, at, m_fd, static_cast<std::size_t>(length));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                m_inKernel = false;
                break;
            }
            if (got <= 0) {
                if (got == 0)
                    errno = EIO;
                return false;
            }
            at += got;
            length -= got;
        }
        while (length > 0) {
            if (m_buffer.size() == kSize && !flush())
                return false;
            const qsizetype start = m_buffer.size();
            const qint64 room = std::min<qint64>(kSize - start, length);
            m_buffer.resize(start + room);
            const ssize_t got = m_ops.pread(from, m_buffer.data() + start, static_cast<std::size_t>(room), at);
            if (got < 0 && errno == EINTR) {
                m_buffer.resize(start);
                continue;
            }
            if (got <= 0) {
                // The file is shorter than the rows it held: not the index written.
                if (got == 0)
                    errno = EIO;
                return false;
            }
            m_buffer.resize(start + got);
            at += got;
            length -= got;
        }
        return true;
    }
    bool flush() {
        if (m_buffer.isEmpty())
            return true;
        const bool written = writeAllTo(m_ops, m_fd, m_buffer.constData(), static_cast<std::size_t>(m_buffer.size()));
        m_buffer.clear();
        return written;
    }

private:
    static constexpr qsizetype kSize = 4 * 1024 * 1024;
    FileOps& m_ops;
    int m_fd;
    QByteArray m_buffer;
    bool m_inKernel = true;
};

} // namespace

bool TranscriptStorage::IndexWriteState::writePieces(FileOps& ops, int fd, const std::vector<IndexPiece>& pieces,
                                                     const QByteArray& fresh) {
    BufferedIndexOut out(ops, fd);
    if (!out.put("[", 1))
        return false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        if ((i >= 1 && !out.put(",", 1)) || !(piece.from >= 0 ? out.copy(piece.from, piece.at, piece.length)
                                                              : out.put(fresh.constData() + piece.at, piece.length)))
            return false;
    }
    return out.put("]", 1) && out.flush();
}

std::optional<MessagePersistenceWriteResult>
TranscriptStorage::IndexWriteState::writeMessagesIndexIncrementally(const MessagePersistenceRequest& request) {
    // Each incremental save keeps the buffers its unchanged rows lie in and
    // adds one (a load leaves one a slice of its work, a dozen or so); past
    // a few dozen, a whole save gathers the rows into one again.
    constexpr qsizetype kMostRowBuffers = 32;
    const qsizetype count = request.rows.size();
    if (request.slots.size() != static_cast<std::size_t>(count))
        return std::nullopt;
    // The file each row is copied from (-1: encoded), looked up once per
    // save: a file found changed is closed at that first look, before any
    // row is given its descriptor (which the next file opened takes over).
    QList<MessageIndexRowSource> fresh;
    std::vector<qsizetype> freshOf(static_cast<std::size_t>(count), -1);
    std::vector<int> fromOf(static_cast<std::size_t>(count), -1);
    std::vector<std::pair<quint64, int>> files;
    std::size_t lastFile = 0;
    qsizetype copied = 0;
    bool onlyInFiles = false;
    for (qsizetype n = 0; n < count; ++n) {
        const MessageIndexRowSource& source = request.rows[n];
        int from = -1;
        if (source.file != 0 && source.fileLength > 0) {
            if (lastFile >= files.size() || files[lastFile].first != source.file) {
                lastFile = static_cast<std::size_t>(
                    std::find_if(files.cbegin(), files.cend(), [&](const auto& f) { return f.first == source.file; }) -
                    files.cbegin());
                if (lastFile == files.size())
                    files.emplace_back(source.file, intactFileOf(request, source.file));
            }
            from = files[lastFile].second;
        }
        if (from >= 0) {
            fromOf[static_cast<std::size_t>(n)] = from;
            onlyInFiles = onlyInFiles || source.liesOnlyInFile();
            ++copied;
        } else if (source.liesOnlyInFile()) {
            return rowsLostWithTheirFile(source.file);
        } else {
            freshOf[static_cast<std::size_t>(n)] = fresh.size();
            fresh.append(source);
        }
    }
    // Rows kept in many buffers are gathered into one by a whole encode,
    // which rows kept only in their files cannot take part in.
    if (copied == 0 || (!onlyInFiles && request.rowBuffers.size() >= kMostRowBuffers))
        return std::nullopt;

    PersistenceBenchmark& benchmark = storage.m_environment.benchmark;
    PersistenceBenchmark::SaveComponents components;
    const double encodeStart = nowMs();
    std::variant<MessageSnapshotEncoder::EncodedIndex, StorageFailure> encoded =
        MessageSnapshotEncoder::encodeIndex(fresh, true);
    if (const StorageFailure* failure = std::get_if<StorageFailure>(&encoded)) {
        storage.m_diagnostics->recordEncodeFailure(*failure);
        logLine(u"TranscriptStorage: Failed to encode messages: "_s + failure->description);
        components.outcome = u"failed"_s;
        benchmark.recordSaveComponents(components);
        return MessagePersistenceWriteResult{.succeeded = false, .byteCount = 0};
    }
    const MessageSnapshotEncoder::EncodedIndex& part = std::get<MessageSnapshotEncoder::EncodedIndex>(encoded);

    // The new index in pieces, in order: spans of the committed file and of
    // the fresh rows' bytes; rows next to each other in either are one span
    // with the comma between them.
    using Piece = IndexPiece;
    std::vector<Piece> pieces;
    std::vector<qint64> placeOf(static_cast<std::size_t>(count));
    qint64 offset = 1;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype k = freshOf[static_cast<std::size_t>(n)];
        const MessageIndexRowSource& source = request.rows[n];
        const Piece next = k < 0 ? Piece{fromOf[static_cast<std::size_t>(n)], source.fileAt, source.fileLength}
                                 : Piece{-1, part.places[static_cast<std::size_t>(k)].first,
                                         part.places[static_cast<std::size_t>(k)].second};
        if (n >= 1)
            ++offset;
        placeOf[static_cast<std::size_t>(n)] = offset;
        offset += next.length;
        if (!pieces.empty() && pieces.back().from == next.from &&
            pieces.back().at + pieces.back().length + 1 == next.at)
            pieces.back().length += 1 + next.length;
        else
            pieces.push_back(next);
    }
    const qint64 size = offset + 1;
    components.rowsReused = count - part.encodedRows;
    components.rowsEncoded = part.encodedRows;
    const double writeStart = nowMs();
    components.encodeMs = writeStart - encodeStart;

    FileOps& ops = storage.m_environment.fileOps;
    const bool whole = committedIndex && pieces.size() == 1 && pieces.front().from == committedIndex->fd && pieces.front().at == 1 &&
                       pieces.front().length == committedIndex->size - 2;
    // Unchanged only while the file at the path is the one written or read,
    // and, after a write, as the whole save knows it: by the fingerprint
    // taken after the write.
    struct stat atPath {};
    const auto fingerprintAgrees = [&] {
        if (lastCommittedMessageFileURL != request.fileURL)
            return true;
        const std::optional<MessageFileFingerprint> now = storage.messageFileFingerprint(request.fileURL);
        return lastCommittedMessageFileFingerprint && now && *now == *lastCommittedMessageFileFingerprint;
    };
    const bool pathHoldsCommitted = committedIndex && ops.stat(QFile::encodeName(request.fileURL).constData(), &atPath) == 0 &&
                                    IndexJournal::sameUnchangedFile(atPath, committedIndex->info) && fingerprintAgrees();
    // With a journal, the index is what its last entry makes.
    const bool ownJournal = pathHoldsCommitted && ownsJournal(request.fileURL);
    // A journal beside the index that this store no longer appends to (an
    // append failed, or it changed since) may hold answered saves
    // the index lacks, which the next load applies: only a whole write,
    // which removes it, may take its place.
    struct stat journalStatus {};
    const bool journalLeftBeside =
        pathHoldsCommitted && !ownJournal &&
        ops.lstat(QFile::encodeName(IndexJournal::pathFor(request.fileURL)).constData(), &journalStatus) == 0;
    if (pathHoldsCommitted && !journalLeftBeside &&
        (ownJournal ? !request.wholeFile && pieces == journal->pieces : whole)) {
        components.outcome = u"unchanged"_s;
        benchmark.recordSaveComponents(components);
        return MessagePersistenceWriteResult{.succeeded = true, .byteCount = 0};
    }

    const char* const freshBase = part.rowBytes.constData();
    const quint64 freshBuffer = MessageIndexRowBuffers::newNumber();
    // The fresh rows join the notes' rows, and the rows copied keep their
    // bytes. Written whole, every row lies in the new file; journaled, a
    // copied row lies where it lay and a fresh one in the journal; after a
    // failed write, only the fresh rows are handed back, in no file.
    enum class Placed { inNewFile, inJournal, nowhere };
    const auto handBack = [&](Placed placed, quint64 file, qint64 freshAt) {
        for (qsizetype n = 0; n < count; ++n) {
            const qsizetype k = freshOf[static_cast<std::size_t>(n)];
            const auto& [slot, generation] = request.slots[static_cast<std::size_t>(n)];
            MessageIndexRowRef row;
            if (k < 0) {
                // Journaled, a copied row stays where its slot has it.
                if (placed != Placed::inNewFile)
                    continue;
                row = request.rows[n].rowRef();
            } else {
                const MessageSnapshotEncoder::EncodedIndex::Row& encodedRow = part.rows[static_cast<std::size_t>(k)];
                row = {freshBase + encodedRow.offset, encodedRow.length, freshBuffer, encodedRow.textAt,
                       encodedRow.rawTextAt};
                row.fileLength = part.places[static_cast<std::size_t>(k)].second;
            }
            row.file = file;
            row.fileAt = placed == Placed::inJournal ? freshAt + part.places[static_cast<std::size_t>(k)].first
                                                     : placeOf[static_cast<std::size_t>(n)];
            // A row in a file the store holds keeps no bytes: the file has them.
            slot->storeRow(placed == Placed::nowhere ? row : row.placeOnly(), generation);
        }
        QList<MessageIndexRowBuffers::Numbered> kept = request.rowBuffers;
        if (placed == Placed::nowhere)
            kept.append({freshBuffer, part.rowBytes});
        else
            kept.clear();
        rowBuffers.replaceWith(std::move(kept));
    };

    if (pathHoldsCommitted && !journalLeftBeside && journals(request, pieces, part.bytes.size())) {
        const qint64 before = journal && ownJournal ? journal->file.size : 0;
        qint64 freshAt = 0;
        if (appendToJournal(request.fileURL, pieces, part.bytes, freshAt)) {
            handBack(Placed::inJournal, journal->file.number, freshAt);
            const qint64 appended = journal->file.size - before;
            components.writeMs = nowMs() - writeStart;
            components.outcome = u"journaled"_s;
            components.bytes = appended;
            benchmark.recordSaveComponents(components);
            return MessagePersistenceWriteResult{.succeeded = true, .byteCount = appended, .journaled = true};
        }
    }

    double syncMs = 0;
    const bool written = writeIndexFile([&](int fd) { return writePieces(ops, fd, pieces, part.bytes); },
                                        request.fileURL, request.baseDirectory, syncMs);
    components.writeMs = nowMs() - writeStart;
    components.fsyncMs = syncMs;

    if (!written) {
        handBack(Placed::nowhere, 0, 0);
        components.outcome = u"failed"_s;
        benchmark.recordSaveComponents(components);
        return MessagePersistenceWriteResult{.succeeded = false, .byteCount = 0};
    }
    // Every row lies in the new file once it is written, and is taken from
    // there once the store holds it.
    const quint64 file = MessageIndexRowBuffers::newNumber();
    retireJournal(request.fileURL);
    storage.noteDefaultLibrarySave(request.baseDirectory);
    commitIndex(request.fileURL, file, size);
    handBack(committedIndex && committedIndex->number == file ? Placed::inNewFile : Placed::nowhere, file, 0);
    lastCommittedMessageFileURL = request.fileURL;
    lastCommittedMessageSize = size;
    // Not worked out: a later whole save writes rather than compares.
    lastCommittedMessageDigest.clear();
    lastCommittedMessageFileFingerprint = storage.messageFileFingerprint(request.fileURL);
    components.outcome = u"written"_s;
    components.bytes = size;
    benchmark.recordSaveComponents(components);
    return MessagePersistenceWriteResult{.succeeded = true, .byteCount = size};
}

bool TranscriptStorage::IndexWriteState::writeJournalIntoIndex(const QString& fileURL) {
    const std::lock_guard lock(*saveLock);
    if (!ownsJournal(fileURL))
        return true;
    FileOps& ops = storage.m_environment.fileOps;
    // Only over the index the journal was written over: a file another
    // program put there since is not written over by a switch.
    struct stat atPath {};
    if (ops.stat(QFile::encodeName(fileURL).constData(), &atPath) != 0 ||
        !IndexJournal::sameUnchangedFile(atPath, committedIndex->info))
        return false;
    if (!intactIndex(committedIndex->number, fileURL) || !intactIndex(journal->file.number, fileURL))
        return false;
    double syncMs = 0;
    const bool written =
        writeIndexFile([&](int fd) { return writePieces(ops, fd, journal->pieces, {}); }, fileURL,
                       PathParts::parentFolder(fileURL), syncMs);
    if (!written)
        return false;
    retireJournal(fileURL);
    // The notes' rows name the files just replaced; the store is leaving
    // this folder, and a later load of it reads it afresh.
    forgetCommittedIndex();
    lastCommittedMessageFileURL.reset();
    logLine(u"MessagePersistence", u"event=journal-written-into-index"_s);
    return true;
}

// The index is opened without blocking, so that a FIFO planted in its place
// since it was written or read never holds the queue; only a regular file is
// kept.
std::optional<TranscriptStorage::IndexWriteState::CommittedIndex>
TranscriptStorage::IndexWriteState::openIndex(const QString& fileURL, quint64 number) {
    FileOps& ops = storage.m_environment.fileOps;
    const int fd = ops.open(QFile::encodeName(fileURL).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    CommittedIndex index{fileURL, number, fd, 0, {}};
    if (ops.fstat(fd, &index.info) != 0 || !S_ISREG(index.info.st_mode)) {
        ops.close(fd);
        return std::nullopt;
    }
    index.size = index.info.st_size;
    return index;
}

void TranscriptStorage::IndexWriteState::closeIndex(std::optional<CommittedIndex>& index) {
    if (index) {
        rowFiles.release(index->number);
        storage.m_environment.fileOps.close(index->fd);
    }
    index.reset();
}

void TranscriptStorage::IndexWriteState::holdRowFile(const std::optional<CommittedIndex>& index) {
    if (index && !rowFiles.hold(index->fileURL, index->number, index->fd, index->info))
        logLine(u"MessagePersistence", u"event=rows-file-not-held error=%1"_s.arg(
                                           QString::fromLocal8Bit(std::strerror(errno))));
}

void TranscriptStorage::IndexWriteState::commitIndex(const QString& fileURL, quint64 number, qint64 size) {
    closeIndex(previousIndex);
    previousIndex = std::exchange(committedIndex, std::nullopt);
    committedIndex = openIndex(fileURL, number);
    if (committedIndex && committedIndex->size != size)
        closeIndex(committedIndex);
    holdRowFile(committedIndex);
    // Nothing else is held for rows from now on: not the file a load held
    // that the queue could not open after it, which no descriptor here
    // would ever close.
    rowFiles.keepOnly({committedIndex ? committedIndex->number : 0, previousIndex ? previousIndex->number : 0,
                       journal ? journal->file.number : 0});
}

void TranscriptStorage::IndexWriteState::adoptLoadedIndex(const QString& fileURL, quint64 number,
                                                          const struct stat& read) {
    forgetCommittedIndex();
    committedIndex = openIndex(fileURL, number);
    if (committedIndex && !IndexJournal::sameUnchangedFile(committedIndex->info, read))
        closeIndex(committedIndex);
    holdRowFile(committedIndex);
}

void TranscriptStorage::IndexWriteState::forgetCommittedIndex() {
    closeJournal();
    closeIndex(committedIndex);
    closeIndex(previousIndex);
}

int TranscriptStorage::IndexWriteState::intactFileOf(const MessagePersistenceRequest& request, quint64 number) {
    if (const CommittedIndex* index = intactIndex(number, request.fileURL))
        return index->fd;
    // An older index the request's rows still lie in, which it holds itself.
    const std::shared_ptr<const HeldIndexFile> file = heldFileNumbered(request.rowFiles, number);
    return file && file->fileURL() == request.fileURL && file->intact() ? file->fd() : -1;
}

const TranscriptStorage::IndexWriteState::CommittedIndex*
TranscriptStorage::IndexWriteState::intactIndex(quint64 number, const QString& fileURL) {
    if (journal && journal->file.number == number && journal->file.fileURL == fileURL) {
        struct stat now {};
        if (storage.m_environment.fileOps.fstat(journal->file.fd, &now) == 0 &&
            IndexJournal::sameUnchangedFile(now, journal->file.info))
            return &journal->file;
        closeJournal();
        return nullptr;
    }
    for (std::optional<CommittedIndex>* index : {&committedIndex, &previousIndex}) {
        if (!*index || (*index)->number != number || (*index)->fileURL != fileURL)
            continue;
        struct stat now {};
        if (storage.m_environment.fileOps.fstat((*index)->fd, &now) == 0 &&
            IndexJournal::sameUnchangedFile(now, (*index)->info))
            return &**index;
        // Changed since it was written: nothing more is copied from it.
        closeIndex(*index);
        return nullptr;
    }
    return nullptr;
}
