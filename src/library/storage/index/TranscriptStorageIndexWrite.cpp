// The note index written whole on the persistence queue: encoded, compared with
// what the file holds, then written durably (fsynced) or, failing that, atomically.

#include "library/storage/TranscriptStorage.h"

#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/storage/StorageError.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/MessageIndexLoad.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QMetaObject>

#include <cerrno>
#include <future>
#include <malloc.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// --- The writer (persistence queue) ------------------------------------------------

MessagePersistenceWriteResult
TranscriptStorage::IndexWriteState::writeRows(const MessagePersistenceRequest& request) {
    const std::lock_guard lock(*saveLock);
    // Whether the base is still the store's: then no write since moved the
    // rows the request takes from it.
    const bool overStoresBase = request.base && request.base == rowBase();
    MessagePersistenceRequest whole = request.base ? withBaseRows(request, rowBaseToTakeApart(request)) : request;
    const MessagePersistenceWriteResult result = writeMessagesIndex(whole);
    if (result.staleRows) {
        // Built again, with the notes whose rows lay in the file afresh.
        {
            const std::lock_guard held(staleRowsLock);
            staleRowsRevisions.append(request.revision);
        }
        forgetRowBase();
        return result;
    }
    // Before the answer: a request built over an older base names rows of
    // the index before the one just written, which a journal cannot name,
    // so the save after a whole write would be whole again.
    publishRowBase(std::move(whole), overStoresBase && result.journaled);
    return result;
}

MessagePersistenceWriteResult
TranscriptStorage::IndexWriteState::writeMessagesIndex(const MessagePersistenceRequest& request) {
    PersistenceBenchmark& benchmark = storage.m_environment.benchmark;
    const bool optimized = storage.m_environment.persistenceOptimizationsEnabled;
    if (optimized) {
        if (std::optional<MessagePersistenceWriteResult> written = writeMessagesIndexIncrementally(request))
            return *written;
    }
    // A row that lies only in a file can only be copied from it.
    for (const MessageIndexRowSource& source : request.rows) {
        if (source.liesOnlyInFile())
            return rowsLostWithTheirFile(source.file);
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
    // The rows are the notes' encoding whatever becomes of the write; once
    // the file holds these bytes they lie in it, numbered so, and keep no
    // bytes of their own.
    const quint64 file = MessageIndexRowBuffers::newNumber();
    const bool keepsRows = !request.slots.empty() && request.slots.size() == index.rows.size();
    const auto commitAndHandBack = [&] {
        if (!keepsRows) {
            forgetCommittedIndex();
            return;
        }
        commitIndex(request.fileURL, file, bytes.size());
        handBackRows(request, index, true, committedIndex && committedIndex->number == file ? file : 0);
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
            // The file holds the index as it is, whatever a journal says.
            retireJournal(request.fileURL);
            commitAndHandBack();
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
            retireJournal(request.fileURL);
            commitAndHandBack();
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
        retireJournal(request.fileURL);
        storage.noteDefaultLibrarySave(request.baseDirectory);
        lastCommittedMessageFileURL = request.fileURL;
        lastCommittedMessageSize = bytes.size();
        lastCommittedMessageDigest = *digest;
        lastCommittedMessageFileFingerprint = storage.messageFileFingerprint(request.fileURL);
        commitAndHandBack();
        components.outcome = u"written"_s;
        components.bytes = bytes.size();
        result = {.succeeded = true, .byteCount = bytes.size()};
    } else {
        handBackRows(request, index, true, 0);
        forgetCommittedIndex();
        components.outcome = u"failed"_s;
    }
    benchmark.recordSaveComponents(components);
    return result;
}

MessagePersistenceWriteResult TranscriptStorage::IndexWriteState::rowsLostWithTheirFile(quint64 file) {
    rowFiles.release(file);
    logLine(u"MessagePersistence", u"event=rows-file-changed next=fresh-snapshots"_s);
    return {.succeeded = false, .byteCount = 0, .staleRows = true};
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
