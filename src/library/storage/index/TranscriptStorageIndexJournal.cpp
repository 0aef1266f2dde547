// The note index's journal on the persistence queue: the saves of a few
// changed notes appended beside a large index instead of rewriting it, and
// the journal removed once the index is written whole again.

#include "library/storage/TranscriptStorage.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/IndexJournal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Room an entry takes beyond its fresh bytes: its first line and a record
// of a few numbers per piece.
constexpr qint64 kEntryLineBytes = 96;
constexpr qint64 kPieceRecordBytes = 40;

} // namespace

bool TranscriptStorage::IndexWriteState::ownsJournal(const QString& fileURL) const {
    return committedIndex && journal && journal->file.fileURL == fileURL &&
           journal->indexNumber == committedIndex->number && !journal->appendFailed;
}

bool TranscriptStorage::IndexWriteState::journals(const MessagePersistenceRequest& request,
                                                  const std::vector<IndexPiece>& pieces, qint64 freshBytes) const {
    const qint64 smallest = storage.m_environment.indexJournalSmallestIndex;
    if (request.wholeFile || smallest <= 0 || !committedIndex || committedIndex->fileURL != request.fileURL ||
        committedIndex->size < smallest)
        return false;
    const bool ownJournal = ownsJournal(request.fileURL);
    // Only the index and the journal are there to be read at a load.
    for (const IndexPiece& piece : pieces) {
        if (piece.from != -1 && piece.from != committedIndex->fd && !(ownJournal && piece.from == journal->file.fd))
            return false;
    }
    const qint64 held = ownJournal ? journal->file.size : 256;
    const qint64 entry = freshBytes + kEntryLineBytes + kPieceRecordBytes * static_cast<qint64>(pieces.size());
    // Past a quarter of the index, the next save writes it whole: a load
    // after a crash reads the journal too, and its rows are copied again at
    // every later rewrite.
    return held + entry <= std::max(committedIndex->size, smallest) / 4;
}

bool TranscriptStorage::IndexWriteState::appendToJournal(const QString& fileURL, const std::vector<IndexPiece>& pieces,
                                                         const QByteArray& fresh, qint64& freshAt) {
    FileOps& ops = storage.m_environment.fileOps;
    const QString path = IndexJournal::pathFor(fileURL);
    const QByteArray encodedPath = QFile::encodeName(path);
    const auto failed = [&](QStringView step) {
        logLine(u"MessagePersistence", u"event=journal-append-failed step=%1 error=%2 next=whole-write"_s.arg(
                                           step, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    };
    const bool created = !ownsJournal(fileURL);
    if (created) {
        closeJournal();
        const std::optional<IndexJournal::Base> base =
            IndexJournal::baseOfFile(committedIndex->fd, committedIndex->info, ops);
        if (!base)
            return failed(u"read-index");
        const int fd = ops.open(encodedPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return failed(u"open");
        const QByteArray header = IndexJournal::header(*base);
        if (!writeAllTo(ops, fd, header.constData(), static_cast<std::size_t>(header.size()))) {
            const int error = errno;
            ops.close(fd);
            ops.unlink(encodedPath.constData());
            errno = error;
            return failed(u"header");
        }
        journal = Journal{CommittedIndex{fileURL, MessageIndexRowBuffers::newNumber(), fd, header.size(), {}},
                          committedIndex->number, {}};
        if (ops.fstat(fd, &journal->file.info) != 0)
            journal->file.info = {};
        std::optional<CommittedIndex> file = journal->file;
        holdRowFile(file);
    }
    // A journal just made goes again when its first entry cannot be made
    // durable; an older one keeps its entries and stays open for the whole
    // write that follows to copy from, but takes no more.
    const auto undo = [&](QStringView step) {
        const int error = errno;
        if (created) {
            closeJournal();
            ops.unlink(encodedPath.constData());
        } else {
            journal->appendFailed = true;
        }
        errno = error;
        return failed(step);
    };

    std::vector<IndexJournal::Span> spans;
    spans.reserve(pieces.size());
    for (const IndexPiece& piece : pieces) {
        const IndexJournal::Source source = piece.from == -1                  ? IndexJournal::Source::fresh
                                            : piece.from == committedIndex->fd ? IndexJournal::Source::index
                                                                               : IndexJournal::Source::journal;
        spans.push_back({source, piece.at, piece.length});
    }
    const IndexJournal::Entry entry = IndexJournal::entry(fresh, spans);
    const qint64 entryAt = journal->file.size;
    const int fd = journal->file.fd;
    if (ops.lseek(fd, entryAt, SEEK_SET) != entryAt)
        return undo(u"seek");
    if (!writeAllTo(ops, fd, entry.bytes.constData(), static_cast<std::size_t>(entry.bytes.size())))
        return undo(u"write");
    if (ops.fsync(fd) != 0)
        return undo(u"fsync");
    if (created) {
        try {
            fsyncDirectory(PathParts::parentFolder(path), ops);
        } catch (const DurableWriteError&) {
            return undo(u"fsync-folder");
        }
    }
    journal->file.size = entryAt + entry.bytes.size();
    if (ops.fstat(fd, &journal->file.info) != 0)
        journal->file.info = {};
    rowFiles.update(journal->file.number, journal->file.info);
    freshAt = entryAt + entry.freshAt;
    std::vector<IndexPiece> made;
    made.reserve(pieces.size());
    for (const IndexPiece& piece : pieces)
        made.push_back(piece.from == -1 ? IndexPiece{fd, freshAt + piece.at, piece.length} : piece);
    journal->pieces = std::move(made);
    return true;
}

void TranscriptStorage::IndexWriteState::retireJournal(const QString& fileURL) {
    const bool known = (journal && journal->file.fileURL == fileURL) || journalLeftAt == fileURL;
    closeJournal();
    if (!known)
        return;
    journalLeftAt.reset();
    FileOps& ops = storage.m_environment.fileOps;
    const QString path = IndexJournal::pathFor(fileURL);
    if (ops.unlink(QFile::encodeName(path).constData()) != 0) {
        if (errno != ENOENT)
            logLine(u"MessagePersistence", u"event=journal-remove-failed error=%1"_s.arg(
                                               QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    try {
        fsyncDirectory(PathParts::parentFolder(path), ops);
    } catch (const DurableWriteError&) {
        // A journal back after a power loss does not match the index written
        // since, and the load sets it aside.
    }
}

void TranscriptStorage::IndexWriteState::closeJournal() {
    if (!journal)
        return;
    rowFiles.release(journal->file.number);
    storage.m_environment.fileOps.close(journal->file.fd);
    journalLeftAt = journal->file.fileURL;
    journal.reset();
}
