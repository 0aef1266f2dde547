#include "library/storage/TranscriptStorage.h"

#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/Message.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/storage/StorageError.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/MessageIndexLoad.h"
#include "core/PathParts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <future>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCannotSaveLine = u"TranscriptStorage: Cannot save - base directory not available"_s;

} // namespace

// --- State -------------------------------------------------------------------

MessagePersistenceSnapshotProvider& TranscriptStorage::IndexWriteState::provider() {
    if (!m_provider)
        m_provider = MessagePersistenceSnapshotProvider::create(storage.m_environment.settings, *storage.m_diagnostics);
    return *m_provider;
}

MessagePersistenceCoordinator& TranscriptStorage::IndexWriteState::coordinator() {
    if (!m_coordinator)
        m_coordinator = std::make_unique<MessagePersistenceCoordinator>(
            [this](const MessagePersistenceRequest& request) { return writeRows(request); });
    return *m_coordinator;
}

double TranscriptStorage::IndexWriteState::nowMs() const {
    return storage.m_environment.clock.monotonicSeconds() * 1000.0;
}

std::optional<QString> TranscriptStorage::IndexWriteState::folderThatMaySave() {
    MessageIndexDiagnostics& diagnostics = *storage.m_diagnostics;
    if (storage.requiresIndexReloadAfterUnavailableLoad()) {
        logLine(u"TranscriptStorage: Refusing save — the library was unavailable at load; reload it first"_s);
        diagnostics.recordBarrierRefusal(u"reload_required"_s);
        return std::nullopt;
    }
    const std::optional<QString> base = storage.baseDirectoryURL();
    if (!base) {
        diagnostics.recordBarrierRefusal(u"no_base_directory"_s);
        return std::nullopt;
    }
    // An index that could not be read, or a folder whose index this process
    // has not read, would be replaced by a list that lacks its notes.
    if (storage.didFailToLoadMessageIndex()) {
        logLine(u"TranscriptStorage: Refusing save — messages.json could not be read at load; nothing is written "
                u"until it loads"_s);
        diagnostics.recordBarrierRefusal(u"index_undecodable"_s);
        return std::nullopt;
    }
    const QString folder = QDir::cleanPath(*base);
    const std::optional<QString> loaded = storage.loadedIndexFolder();
    if (!loaded || QDir::cleanPath(*loaded) != folder) {
        logLine(u"TranscriptStorage: Refusing save — the library folder's index has not been loaded"_s);
        diagnostics.recordBarrierRefusal(u"index_not_loaded"_s);
        return std::nullopt;
    }
    return folder;
}

std::optional<TranscriptStorage::IndexWriteState::PreparedRequest>
TranscriptStorage::IndexWriteState::makePersistenceRequest(const QList<std::shared_ptr<Message>>& messages,
                                                           bool freshSnapshots, std::optional<quint64> revision) {
    const std::optional<QString> folder = folderThatMaySave();
    if (!folder)
        return std::nullopt;

    PreparedRequest prepared;
    prepared.request.fileURL = *folder + u'/' + QStringView(TranscriptStorage::messagesFileName).toString();
    prepared.request.baseDirectory = *folder;
    prepared.request.revision = revision ? *revision : ++nextRevision;
    // This request holds the list as it is now, so it carries the changes
    // the queued save was to write; that one would only be dropped as stale.
    dropQueuedSaveCarriedBy(prepared.request.revision);
    if (heldList && heldList->fileURL == prepared.request.fileURL)
        prepared.request.lastKnownFileSize = heldList->fingerprint.byteCount;
    const bool optimized = storage.m_environment.persistenceOptimizationsEnabled;
    const double start = nowMs();
    // The notes unchanged since the last request handled are taken from its
    // rows; only the others are read from their slots here. The saves that
    // ask for fresh snapshots (the forced flush, the quit) read every slot
    // and check their larger sample as before.
    const std::shared_ptr<const MessageIndexRowBase> base = optimized && !freshSnapshots ? rowBase() : nullptr;
    std::optional<MessagePersistenceSnapshotProvider::RowsOverBase> over;
    if (base && base->fileURL == prepared.request.fileURL)
        over = provider().rowsOverBase(*base, messages, &rowBuffers);
    if (over) {
        prepared.request.rows = std::move(over->own.rows);
        prepared.request.rowBuffers = std::move(over->own.buffers);
        for (const MessageIndexRowBuffers::Numbered& buffer : base->buffers) {
            if (std::none_of(prepared.request.rowBuffers.cbegin(), prepared.request.rowBuffers.cend(),
                             [&buffer](const MessageIndexRowBuffers::Numbered& held) { return held.first == buffer.first; }))
                prepared.request.rowBuffers.append(buffer);
        }
        prepared.request.base = base;
        prepared.request.baseSpans = std::move(over->spans);
    } else {
        MessageIndexRowSources sources = provider().rows(messages, freshSnapshots, optimized ? &rowBuffers : nullptr);
        prepared.request.rows = std::move(sources.rows);
        prepared.request.rowBuffers = std::move(sources.buffers);
    }
    prepared.snapshotMs = nowMs() - start;
    prepared.cachedRows = provider().lastCachedRows();
    prepared.rowCount = messages.size();
    // Read after the snapshots: building one can settle a legacy status.
    prepared.generations = noteGenerations(messages);
    if (optimized && provider().isCacheOn()) {
        const auto slotOf = [&](qsizetype i) {
            prepared.request.slots.emplace_back(messages[i]->persistenceSlot(),
                                                prepared.generations[static_cast<std::size_t>(i)].second);
        };
        if (over) {
            prepared.request.slots.reserve(over->ownAt.size());
            for (const qsizetype at : over->ownAt)
                slotOf(at);
        } else {
            prepared.request.slots.reserve(prepared.generations.size());
            for (qsizetype i = 0; i < messages.size(); ++i)
                slotOf(i);
        }
    }
    storage.m_environment.benchmark.recordSnapshot(prepared.snapshotMs, prepared.rowCount);
    return prepared;
}

std::vector<std::pair<std::weak_ptr<Message>, quint64>>
TranscriptStorage::IndexWriteState::noteGenerations(const QList<std::shared_ptr<Message>>& messages) {
    std::vector<std::pair<std::weak_ptr<Message>, quint64>> generations;
    generations.reserve(static_cast<std::size_t>(messages.size()));
    for (const std::shared_ptr<Message>& note : messages)
        generations.emplace_back(note, note->persistenceSnapshotGeneration());
    return generations;
}

void TranscriptStorage::IndexWriteState::recordSaveOutcome(
    quint64 revision, const QString& fileURL, std::vector<std::pair<std::weak_ptr<Message>, quint64>> notes,
    bool saved) {
    heldList.reset();
    // A later request may still be on its way, or may have replaced this
    // one's bytes: then nothing is known for certain.
    if (!saved || revision != nextRevision)
        return;
    const std::optional<MessageFileFingerprint> fingerprint = storage.messageFileFingerprint(fileURL);
    if (!fingerprint)
        return;
    heldList = HeldList{fileURL, std::move(notes), *fingerprint};
}

// --- The writer (persistence queue) ------------------------------------------------

MessagePersistenceWriteResult
TranscriptStorage::IndexWriteState::writeRows(const MessagePersistenceRequest& request) {
    if (!request.base) {
        const MessagePersistenceWriteResult result = writeMessagesIndex(request);
        publishRowBase(request);
        return result;
    }
    MessagePersistenceRequest whole = withBaseRows(request);
    const MessagePersistenceWriteResult result = writeMessagesIndex(whole);
    publishRowBase(std::move(whole));
    return result;
}

MessagePersistenceRequest TranscriptStorage::IndexWriteState::withBaseRows(const MessagePersistenceRequest& request) {
    MessagePersistenceRequest whole;
    whole.revision = request.revision;
    whole.fileURL = request.fileURL;
    whole.baseDirectory = request.baseDirectory;
    whole.lastKnownFileSize = request.lastKnownFileSize;
    whole.rowBuffers = request.rowBuffers;
    const MessageIndexRowBase& base = *request.base;
    const bool keepsRows = request.slots.size() == static_cast<std::size_t>(request.rows.size());
    qsizetype count = request.rows.size();
    for (const MessageIndexBaseSpan& span : request.baseSpans)
        count += span.length;
    whole.rows.reserve(count);
    if (keepsRows)
        whole.slots.reserve(static_cast<std::size_t>(count));
    qsizetype own = 0;
    const auto takeOwnUntil = [&](qsizetype at) {
        while (whole.rows.size() < at && own < request.rows.size()) {
            whole.rows.append(request.rows[own]);
            if (keepsRows)
                whole.slots.push_back(request.slots[static_cast<std::size_t>(own)]);
            ++own;
        }
    };
    for (const MessageIndexBaseSpan& span : request.baseSpans) {
        takeOwnUntil(span.at);
        for (qsizetype k = 0; k < span.length; ++k) {
            whole.rows.append(base.rows[span.baseAt + k]);
            if (keepsRows)
                whole.slots.push_back(base.slots[static_cast<std::size_t>(span.baseAt + k)]);
        }
    }
    takeOwnUntil(count);
    return whole;
}

void TranscriptStorage::IndexWriteState::publishRowBase(MessagePersistenceRequest written) {
    const qsizetype count = written.rows.size();
    if (count == 0 || written.slots.size() != static_cast<std::size_t>(count)) {
        forgetRowBase();
        return;
    }
    auto base = std::make_shared<MessageIndexRowBase>();
    base->fileURL = written.fileURL;
    base->slots = std::move(written.slots);
    base->rows = std::move(written.rows);
    QList<quint64> numbers;
    for (qsizetype n = 0; n < count; ++n) {
        MessageIndexRowSource& kept = base->rows[n];
        // A slot that holds a row holds it at the generation of this request
        // (a later assignment would have emptied it); otherwise the row as it
        // was given still stands for the note at that generation.
        const MessageIndexRowRef row = base->slots[static_cast<std::size_t>(n)].first->row();
        if (!row.isEmpty()) {
            QString text = kept.snapshot ? kept.snapshot->text : std::move(kept.text);
            QString rawText = kept.snapshot ? kept.snapshot->rawText : std::move(kept.rawText);
            kept = MessageIndexRowSource::of(row, std::move(text), std::move(rawText));
        }
        if (!kept.row.isEmpty() && (numbers.isEmpty() || numbers.back() != kept.buffer) && !numbers.contains(kept.buffer))
            numbers.append(kept.buffer);
    }
    for (const quint64 number : numbers) {
        if (std::optional<QByteArray> held = rowBuffers.find(number)) {
            base->buffers.append({number, std::move(*held)});
            continue;
        }
        const auto given = std::find_if(written.rowBuffers.cbegin(), written.rowBuffers.cend(),
                                        [number](const MessageIndexRowBuffers::Numbered& b) { return b.first == number; });
        // A row whose bytes nothing holds any more cannot be taken again.
        if (given == written.rowBuffers.cend()) {
            forgetRowBase();
            return;
        }
        base->buffers.append(*given);
    }
    std::lock_guard lock(m_rowBaseLock);
    m_rowBase = std::move(base);
}

std::shared_ptr<const MessageIndexRowBase> TranscriptStorage::IndexWriteState::rowBase() const {
    std::lock_guard lock(m_rowBaseLock);
    return m_rowBase;
}

void TranscriptStorage::IndexWriteState::forgetRowBase() {
    std::shared_ptr<const MessageIndexRowBase> released;
    std::lock_guard lock(m_rowBaseLock);
    released.swap(m_rowBase);
}

MessagePersistenceWriteResult
TranscriptStorage::IndexWriteState::writeMessagesIndex(const MessagePersistenceRequest& request) {
    PersistenceBenchmark& benchmark = storage.m_environment.benchmark;
    const bool optimized = storage.m_environment.persistenceOptimizationsEnabled;
    if (optimized) {
        if (std::optional<MessagePersistenceWriteResult> written = writeMessagesIndexIncrementally(request))
            return *written;
    }

    const double encodeStart = nowMs();
    std::variant<MessageSnapshotEncoder::EncodedIndex, StorageFailure> encoded =
        MessageSnapshotEncoder::encodeIndex(request.rows, !request.slots.empty());
    if (const StorageFailure* failure = std::get_if<StorageFailure>(&encoded)) {
        storage.m_diagnostics->recordEncodeFailure(*failure);
        logLine(u"TranscriptStorage: Failed to encode messages: "_s + failure->description);
        PersistenceBenchmark::SaveComponents failed;
        failed.outcome = u"failed"_s;
        benchmark.recordSaveComponents(failed);
        return {.succeeded = false, .byteCount = 0};
    }
    const MessageSnapshotEncoder::EncodedIndex& index = std::get<MessageSnapshotEncoder::EncodedIndex>(encoded);
    const QByteArray bytes = index.bytes;
    // A whole large index leaves the pool threads' heaps holding several
    // times its size once it is freed (glibc keeps freed memory resident):
    // given back on the queue right after this save.
    constexpr qsizetype kLargeIndex = 8 * 1024 * 1024;
    if (bytes.size() >= kLargeIndex)
        coordinator().perform([] { malloc_trim(0); });
    PersistenceBenchmark::SaveComponents components;
    components.rowsReused = optimized ? index.reusedRows : 0;
    components.rowsEncoded = optimized ? index.encodedRows : request.rows.size();
    // The rows are the notes' encoding whatever becomes of the write; they
    // lie in the file of this number once it holds these bytes.
    const quint64 file = MessageIndexRowBuffers::newNumber();
    const bool handedBack = handBackRows(request, index, true, file);
    const auto commitWhenHandedBack = [&] {
        if (handedBack)
            commitIndex(request.fileURL, file, bytes.size());
        else
            forgetCommittedIndex();
    };
    const double compareStart = nowMs();
    components.encodeMs = compareStart - encodeStart;

    const bool sameFile = lastCommittedMessageFileURL == request.fileURL;
    // The last index written is known by its size and digest: the notes'
    // rows hold the rest of it, and its bytes would double the library's
    // memory. The digest is worked out here only when the sizes agree;
    // otherwise beside the write, while it waits on the disk.
    std::optional<QByteArray> digest;
    const auto digestOfBytes = [&digest, &bytes] {
        if (!digest)
            digest = MessageSnapshotEncoder::digestOf(bytes);
        return *digest;
    };
    if (sameFile && lastCommittedMessageSize == bytes.size() && lastCommittedMessageFileFingerprint) {
        const std::optional<MessageFileFingerprint> now = storage.messageFileFingerprint(request.fileURL);
        if (now && *now == *lastCommittedMessageFileFingerprint && digestOfBytes() == lastCommittedMessageDigest) {
            commitWhenHandedBack();
            components.outcome = u"unchanged"_s;
            components.compareMs = nowMs() - compareStart;
            benchmark.recordSaveComponents(components);
            return {.succeeded = true, .byteCount = 0};
        }
    }
    // The first save to this file in this launch: it may already hold exactly
    // these bytes, unless it was last seen with another size (reading and
    // comparing a large index costs the quit a good part of a second).
    if (!sameFile && request.lastKnownFileSize.value_or(bytes.size()) == bytes.size()) {
        const std::variant<QByteArray, StorageFailure> onDisk =
            ::readWholeFile(request.fileURL, storage.m_environment.fileOps);
        if (const QByteArray* current = std::get_if<QByteArray>(&onDisk); current && *current == bytes) {
            lastCommittedMessageFileURL = request.fileURL;
            lastCommittedMessageSize = bytes.size();
            lastCommittedMessageDigest = digestOfBytes();
            lastCommittedMessageFileFingerprint = storage.messageFileFingerprint(request.fileURL);
            commitWhenHandedBack();
            components.outcome = u"unchanged-disk"_s;
            components.compareMs = nowMs() - compareStart;
            benchmark.recordSaveComponents(components);
            return {.succeeded = true, .byteCount = 0};
        }
    }

    const double writeStart = nowMs();
    components.compareMs = writeStart - compareStart;
    std::future<QByteArray> digestBesideWrite;
    if (!digest)
        digestBesideWrite =
            std::async(std::launch::async, [&bytes] { return MessageSnapshotEncoder::digestOf(bytes); });
    double syncMs = 0;
    FileOps& ops = storage.m_environment.fileOps;
    const bool written = writeIndexFile(
        [&bytes, &ops](int fd) { return writeAllTo(ops, fd, bytes.constData(), static_cast<std::size_t>(bytes.size())); },
        request.fileURL, request.baseDirectory, syncMs);
    if (digestBesideWrite.valid())
        digest = digestBesideWrite.get();
    components.writeMs = nowMs() - writeStart;
    components.fsyncMs = syncMs;
    MessagePersistenceWriteResult result;
    if (written) {
        storage.noteDefaultLibrarySave(request.baseDirectory);
        lastCommittedMessageFileURL = request.fileURL;
        lastCommittedMessageSize = bytes.size();
        lastCommittedMessageDigest = *digest;
        lastCommittedMessageFileFingerprint = storage.messageFileFingerprint(request.fileURL);
        commitWhenHandedBack();
        components.outcome = u"written"_s;
        components.bytes = bytes.size();
        result = {.succeeded = true, .byteCount = bytes.size()};
    } else {
        forgetCommittedIndex();
        components.outcome = u"failed"_s;
    }
    benchmark.recordSaveComponents(components);
    return result;
}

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

// Whether two statuses are of one file, not written between them.
bool sameUnchangedFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

std::optional<MessagePersistenceWriteResult>
TranscriptStorage::IndexWriteState::writeMessagesIndexIncrementally(const MessagePersistenceRequest& request) {
    // Each incremental save keeps the buffers its unchanged rows lie in and
    // adds one (a load leaves one a slice of its work, a dozen or so); past
    // a few dozen, a whole save gathers the rows into one again.
    constexpr qsizetype kMostRowBuffers = 32;
    const qsizetype count = request.rows.size();
    if (!committedIndex || committedIndex->fileURL != request.fileURL ||
        request.slots.size() != static_cast<std::size_t>(count) || request.rowBuffers.size() >= kMostRowBuffers)
        return std::nullopt;
    // The file each row is copied from (-1: encoded), looked up once per run
    // of rows from one file.
    QList<MessageIndexRowSource> fresh;
    std::vector<qsizetype> freshOf(static_cast<std::size_t>(count), -1);
    std::vector<int> fromOf(static_cast<std::size_t>(count), -1);
    std::optional<std::pair<quint64, int>> lastFile;
    qsizetype copied = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const MessageIndexRowSource& source = request.rows[n];
        int from = -1;
        if (!source.row.isEmpty() && source.file != 0 && source.fileLength > 0) {
            if (!lastFile || lastFile->first != source.file) {
                const CommittedIndex* index = intactIndex(source.file, request.fileURL);
                lastFile.emplace(source.file, index ? index->fd : -1);
            }
            from = lastFile->second;
        }
        if (from >= 0) {
            fromOf[static_cast<std::size_t>(n)] = from;
            ++copied;
        } else {
            freshOf[static_cast<std::size_t>(n)] = fresh.size();
            fresh.append(source);
        }
    }
    if (copied == 0)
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
    struct Piece {
        // The file's descriptor, or -1 for the fresh rows' bytes.
        int from = -1;
        qint64 at = 0;
        qint64 length = 0;
    };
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
    if (whole && ops.stat(QFile::encodeName(request.fileURL).constData(), &atPath) == 0 &&
        sameUnchangedFile(atPath, committedIndex->info) && fingerprintAgrees()) {
        components.outcome = u"unchanged"_s;
        benchmark.recordSaveComponents(components);
        return MessagePersistenceWriteResult{.succeeded = true, .byteCount = 0};
    }

    const QByteArray& freshBytes = part.bytes;
    double syncMs = 0;
    const bool written = writeIndexFile(
        [&](int fd) {
            BufferedIndexOut out(ops, fd);
            if (!out.put("[", 1))
                return false;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const Piece& piece = pieces[i];
                if ((i >= 1 && !out.put(",", 1)) ||
                    !(piece.from >= 0 ? out.copy(piece.from, piece.at, piece.length)
                                      : out.put(freshBytes.constData() + piece.at, piece.length)))
                    return false;
            }
            return out.put("]", 1) && out.flush();
        },
        request.fileURL, request.baseDirectory, syncMs);
    components.writeMs = nowMs() - writeStart;
    components.fsyncMs = syncMs;

    // The fresh rows join the notes' rows; the rows that were copied keep
    // their bytes, and every row lies in the new file once it is written.
    const quint64 freshBuffer = MessageIndexRowBuffers::newNumber();
    const quint64 file = written ? MessageIndexRowBuffers::newNumber() : 0;
    const char* const freshBase = part.rowBytes.constData();
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype k = freshOf[static_cast<std::size_t>(n)];
        const auto& [slot, generation] = request.slots[static_cast<std::size_t>(n)];
        MessageIndexRowRef row;
        if (k < 0) {
            if (!written)
                continue;
            row = request.rows[n].rowRef();
        } else {
            const MessageSnapshotEncoder::EncodedIndex::Row& encodedRow = part.rows[static_cast<std::size_t>(k)];
            row = {freshBase + encodedRow.offset, encodedRow.length, freshBuffer, encodedRow.textAt,
                   encodedRow.rawTextAt};
            row.fileLength = part.places[static_cast<std::size_t>(k)].second;
        }
        row.file = file;
        row.fileAt = placeOf[static_cast<std::size_t>(n)];
        slot->storeRow(row, generation);
    }
    QList<MessageIndexRowBuffers::Numbered> kept = request.rowBuffers;
    kept.append({freshBuffer, part.rowBytes});
    rowBuffers.replaceWith(std::move(kept));

    if (!written) {
        components.outcome = u"failed"_s;
        benchmark.recordSaveComponents(components);
        return MessagePersistenceWriteResult{.succeeded = false, .byteCount = 0};
    }
    storage.noteDefaultLibrarySave(request.baseDirectory);
    commitIndex(request.fileURL, file, size);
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
    if (index)
        storage.m_environment.fileOps.close(index->fd);
    index.reset();
}

void TranscriptStorage::IndexWriteState::commitIndex(const QString& fileURL, quint64 number, qint64 size) {
    closeIndex(previousIndex);
    previousIndex = std::exchange(committedIndex, std::nullopt);
    committedIndex = openIndex(fileURL, number);
    if (committedIndex && committedIndex->size != size)
        closeIndex(committedIndex);
}

void TranscriptStorage::IndexWriteState::adoptLoadedIndex(const QString& fileURL, quint64 number,
                                                          const struct stat& read) {
    forgetCommittedIndex();
    committedIndex = openIndex(fileURL, number);
    if (committedIndex && !sameUnchangedFile(committedIndex->info, read))
        closeIndex(committedIndex);
}

void TranscriptStorage::IndexWriteState::forgetCommittedIndex() {
    closeIndex(committedIndex);
    closeIndex(previousIndex);
}

const TranscriptStorage::IndexWriteState::CommittedIndex*
TranscriptStorage::IndexWriteState::intactIndex(quint64 number, const QString& fileURL) {
    for (std::optional<CommittedIndex>* index : {&committedIndex, &previousIndex}) {
        if (!*index || (*index)->number != number || (*index)->fileURL != fileURL)
            continue;
        struct stat now {};
        if (storage.m_environment.fileOps.fstat((*index)->fd, &now) == 0 && sameUnchangedFile(now, (*index)->info))
            return &**index;
        // Changed since it was written: nothing more is copied from it.
        closeIndex(*index);
        return nullptr;
    }
    return nullptr;
}

bool TranscriptStorage::IndexWriteState::handBackRows(const MessagePersistenceRequest& request,
                                                      const MessageSnapshotEncoder::EncodedIndex& index,
                                                      bool replacing, quint64 file) {
    if (request.slots.empty() || request.slots.size() != index.rows.size())
        return false;
    const quint64 number = replacing ? rowBuffers.replaceWith(index.rowBytes) : rowBuffers.add(index.rowBytes);
    const char* const base = index.rowBytes.constData();
    for (std::size_t n = 0; n < request.slots.size(); ++n) {
        const auto& [slot, generation] = request.slots[n];
        const MessageSnapshotEncoder::EncodedIndex::Row& row = index.rows[n];
        MessageIndexRowRef ref{base + row.offset, row.length, number, row.textAt, row.rawTextAt};
        if (file != 0) {
            ref.file = file;
            ref.fileAt = index.places[n].first;
            ref.fileLength = index.places[n].second;
        }
        slot->storeRow(ref, generation);
    }
    return true;
}

bool TranscriptStorage::IndexWriteState::writeIndexFile(const DurableFileContent& content, const QString& fileURL,
                                                        const std::optional<QString>& baseDirectory, double& syncMs) {
    if (!preserveUndecodableIndexIfNeeded(fileURL))
        return false;
    if (baseDirectory) {
        try {
            storage.ensureDirectoryExists(*baseDirectory);
        } catch (const StorageError&) {
            // The write below fails and reports it.
        }
    }
    MessageIndexDiagnostics& diagnostics = *storage.m_diagnostics;

    if (!storage.m_environment.persistenceOptimizationsEnabled) {
        try {
            writeIndexAtomically(content, fileURL);
            return true;
        } catch (const DurableWriteError& error) {
            const StorageFailure atomic = StorageFailure::fromDurableWriteError(error);
            storage.showDocumentsAccessExplanationIfNeeded(atomic, fileURL);
            diagnostics.recordFailedWrite(std::nullopt, atomic);
            logLine(u"TranscriptStorage: Failed to write messages (%1)"_s.arg(atomic.summary()));
            return false;
        }
    }

    std::optional<StorageFailure> durable;
    if (durableWritesDisabledForFileURL != fileURL) {
        try {
            syncMs = writeIndexDurably(content, fileURL);
            return true;
        } catch (const DurableWriteError& error) {
            durable = StorageFailure::fromDurableWriteError(error);
        }
    }
    try {
        writeIndexAtomically(content, fileURL);
        if (!durable) {
            diagnostics.addNonDurableFallbackWrite();
            return true;
        }
        durableWritesDisabledForFileURL = fileURL;
        diagnostics.addNonDurableFallbackWrite(durable->summary());
        logLine(u"MessagePersistence",
                u"event=durable-write-fallback result=atomic-succeeded durableError=%1 next=atomic-only-this-launch"_s
                    .arg(durable->summary()));
        return true;
    } catch (const DurableWriteError& error) {
        const StorageFailure atomic = StorageFailure::fromDurableWriteError(error);
        storage.showDocumentsAccessExplanationIfNeeded(atomic, fileURL);
        // Context-bound, so the call is dropped when the store is gone first.
        QMetaObject::invokeMethod(
            &storage, [store = &storage] { store->logLibraryLocation(); }, Qt::QueuedConnection);
        diagnostics.recordFailedWrite(durable, atomic);
        logLine(u"MessagePersistence", u"event=durable-write-fallback result=atomic-failed durableError=%1 atomicError=%2"_s
                                           .arg(durable ? durable->summary() : u"skipped"_s, atomic.summary()));
        return false;
    }
}

double TranscriptStorage::IndexWriteState::writeIndexDurably(const DurableFileContent& content,
                                                             const QString& fileURL) {
    double syncSeconds = 0;
    writeFileDurably(fileURL, content, storage.m_environment.fileOps, storage.m_environment.clock, syncSeconds);
    return syncSeconds * 1000.0;
}

void TranscriptStorage::IndexWriteState::writeIndexAtomically(const DurableFileContent& content,
                                                               const QString& fileURL) {
    writeFileAtomically(fileURL, content, storage.m_environment.fileOps);
}

bool TranscriptStorage::IndexWriteState::preserveUndecodableIndexIfNeeded(const QString& fileURL) {
    // A load that failed outright never gets here (the save barrier refuses
    // it); only an index whose bad rows were set aside is copied aside once.
    if (!storage.didQuarantineMessageRows() || storage.corruptMessageIndexPreserved())
        return true;
    FileOps& ops = storage.m_environment.fileOps;
    struct stat info {};
    if (ops.lstat(QFile::encodeName(fileURL).constData(), &info) != 0 && errno == ENOENT) {
        storage.m_corruptMessageIndexPreserved.store(true);
        return true;
    }
    const QDateTime now =
        QDateTime::fromMSecsSinceEpoch(qRound64(storage.m_environment.clock.nowSeconds() * 1000.0)).toLocalTime();
    const QString backup = fileURL + u".corrupt-"_s + QLocale::c().toString(now, u"yyyyMMdd-HHmmss"_s);
    const auto refuse = [&](const QString& summary) {
        storage.m_diagnostics->recordPreserveFailure(summary);
        logLine(u"TranscriptStorage: Refusing to overwrite undecodable messages.json — backup failed (%1)"_s.arg(summary));
        return false;
    };
    // Copied, never moved: until the new index replaces it in one rename,
    // the folder keeps the old one, so a crash in between loses nothing.
    const std::variant<QByteArray, StorageFailure> bytes = ::readWholeFile(fileURL, ops);
    if (const StorageFailure* failure = std::get_if<StorageFailure>(&bytes))
        return refuse(failure->summary());
    try {
        writeNewFileDurably(backup, std::get<QByteArray>(bytes), ops);
    } catch (const DurableWriteError& error) {
        const QString summary = StorageFailure::fromDurableWriteError(error).summary();
        // The copy is in place and only its folder sync failed; the new
        // index's own durable write syncs the folder again.
        if (error.kind() != DurableWriteError::Kind::syncFolder)
            return refuse(summary);
        storage.m_corruptMessageIndexPreserved.store(true);
        logLine(u"TranscriptStorage: Preserved undecodable messages.json as %1 (folder sync failed: %2)"_s.arg(
            PathParts::fileNameOf(backup), summary));
        return true;
    }
    storage.m_corruptMessageIndexPreserved.store(true);
    logLine(u"TranscriptStorage: Preserved undecodable messages.json as "_s + PathParts::fileNameOf(backup));
    return true;
}

// --- Public members ------------------------------------------------------------------

std::optional<TranscriptStorage::MessageFileFingerprint>
TranscriptStorage::messageFileFingerprint(const QString& fileURL) const {
    struct stat info {};
    if (m_environment.fileOps.stat(QFile::encodeName(fileURL).constData(), &info) != 0)
        return std::nullopt;
    return MessageFileFingerprint{
        .byteCount = static_cast<qint64>(info.st_size),
        .modificationDate = static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
    };
}

quint64 TranscriptStorage::nextMessagePersistenceRevision() const {
    return m_indexWrite->nextRevision;
}

bool TranscriptStorage::saveMessages(const QList<std::shared_ptr<Message>>& messages, bool freshSnapshots) {
    const double start = m_indexWrite->nowMs();
    std::optional<IndexWriteState::PreparedRequest> prepared =
        m_indexWrite->makePersistenceRequest(messages, freshSnapshots);
    if (!prepared) {
        logLine(kCannotSaveLine);
        return false;
    }
    const qint64 rows = prepared->rowCount;
    const quint64 revision = prepared->request.revision;
    const QString fileURL = prepared->request.fileURL;
    const bool saved = m_indexWrite->coordinator().submitAndWait(std::move(prepared->request));
    m_indexWrite->recordSaveOutcome(revision, fileURL, std::move(prepared->generations), saved);
    m_environment.benchmark.recordSave(u"sync"_s, true, saved, prepared->snapshotMs, rows,
                                       m_indexWrite->nowMs() - start, prepared->cachedRows);
    return saved;
}

QCoro::Task<bool> TranscriptStorage::saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) {
    const double start = m_indexWrite->nowMs();
    std::optional<IndexWriteState::PreparedRequest> prepared = m_indexWrite->makePersistenceRequest(messages, false);
    if (!prepared) {
        logLine(kCannotSaveLine);
        co_return false;
    }
    const qint64 rows = prepared->rowCount;
    const double snapshotMs = prepared->snapshotMs;
    const qint64 cachedRows = prepared->cachedRows;
    const quint64 revision = prepared->request.revision;
    const QString fileURL = prepared->request.fileURL;
    auto generations = std::move(prepared->generations);
    PersistenceBenchmark& benchmark = m_environment.benchmark;
    const Clock& clock = m_environment.clock;
    QPointer<TranscriptStorage> self(this);
    const bool saved = co_await m_indexWrite->coordinator().submitAsync(std::move(prepared->request));
    // A store gone before the answer came back says nothing more: the clock
    // and benchmark it was given may have gone with it.
    if (!self)
        co_return saved;
    self->m_indexWrite->recordSaveOutcome(revision, fileURL, std::move(generations), saved);
    benchmark.recordSave(u"async"_s, false, saved, snapshotMs, rows, clock.monotonicSeconds() * 1000.0 - start,
                         cachedRows);
    co_return saved;
}

void TranscriptStorage::enqueueMessagesSave(const QList<std::shared_ptr<Message>>& messages) {
    if (!m_indexWrite->folderThatMaySave()) {
        logLine(kCannotSaveLine);
        return;
    }
    // Its outcome is never seen here, so nothing is known of the file until
    // a save that answers.
    m_indexWrite->heldList.reset();
    // The request is built only when the wait is over: a save built before
    // then holds the list as it is and carries this one, which would
    // otherwise have taken every note's row on the GUI thread for nothing.
    const quint64 revision = ++m_indexWrite->nextRevision;
    m_indexWrite->dropQueuedSaveCarriedBy(revision);
    m_indexWrite->queuedSave.emplace(IndexWriteState::QueuedSave{messages, revision});
    QTimer::singleShot(IndexWriteState::kQueuedSaveDelayMs, this, [this, revision] {
        if (m_indexWrite->queuedSave && m_indexWrite->queuedSave->revision == revision)
            m_indexWrite->submitQueuedSave();
    });
}

void TranscriptStorage::IndexWriteState::dropQueuedSaveCarriedBy(quint64 revision) {
    if (!queuedSave)
        return;
    logLine(u"MessagePersistence",
            u"event=queued-save-carried revision=%1 by=%2"_s.arg(queuedSave->revision).arg(revision));
    queuedSave.reset();
}

void TranscriptStorage::IndexWriteState::submitQueuedSave() {
    if (!queuedSave)
        return;
    QueuedSave queued = std::move(*queuedSave);
    queuedSave.reset();
    std::optional<PreparedRequest> prepared = makePersistenceRequest(queued.messages, false, queued.revision);
    if (!prepared) {
        logLine(kCannotSaveLine);
        return;
    }
    const double start = nowMs();
    const qint64 rows = prepared->rowCount;
    coordinator().submit(
        std::move(prepared->request),
        [&benchmark = storage.m_environment.benchmark, &clock = storage.m_environment.clock, start, rows,
         snapshotMs = prepared->snapshotMs, cachedRows = prepared->cachedRows](bool saved) {
            benchmark.recordSave(u"enqueued"_s, false, saved, snapshotMs, rows,
                                 clock.monotonicSeconds() * 1000.0 - start, cachedRows);
            if (!saved)
                logLine(u"TranscriptStorage: enqueued messages.json save failed (later saves retry the full index)"_s);
        });
}

void TranscriptStorage::warmUpMessageEncoder(const QList<std::shared_ptr<Message>>& messages,
                                             quint64 revisionAtLoad) {
    // Whatever the warm-up does, the heap the load freed (the file's bytes,
    // every row's parse) goes back to the system once it is over, on the
    // persistence queue, which is idle then: glibc keeps freed memory
    // resident otherwise, several times the index for a large library.
    const auto giveBackFreedHeap = qScopeGuard([this] { m_indexWrite->coordinator().perform([] { malloc_trim(0); }); });
    if (!m_environment.persistenceOptimizationsEnabled)
        return;
    MessagePersistenceSnapshotProvider& provider = m_indexWrite->provider();
    if (provider.disabledByUser() || didFailToLoadMessageIndex() || !baseDirectoryURL() || messages.isEmpty() ||
        m_indexWrite->nextRevision != revisionAtLoad)
        return;

    const double start = m_indexWrite->nowMs();
    // The load encoded the rows of the notes it read off the GUI thread; what
    // is left is the notes without a row the store holds (a repair changed
    // them, or the load kept no rows).
    const bool keepRows = provider.isCacheOn();
    QList<MessageIndexRowSource> rows;
    std::vector<std::pair<std::shared_ptr<MessagePersistenceSlot>, quint64>> slots;
    std::optional<std::pair<quint64, bool>> lastBuffer;
    const auto holdsRow = [this, &lastBuffer](const MessageIndexRowRef& row) {
        if (row.isEmpty())
            return false;
        if (!lastBuffer || lastBuffer->first != row.buffer)
            lastBuffer.emplace(row.buffer, m_indexWrite->rowBuffers.find(row.buffer).has_value());
        return lastBuffer->second;
    };
    // When the load gave every note a row and the list is still what it read
    // (no repair changed a note), there is nothing to encode; that check
    // reads only the notes, not their slots.
    const bool nothingToEncode = keepRows && m_indexWrite->everyLoadedNoteHasRow && indexHoldsMessages(messages);
    for (const std::shared_ptr<Message>& note : nothingToEncode ? QList<std::shared_ptr<Message>>{} : messages) {
        MessagePersistenceSnapshotProvider::Snapshot snapshot;
        MessageIndexRowRef row;
        if (keepRows) {
            note->persistenceSlot()->read(snapshot, row);
            if (holdsRow(row))
                continue;
        }
        // The warm-up changes no note: one whose legacy status would still
        // be settled is left to the first save.
        if (legacyInferredTranscriptionState(*note))
            continue;
        if (!keepRows) {
            snapshot = std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note));
        } else {
            if (!snapshot)
                snapshot = provider.fill(*note);
            slots.emplace_back(note->persistenceSlot(), note->persistenceSnapshotGeneration());
        }
        rows.append(MessageIndexRowSource::of(std::move(snapshot)));
    }
    const double snapshotMs = m_indexWrite->nowMs() - start;
    IndexWriteState* state = m_indexWrite.get();
    MessagePersistenceRequest warmUp;
    warmUp.rows = std::move(rows);
    warmUp.slots = std::move(slots);
    m_indexWrite->coordinator().perform([state, warmUp = std::move(warmUp), snapshotMs]() mutable {
        const double encodeStart = state->nowMs();
        const auto encoded = MessageSnapshotEncoder::encodeIndex(warmUp.rows, !warmUp.slots.empty());
        if (const auto* index = std::get_if<MessageSnapshotEncoder::EncodedIndex>(&encoded)) {
            // From here on these notes hold rows too, and their snapshots go.
            state->handBackRows(warmUp, *index, false, 0);
            logLine(u"PersistenceBench", u"encoder-warmup rows=%1 snapshot_ms=%2 encode_ms=%3"_s.arg(warmUp.rows.size())
                                             .arg(snapshotMs, 0, 'f', 1)
                                             .arg(state->nowMs() - encodeStart, 0, 'f', 1));
        } else {
            logLine(u"PersistenceBench", u"encoder-warmup skipped reason=encode_failed");
        }
        warmUp = {};
    });
}

bool TranscriptStorage::snapshotCacheIsOn() const {
    return m_environment.persistenceOptimizationsEnabled && m_indexWrite->provider().isCacheOn();
}

void TranscriptStorage::recordIndexLoaded(const QString& indexFile, const QList<std::shared_ptr<Message>>* notes,
                                          std::optional<NoteGenerations> generations) {
    m_indexWrite->heldList.reset();
    // The notes loaded are not those the last request's rows were taken for.
    m_indexWrite->forgetRowBase();
    if (!notes)
        return;
    if (!generations || generations->size() != static_cast<std::size_t>(notes->size()))
        generations = IndexWriteState::noteGenerations(*notes);
    if (const std::optional<MessageFileFingerprint> fingerprint = messageFileFingerprint(indexFile))
        m_indexWrite->heldList =
            IndexWriteState::HeldList{QDir::cleanPath(indexFile), std::move(*generations), *fingerprint};
}

bool TranscriptStorage::indexHoldsMessages(const QList<std::shared_ptr<Message>>& messages) const {
    const std::optional<IndexWriteState::HeldList>& held = m_indexWrite->heldList;
    // Without the snapshot cache the generations are not what decides a
    // save, so they cannot decide its absence either.
    if (!held || !m_environment.persistenceOptimizationsEnabled || !m_indexWrite->provider().isCacheOn())
        return false;
    const std::optional<QString> base = baseDirectoryURL();
    if (!base || QDir::cleanPath(*base) + u'/' + QStringView(messagesFileName).toString() != held->fileURL)
        return false;
    if (static_cast<std::size_t>(messages.size()) != held->notes.size())
        return false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const auto& [note, generation] = held->notes[static_cast<std::size_t>(i)];
        const std::shared_ptr<Message>& current = messages[i];
        if (note.owner_before(current) || current.owner_before(note) ||
            current->persistenceSnapshotGeneration() != generation)
            return false;
    }
    return messageFileFingerprint(held->fileURL) == held->fingerprint;
}

void TranscriptStorage::waitForPendingSaves() {
    m_indexWrite->submitQueuedSave();
    if (m_indexWrite->hasCoordinator())
        m_indexWrite->coordinator().waitUntilIdle();
}

std::uint64_t TranscriptStorage::nonDurableFallbackWriteCount() const {
    return m_diagnostics->fields().nonDurableFallbackWrites;
}

bool TranscriptStorage::lastSaveFailedForLackOfSpace() const {
    return m_diagnostics->fields().lastSaveFailureOutOfSpace;
}
