/*
 * Loads the message index into notes, on the calling thread or through a background reader, and
 * decides whether later saves may write to its folder. Both routes take the same steps in the same
 * order: flags are reset and the old settings notes read, the path is probed, the file is read and
 * decoded, and the outcome is applied to the store. Reading and decoding can leave the store's
 * thread because they touch none of its state. A load leaves behind the loaded folder, the failure
 * and reload flags and the row buffers, which the save side then goes by.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/Message.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/IndexJournal.h"
#include "library/storage/load/MessageIndexLoad.h"
#include "library/storage/load/TranscriptStorageIndexLoadState.h"
#include "library/storage/location/LibraryAvailabilityDiagnosis.h"
#include "library/storage/location/LibraryLocationReport.h"
#include "library/storage/location/LibraryPaths.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using IndexLoad = MessageIndexDiagnostics::IndexLoad;

// The old settings list first, then the file's notes: a later note with the
// same id replaces an earlier one, so the file wins. Newest first.
QList<std::shared_ptr<Message>> mergeLegacyMessages(const QList<std::shared_ptr<Message>>& legacy,
                                                    const QList<std::shared_ptr<Message>>& file) {
    // Slots are positions in `merged`. Settings notes A, B and file notes A', C give A', B, C
    // before the sort.
    QList<std::shared_ptr<Message>> merged;
    QHash<QUuid, qsizetype> slotById;
    merged.reserve(legacy.size() + file.size());
    for (const QList<std::shared_ptr<Message>>* list : {&legacy, &file}) {
        for (const std::shared_ptr<Message>& note : *list) {
            const auto found = slotById.constFind(note->id());
            if (found != slotById.cend()) {
                // Replacing in place keeps the other slots valid. Two notes with one id inside the
                // same list collapse the same way.
                merged[*found] = note;
            } else {
                // The size before the append is the slot the note is about to take, so this has to
                // come first.
                slotById.insert(note->id(), merged.size());
                merged.append(note);
            }
        }
    }
    // Stable, so notes created at the same moment keep the order they were merged in.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
                         return a->createdAt() > b->createdAt();
                     });
    return merged;
}

} // namespace

// Runs before beginIndexFileLoad, which may raise the failure flag again; resetting it any later
// would hide that failure. Returns the settings notes still to be merged.
QList<std::shared_ptr<Message>> TranscriptStorage::startIndexLoad() {
    m_didFailToLoadMessageIndex.store(false);
    m_didQuarantineMessageRows.store(false);
    m_corruptMessageIndexPreserved.store(false);
    // Once the move is recorded the settings are no longer consulted; otherwise a note deleted
    // from the index since then would come back with each load.
    if (legacyDataMigrated())
        return {};
    return loadLegacyDefaultsMessages(m_environment.settings, m_environment.clock);
}

// The last step of both routes, also when there was no file to read. `notes` is then empty and the
// settings notes alone make up the list.
QList<std::shared_ptr<Message>> TranscriptStorage::completeIndexLoad(QList<std::shared_ptr<Message>> notes,
                                                                     const QList<std::shared_ptr<Message>>& legacy) {
    // In memory only: the next save writes the merged list.
    if (!legacy.isEmpty()) {
        notes = mergeLegacyMessages(legacy, notes);
        // The merged list no longer matches the file, so the record finishIndexFileLoad made of
        // the two is emptied.
        recordIndexLoaded({}, nullptr);
    }
    // Comes after the file was handled, because a salvage may just have written a quarantined-rows
    // file that has to be counted too.
    refreshQuarantinedMediaReferences();

    // A failed load leaves the reload flag as the earlier steps set it.
    if (!m_didFailToLoadMessageIndex.load())
        setRequiresIndexReloadAfterUnavailableLoad(false);
    return notes;
}

QList<std::shared_ptr<Message>> TranscriptStorage::loadMessages() {
    // A statement of its own: as an argument beside loadMessagesFromFile() it could be evaluated
    // second and clear that call's failure flag.
    const QList<std::shared_ptr<Message>> legacy = startIndexLoad();
    return completeIndexLoad(loadMessagesFromFile(), legacy);
}

// The same steps as loadMessages, with the file read and decoded on the reader's executor. Store
// members are used only before the co_await and after the check that follows it.
QCoro::Task<QList<std::shared_ptr<Message>>> TranscriptStorage::loadMessagesInBackground() {
    const QList<std::shared_ptr<Message>> legacy = startIndexLoad();
    std::optional<IndexReadPlan> plan = beginIndexFileLoad();
    if (!plan)
        co_return completeIndexLoad({}, legacy);

    // The store can be destroyed while the job runs, so the job captures no `this`. It reaches
    // `ops` and `clock` through plain pointers, which must stay valid until it returns.
    QPointer<TranscriptStorage> self(this);
    const QString indexFile = plan->indexFile;
    FileOps* ops = &m_environment.fileOps;
    const Clock* clock = &m_environment.clock;
    QThread* notesThread = thread();
    const bool fillSnapshotCaches = snapshotCacheIsOn();
    // The notes' generations are read here too: no other thread has the new
    // notes yet, and a pass over every note is felt on the GUI thread.
    auto job = [indexFile, ops, clock, notesThread, fillSnapshotCaches, saves = m_indexWrite->saveLock] {
        // `saves` is the job's own copy of the owning pointer, so the lock exists for as long as
        // the job needs it.
        std::pair<IndexFileContents, std::optional<NoteGenerations>> read{
            readIndexFile(indexFile, *ops, *clock, notesThread, fillSnapshotCaches, saves.get()), std::nullopt};
        // Only a file that decoded whole gets generations and a row base. After a salvage both
        // stay empty, since the notes are no longer all the rows of the file.
        if (read.first.rows && read.first.decodeFailure.isEmpty()) {
            read.second = IndexWriteState::noteGenerations(read.first.rows->notes);
            if (fillSnapshotCaches)
                read.first.rowBase = IndexWriteState::loadedRowBase(read.first.rows->notes, read.first.fileNumber);
        }
        return read;
    };
    auto [contents, generations] = co_await m_indexLoad->reader().run(std::move(job));
    // With the store gone the result is dropped, and no member may be touched from here on.
    if (!self)
        co_return {};
    co_return completeIndexLoad(finishIndexFileLoad(*plan, std::move(contents), std::move(generations)), legacy);
}

// The blocking route: no snapshot caches are filled and no generations are handed on.
QList<std::shared_ptr<Message>> TranscriptStorage::loadMessagesFromFile() {
    const std::optional<IndexReadPlan> plan = beginIndexFileLoad();
    if (!plan)
        return {};
    // The notes are made on the decoding threads too; they belong to this one.
    return finishIndexFileLoad(*plan, readIndexFile(plan->indexFile, m_environment.fileOps, m_environment.clock,
                                                    thread(), false, m_indexWrite->saveLock.get()));
}

// Saves go only to a folder whose index was read, found absent, or salvaged
// in this process; every other outcome keeps them out, so an index that
// exists but could not be read is never replaced by a list that lacks its
// notes.
std::optional<TranscriptStorage::IndexReadPlan> TranscriptStorage::beginIndexFileLoad() {
    FileOps& ops = m_environment.fileOps;
    // Emptied first, so that each early return below leaves no record of an earlier load.
    recordIndexLoaded({}, nullptr);
    m_diagnostics->setLibraryLocation(std::nullopt);
    setLibraryBlockedByDocumentsPermission(false);

    // Failing and finishing are kept apart because a load can end without notes and still be no
    // failure, as with an index that does not exist yet.
    const auto fail = [this] {
        m_didFailToLoadMessageIndex.store(true);
    };
    // The load is over with no notes.
    const auto finish = [this](std::optional<QString> loadedFolder) -> std::optional<IndexReadPlan> {
        // No folder here means that saves stay out.
        setLoadedIndexFolder(std::move(loadedFolder));
        return std::nullopt;
    };

    const std::optional<QString> base = baseDirectoryURL();
    if (!base) {
        // Having no library folder is a failure only when the folder is unreachable; otherwise the
        // load just ends empty.
        if (isLibraryFolderUnreachable(hasUsableLibraryFolder(), std::nullopt, ops)) {
            setRequiresIndexReloadAfterUnavailableLoad(true);
            fail();
        }
        const auto [detail, documentsDir] = libraryAvailabilityDiagnosis();
        logLine(u"TranscriptStorage: no library — "_s + detail + u" documentsDir="_s + documentsDir);
        m_diagnostics->setIndexLoad(IndexLoad::noLibrary(detail, documentsDir));
        logLibraryLocation();
        return finish(std::nullopt);
    }

    IndexReadPlan plan;
    plan.folder = standardisedPath(*base);
    plan.indexFile = plan.folder + u'/' + QStringView(messagesFileName).toString();
    const QString& indexFile = plan.indexFile;

    if (!pathExists(indexFile, ops)) {
        if (isLibraryFolderUnreachable(hasUsableLibraryFolder(), plan.folder, ops)) {
            setRequiresIndexReloadAfterUnavailableLoad(true);
            fail();
            // The load may still go on to read the file, but finishIndexFileLoad will then name no
            // loaded folder.
            plan.failedHere = true;
        }
        // A second look, for the reason: 0 means the file has turned up since the check above,
        // ENOENT that there is none, and anything else, such as EACCES, that it cannot be told
        // whether an index exists.
        const int error = LibraryAvailabilityDiagnosis::statErrno(indexFile, ops);
        if (error == 0) {
            logLine(u"TranscriptStorage: messages.json appeared during the load — reading it"_s);
        } else if (error == ENOENT) {
            m_diagnostics->setIndexLoad(IndexLoad::absent());
            // An absent index in a reachable folder counts as loaded, so the first save may create
            // it.
            return finish(plan.failedHere ? std::nullopt : std::optional<QString>(plan.folder));
        } else {
            // Empty when the error is not a refusal. The branch below then raises no flags, but
            // the load still ends without a folder.
            const std::optional<StorageFailure> refusal = permissionErrorForErrno(error);
            QString detail = u"errno=%1 path_kind=%2 location=%3"_s.arg(error)
                                 .arg(hasUsableLibraryFolder() ? u"custom"_s : u"default"_s)
                                 .arg(LibraryAvailabilityDiagnosis::classifyLocation(
                                     indexFile, m_environment.homePath, m_environment.documentsPath));
            if (refusal)
                detail += u" access=refused"_s;
            const QString documentsDir =
                LibraryAvailabilityDiagnosis::documentsAccessProbe(m_environment.documentsPath, ops);
            m_diagnostics->setIndexLoad(IndexLoad::absentUnreachable(detail, documentsDir));
            logLine(u"TranscriptStorage: messages.json not reachable — "_s + detail + u" documentsDir="_s +
                    documentsDir);
            logLibraryLocation();
            if (refusal) {
                setRequiresIndexReloadAfterUnavailableLoad(true);
                fail();
                showDocumentsAccessExplanationIfNeeded(*refusal, indexFile);
                // Set only for the default location inside the documents folder; a library folder
                // the user chose does not count as blocked this way.
                setLibraryBlockedByDocumentsPermission(!hasUsableLibraryFolder() &&
                                                       isPathBelow(indexFile, m_environment.documentsPath));
            }
            return finish(std::nullopt);
        }
    }
    // Reached when the file was there at once or appeared between the two checks.
    return plan;
}

// Applies what was read to the store, in one of four ways: read failure, whole decode, salvage, or
// undecodable. Touches store state, so it runs on the store's thread in both routes.
QList<std::shared_ptr<Message>> TranscriptStorage::finishIndexFileLoad(const IndexReadPlan& plan,
                                                                       IndexFileContents contents,
                                                                       std::optional<NoteGenerations> generations) {
    FileOps& ops = m_environment.fileOps;
    const Clock& clock = m_environment.clock;
    const QString& indexFile = plan.indexFile;
    const auto fail = [this] {
        m_didFailToLoadMessageIndex.store(true);
    };
    const auto finish = [&](bool keepsFolder, QList<std::shared_ptr<Message>> notes = {}) {
        // Both conditions must hold: with `failedHere` set, notes are returned to be shown, yet no
        // folder is recorded.
        setLoadedIndexFolder(keepsFolder && !plan.failedHere ? std::optional<QString>(plan.folder) : std::nullopt);
        return notes;
    };

    if (const std::optional<StorageFailure>& failure = contents.readFailure) {
        fail();
        // Other read errors mark the load as failed without asking for a reload.
        if (isLibraryFolderUnreachable(hasUsableLibraryFolder(), plan.folder, ops) || isPermissionDeniedError(*failure))
            setRequiresIndexReloadAfterUnavailableLoad(true);
        m_diagnostics->setIndexLoad(
            IndexLoad::failed(u"read:"_s + storageErrorSummary(*failure), indexFileStateLine(indexFile, ops)));
        logLibraryLocation();
        showDocumentsAccessExplanationIfNeeded(*failure, indexFile);
        logLine(u"TranscriptStorage: Failed to load messages: could not read messages.json ("_s +
                storageErrorSummary(*failure) + u')');
        return finish(false);
    }
    std::optional<SalvagedMessageRows>& rows = contents.rows;
    // The rows the load encoded can be copied by saves from now on; those of
    // an earlier load's notes cannot.
    m_indexWrite->rowBuffers.replaceWith(rows && !rows->notes.isEmpty() ? std::move(contents.rowBuffers)
                                                                        : QList<MessageIndexRowBuffers::Numbered>{});
    // With 500 notes, 500 cached rows give true and 499 give false; an empty list gives false as
    // well.
    m_indexWrite->everyLoadedNoteHasRow = rows && !rows->notes.isEmpty() && contents.cachedRows == rows->notes.size();
    // The path is copied into the task, which therefore does not depend on `plan` outliving it.
    if (contents.journalKept)
        m_indexWrite->coordinator().perform(
            [state = m_indexWrite.get(), indexFile] { state->journalLeftAt = indexFile; });

    // An empty failure text promises that `rows` is set, so it is used unchecked in this branch.
    if (contents.decodeFailure.isEmpty()) {
        m_environment.benchmark.recordLoadRead(contents.byteCount, rows->notes.size(), 0, contents.readMs,
                                               contents.decodeMs);
        m_diagnostics->setIndexLoad(IndexLoad::ok());
        if (!plan.failedHere)
            recordIndexLoaded(indexFile, &rows->notes, std::move(generations));
        // The notes' rows lie in the file as read: saves copy them from it.
        // It is held at once, before any save is built over the notes; the
        // queue then makes it the index it writes after.
        if (contents.fileNumber != 0 && m_environment.persistenceOptimizationsEnabled && !plan.failedHere) {
            holdLoadedIndexFile(indexFile, contents.fileNumber, contents.fileRead);
            m_indexWrite->adoptLoadedRowBase(std::move(contents.rowBase), indexFile, contents.fileNumber);
            m_indexWrite->coordinator().perform(
                [state = m_indexWrite.get(), indexFile, number = contents.fileNumber, read = contents.fileRead] {
                    state->adoptLoadedIndex(indexFile, number, read);
                });
        }
        return finish(true, std::move(rows->notes));
    }

    logLine(u"TranscriptStorage: Failed to load messages: "_s + contents.decodeFailure);
    // One decoded row is enough: of 100 rows with 3 bad ones, 97 notes are returned and 3 rows are
    // quarantined.
    if (m_environment.persistenceOptimizationsEnabled && rows && !rows->notes.isEmpty()) {
        const qsizetype quarantined = rows->quarantinedRows.size();
        m_didQuarantineMessageRows.store(true);
        m_diagnostics->setIndexLoad(IndexLoad::salvaged(quarantined));
        // Written before finish() opens the folder to saves, because the next save replaces the
        // index with a list that lacks these rows.
        writeQuarantinedRows(rows->quarantinedRows, indexFile, clock, ops);
        m_environment.benchmark.recordLoadRead(contents.byteCount, rows->notes.size(), quarantined, contents.readMs,
                                               contents.decodeMs);
        logLine(u"TranscriptStorage: Salvaged %1 message(s); quarantined %2 undecodable row(s)"_s
                    .arg(rows->notes.size())
                    .arg(quarantined));
        return finish(true, std::move(rows->notes));
    }

    // Without salvage, or with nothing salvaged, the rows stay only in the
    // index on disk; it is left exactly as it is.
    fail();
    m_diagnostics->setIndexLoad(undecodableIndexOutcome(contents.byteCount, contents.isArray, indexFile, ops));
    logLibraryLocation();
    // Naming no folder is what keeps saves away from the index.
    return finish(false);
}

// Returns the size of the merged list once it is saved, and nothing when there was nothing to move
// or the save was refused.
std::optional<qsizetype> TranscriptStorage::migrateLegacyDefaultsMessages(bool alreadyMigrated) {
    if (alreadyMigrated)
        return std::nullopt;
    const QList<std::shared_ptr<Message>> legacy =
        loadLegacyDefaultsMessages(m_environment.settings, m_environment.clock);
    if (legacy.isEmpty()) {
        setLegacyDataMigrated(true);
        return std::nullopt;
    }
    // With 3 old notes and 10 in the file, 2 of them shared, 11 are saved.
    const QList<std::shared_ptr<Message>> merged = mergeLegacyMessages(legacy, loadMessagesFromFile());
    // The save refuses when the index could not be loaded, so the old list
    // never replaces notes that are only on disk.
    if (!saveMessages(merged, false))
        return std::nullopt;
    // Only after a successful save; until then the old list stays in use and later loads merge it
    // again.
    setLegacyDataMigrated(true);
    return merged.size();
}

// Opens the index again by path and has it held under `number`, provided it is still the file the
// load read. On any mismatch nothing is held.
void TranscriptStorage::holdLoadedIndexFile(const QString& indexFile, quint64 number, const struct stat& read) {
    FileOps& ops = m_environment.fileOps;
    // O_NONBLOCK keeps the open from waiting should the path name a pipe; the regular-file check
    // below then turns it away.
    const int fd = ops.open(QFile::encodeName(indexFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    struct stat info {};
    // Only the file as it was read: its rows lie where the load found them.
    if (ops.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IndexJournal::sameUnchangedFile(info, read))
        m_indexWrite->rowFiles.hold(indexFile, number, fd, info);
    // Reached whether or not the file was held.
    ops.close(fd);
}
