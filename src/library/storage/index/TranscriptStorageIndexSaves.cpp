// The note index's saves as the store's callers ask for them (at once, off the
// GUI thread, queued), and what the store knows the index file holds.

#include "library/storage/TranscriptStorage.h"

#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/Message.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/IndexJournal.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCannotSaveLine = u"TranscriptStorage: Cannot save - base directory not available"_s;

} // namespace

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
    return saveMessagesBlocking(messages, freshSnapshots, false);
}

bool TranscriptStorage::saveWholeIndex(const QList<std::shared_ptr<Message>>& messages) {
    return saveMessagesBlocking(messages, true, true);
}

bool TranscriptStorage::saveMessagesBlocking(const QList<std::shared_ptr<Message>>& messages, bool freshSnapshots,
                                             bool wholeFile) {
    const double start = m_indexWrite->nowMs();
    for (int attempt = 0;; ++attempt) {
        std::optional<IndexWriteState::PreparedRequest> prepared =
            m_indexWrite->makePersistenceRequest(messages, freshSnapshots);
        if (!prepared) {
            logLine(kCannotSaveLine);
            return false;
        }
        prepared->request.wholeFile = wholeFile;
        const qint64 rows = prepared->rowCount;
        const quint64 revision = prepared->request.revision;
        const QString fileURL = prepared->request.fileURL;
        const bool saved = m_indexWrite->coordinator().submitAndWait(std::move(prepared->request));
        if (!saved && m_indexWrite->builtAgainAfterStaleRows(revision, attempt))
            continue;
        m_indexWrite->recordSaveOutcome(revision, fileURL, std::move(prepared->generations), saved);
        m_environment.benchmark.recordSave(u"sync"_s, true, saved, prepared->snapshotMs, rows,
                                           m_indexWrite->nowMs() - start, prepared->cachedRows);
        return saved;
    }
}

QCoro::Task<bool> TranscriptStorage::saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) {
    const double start = m_indexWrite->nowMs();
    PersistenceBenchmark& benchmark = m_environment.benchmark;
    const Clock& clock = m_environment.clock;
    QPointer<TranscriptStorage> self(this);
    for (int attempt = 0;; ++attempt) {
        std::optional<IndexWriteState::PreparedRequest> prepared =
            self->m_indexWrite->makePersistenceRequest(messages, false);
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
        const bool saved = co_await self->m_indexWrite->coordinator().submitAsync(std::move(prepared->request));
        // A store gone before the answer came back says nothing more: the clock
        // and benchmark it was given may have gone with it.
        if (!self)
            co_return saved;
        if (!saved && self->m_indexWrite->builtAgainAfterStaleRows(revision, attempt))
            continue;
        self->m_indexWrite->recordSaveOutcome(revision, fileURL, std::move(generations), saved);
        benchmark.recordSave(u"async"_s, false, saved, snapshotMs, rows, clock.monotonicSeconds() * 1000.0 - start,
                             cachedRows);
        co_return saved;
    }
}

bool TranscriptStorage::IndexWriteState::tookStaleRows(quint64 revision) {
    const std::lock_guard held(staleRowsLock);
    return staleRowsRevisions.removeOne(revision);
}

bool TranscriptStorage::IndexWriteState::builtAgainAfterStaleRows(quint64 revision, int attempt) {
    // Taken first: the last try's answer goes too.
    return tookStaleRows(revision) && attempt + 1 < kMostStaleRowsAttempts;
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
    const quint64 revision = queued.revision;
    // Kept here to be built again: the queue's completion holds no note,
    // which it could otherwise be the last to let go, off the notes' thread.
    submittedQueuedSave = std::move(queued);
    coordinator().submit(
        std::move(prepared->request),
        [state = this, revision, &benchmark = storage.m_environment.benchmark, &clock = storage.m_environment.clock,
         start, rows, snapshotMs = prepared->snapshotMs, cachedRows = prepared->cachedRows](bool saved) {
            benchmark.recordSave(u"enqueued"_s, false, saved, snapshotMs, rows,
                                 clock.monotonicSeconds() * 1000.0 - start, cachedRows);
            if (!saved && state->tookStaleRows(revision)) {
                state->staleQueuedSaveRevision.store(revision);
            } else if (!saved) {
                logLine(u"TranscriptStorage: enqueued messages.json save failed (later saves retry the full index)"_s);
            }
            // Context-bound, so the call is dropped when the store is gone first.
            QMetaObject::invokeMethod(
                &state->storage, [state, revision] { state->rebuildQueuedSaveAfterStaleRows(revision); },
                Qt::QueuedConnection);
        });
}

bool TranscriptStorage::IndexWriteState::rebuildQueuedSaveAfterStaleRows(quint64 revision) {
    if (!submittedQueuedSave || submittedQueuedSave->revision != revision)
        return false;
    QueuedSave stale = std::move(*submittedQueuedSave);
    submittedQueuedSave.reset();
    quint64 staleRevision = revision;
    if (!staleQueuedSaveRevision.compare_exchange_strong(staleRevision, 0))
        return false;
    if (nextRevision != revision || queuedSave || ++stale.rebuilt >= kMostStaleRowsAttempts) {
        logLine(u"TranscriptStorage: enqueued messages.json save failed (later saves retry the full index)"_s);
        return false;
    }
    stale.revision = ++nextRevision;
    heldList.reset();
    queuedSave = std::move(stale);
    submitQueuedSave();
    return true;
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
    // A journal beside it holds saves the file itself does not.
    struct stat journal {};
    if (m_environment.fileOps.lstat(QFile::encodeName(IndexJournal::pathFor(held->fileURL)).constData(), &journal) == 0)
        return false;
    return messageFileFingerprint(held->fileURL) == held->fingerprint;
}

void TranscriptStorage::waitForPendingSaves() {
    m_indexWrite->submitQueuedSave();
    if (!m_indexWrite->hasCoordinator())
        return;
    m_indexWrite->coordinator().waitUntilIdle();
    // A queued save built again is waited for too: what comes next (a
    // reload, a folder switch) must find its notes in the index.
    while (m_indexWrite->submittedQueuedSave &&
           m_indexWrite->rebuildQueuedSaveAfterStaleRows(m_indexWrite->submittedQueuedSave->revision))
        m_indexWrite->coordinator().waitUntilIdle();
}

void TranscriptStorage::writeIndexWhole() {
    waitForPendingSaves();
    const std::optional<QString> base = baseDirectoryURL();
    if (!base || !m_indexWrite->hasCoordinator())
        return;
    const QString fileURL = QDir::cleanPath(*base) + u'/' + QStringView(messagesFileName).toString();
    IndexWriteState* state = m_indexWrite.get();
    m_indexWrite->coordinator().perform([state, fileURL] {
        if (!state->writeJournalIntoIndex(fileURL))
            logLine(u"MessagePersistence", u"event=journal-written-into-index failed"_s);
    });
    m_indexWrite->coordinator().waitUntilIdle();
}

std::uint64_t TranscriptStorage::nonDurableFallbackWriteCount() const {
    return m_diagnostics->fields().nonDurableFallbackWrites;
}

bool TranscriptStorage::lastSaveFailedForLackOfSpace() const {
    return m_diagnostics->fields().lastSaveFailureOutOfSpace;
}
