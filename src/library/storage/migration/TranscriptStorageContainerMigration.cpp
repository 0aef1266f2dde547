/*
 * Merges the notes of an earlier edition's container into the library index and copies their
 * media. The store's member supplies folders, settings and callbacks; the core then decodes both
 * indexes, selects the notes not yet known, copies their media, writes the merged index and only
 * then records ids and fingerprint. A run that stops before that point leaves no record and starts
 * over next time. The outcome also feeds the diagnostics text and the flag for unreadable notes,
 * which is set on the store's own thread.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/StoredJson.h"
#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageRow.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/IndexJournal.h"
#include "library/storage/load/MessageIndexLoad.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/location/TranscriptStorageLocationState.h"
#include "library/storage/migration/ContainerMigrationBookkeeping.h"
#include "library/storage/migration/ContainerMigrationContext.h"
#include "library/storage/migration/ContainerMigrationError.h"
#include "library/storage/migration/LegacyMediaCopy.h"
#include "library/storage/migration/LegacyMigrationSettings.h"
#include "library/storage/migration/TranscriptStorageMigrationState.h"
#include "platform/settings/SettingsStore.h"
#include "core/PathParts.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

using Outcome = ContainerMigrationOutcome;
using Notes = QList<std::shared_ptr<Message>>;

// Every row must decode: one bad row fails the whole index.
std::variant<Notes, StorageFailure> decodeIndex(const QByteArray& data, const Clock& clock) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return StorageFailure::json(u"invalid_json"_s);
    if (!document.isArray())
        return StorageFailure::json(u"not_an_array"_s);
    Notes notes;
    // An empty array is a success with no notes. A row that throws is turned into a returned
    // failure, so callers have one kind of error to handle.
    try {
        for (const QJsonValue& row : document.array()) {
            if (!row.isObject())
                return StorageFailure::json(u"row_not_an_object"_s);
            notes.append(messageFromRow(row.toObject(), clock));
        }
    } catch (const Error& error) {
        return StorageFailure::json(u"row_undecodable"_s, error.logDetail());
    }
    return notes;
}

// Marks the container index as handled in its present state. When no fingerprint can be taken, the
// settings keep their former value.
void storeFingerprint(const QString& containerIndex, SettingsStore& settings, FileOps& ops) {
    if (const std::optional<QString> fingerprint = containerIndexFingerprint(containerIndex, ops))
        LegacyMigrationSettings::containerMigrationHandledFingerprint.write(settings, *fingerprint);
}

} // namespace

// --- State -------------------------------------------------------------------------

LegacyMediaLocations TranscriptStorage::MigrationState::mediaLocations() const {
    const TranscriptStorageEnvironment& environment = storage.m_environment;
    return {environment.homePath, environment.legacyContainerPath + u"/Data"_s};
}

bool TranscriptStorage::MigrationState::containerLibraryReadRefusedInFallback() const {
    const LocationState& location = *storage.m_location;
    std::lock_guard lock(location.decisionLock);
    return location.legacyFallbackActive && location.legacyContainerReadRefused;
}

// --- The migration core --------------------------------------------------------------

std::optional<QString> TranscriptStorage::migrateMessageMedia(const Message& note, const QString& audioRoot,
                                                             const AudioSubfolderTable& audioSubfolders,
                                                             FileOps& fileOps, const LegacyMediaLocations& locations) {
    // No audio reference is a normal result and returns none; a copy that fails is thrown instead,
    // so the caller can tell the two apart.
    const std::optional<QUrl> audio = audioFileURL(note, locations);
    if (!audio)
        return std::nullopt;
    const QString audioPath = audio->path(QUrl::FullyDecoded);
    std::optional<QString> thumbnail;
    // The stored name is joined to the audio's folder, so it has to be a bare file name. Otherwise
    // the audio is copied without a thumbnail.
    if (const std::optional<QString>& name = note.videoThumbnailFilename(); name && PathParts::isBareFileName(*name))
        thumbnail = QFileInfo(audioPath).absolutePath() + u'/' + *name;
    if (audioPath.isEmpty())
        throw ContainerMigrationError::missingAudio();
    return copyLegacyNoteMedia(audioPath, thumbnail, note.sourceType(), audioRoot, audioSubfolders, fileOps,
                               locations.homePath);
}

QString TranscriptStorage::copyMeetingSessionFolder(const QString& audioURL, const QString& audioRoot,
                                                    const QString& meetingsSubfolder, FileOps& fileOps,
                                                    const QString& homePath) {
    return copyLegacyMeetingSessionFolder(audioURL, audioRoot, meetingsSubfolder, fileOps, homePath);
}

// The two folders must differ, which the caller has checked. Failures come back as outcomes; only
// a failed media copy is handled note by note and does not end the run.
ContainerMigrationOutcome TranscriptStorage::migrateContainerLibrary(const QString& containerLibrary,
                                                                     const QString& libraryFolder,
                                                                     const QString& indexFileName,
                                                                     const AudioSubfolderTable& audioSubfolders,
                                                                     SettingsStore& settings,
                                                                     const ContainerMigrationContext& context) {
    FileOps& ops = context.fileOps;
    const QString containerIndex = containerLibrary + u'/' + indexFileName;
    const QString libraryIndex = libraryFolder + u'/' + indexFileName;

    // Once the fingerprint is stored, later runs end here while the container index stays as it
    // was. After a change it is read again, and the recorded ids keep notes already taken from
    // being merged twice.
    if (!pathExists(containerIndex, ops) || isContainerMigrationHandled(containerIndex, settings, ops))
        return Outcome::of(Outcome::Kind::notNeeded);

    std::variant<QByteArray, StorageFailure> read = readWholeFile(containerIndex, ops);
    if (const StorageFailure* failure = std::get_if<StorageFailure>(&read)) {
        logLine(u"TranscriptStorage: ⚠️ Container messages not readable ("_s + storageErrorSummary(*failure)
                + u"); nothing changed, retried next launch"_s);
        // A refusal is kept apart from other failures because readRefused is the outcome that
        // raises the flag in updateLegacyNotesUnreadable.
        return Outcome::of(isPermissionDeniedError(*failure) ? Outcome::Kind::readRefused
                                                             : Outcome::Kind::readFailed);
    }
    std::variant<Notes, StorageFailure> decoded = decodeIndex(std::get<QByteArray>(read), context.clock);
    // No fingerprint is stored for an undecodable index, so it is tried again.
    if (std::holds_alternative<StorageFailure>(decoded))
        return Outcome::of(Outcome::Kind::readFailed);
    const Notes containerNotes = std::get<Notes>(std::move(decoded));
    if (containerNotes.isEmpty()) {
        storeFingerprint(containerIndex, settings, ops);
        return Outcome::of(Outcome::Kind::done);
    }

    // Saves already asked for reach the library index before it is read, so
    // the merged index holds them.
    if (context.settlePendingSaves)
        context.settlePendingSaves();

    struct stat info {};
    const bool libraryIndexExists = ops.stat(QFile::encodeName(libraryIndex).constData(), &info) == 0;
    // errno is taken straight after the stat call, before anything else can overwrite it.
    const int statError = libraryIndexExists ? 0 : errno;
    if (permissionErrorForErrno(statError)) {
        logLine(u"TranscriptStorage: ❌ Target messages not reachable (permission), aborting migration"_s);
        return Outcome::of(Outcome::Kind::targetUnreadable);
    }
    // Only a missing index may be written afresh: an index that cannot be
    // looked at for another reason (EIO) may still hold the library's notes.
    if (!libraryIndexExists && statError != ENOENT) {
        logLine(u"TranscriptStorage: ❌ Cannot read target messages, aborting migration: "_s +
                storageErrorSummary(StorageFailure::posix(statError)));
        return Outcome::of(Outcome::Kind::targetUnreadable);
    }
    Notes libraryNotes;
    if (libraryIndexExists) {
        // This `read` receives the stat record of the library index and hides the container bytes
        // of the same name.
        struct stat read {};
        std::variant<QByteArray, StorageFailure> target = readWholeFile(libraryIndex, ops, read);
        // The saves made since the index was last written whole lie in its
        // journal: they are written into it first, as a load does.
        if (QByteArray* bytes = std::get_if<QByteArray>(&target)) {
            std::optional<IndexJournal::Applied> journaled;
            // The job fills locals by reference, so runSerialised must not return before the job
            // has finished. Running it there also keeps the journal's write to the index from
            // overlapping a queued save.
            const auto apply = [&] {
                journaled = IndexJournal::applyAtLoad(libraryIndex, *bytes, read, ops, context.clock);
            };
            if (context.runSerialised)
                context.runSerialised(apply);
            else
                apply();
            // A journal failure replaces the bytes and aborts below. A result replaces them with
            // the index that includes the journal, and no result leaves them as read.
            if (journaled && journaled->failure)
                target = std::move(*journaled->failure);
            else if (journaled)
                *bytes = std::move(journaled->index);
        }
        std::variant<Notes, StorageFailure> targetNotes =
            std::holds_alternative<StorageFailure>(target)
                ? std::variant<Notes, StorageFailure>(std::get<StorageFailure>(target))
                : decodeIndex(std::get<QByteArray>(target), context.clock);
        // Going on with an empty list here would overwrite the library index with the container's
        // notes alone.
        if (const StorageFailure* failure = std::get_if<StorageFailure>(&targetNotes)) {
            logLine(u"TranscriptStorage: ❌ Cannot read target messages, aborting migration: "_s
                    + storageErrorSummary(*failure));
            return Outcome::of(Outcome::Kind::targetUnreadable);
        }
        libraryNotes = std::get<Notes>(std::move(targetNotes));
    }

    QSet<QString> known;
    for (const std::shared_ptr<Message>& note : std::as_const(libraryNotes))
        known.insert(StoredJson::uuidText(note->id()));
    // Recorded ids count as known even when the library no longer holds the note, so one deleted
    // after its merge does not come back. They are upper-cased because the set compares plain
    // text.
    for (const QString& id : LegacyMigrationSettings::containerMigratedMessageIDs(settings))
        known.insert(id.toUpper());
    // With A in the library, B recorded earlier and A, B, C, C in the container, only one C is
    // selected.
    Notes selected;
    for (const std::shared_ptr<Message>& note : containerNotes) {
        const QString id = StoredJson::uuidText(note->id());
        if (known.contains(id))
            continue;
        // A container index that lists a note twice merges it once.
        known.insert(id);
        selected.append(note);
    }
    // Nothing new is a finished run too; storing the fingerprint saves decoding both indexes next
    // time.
    if (selected.isEmpty()) {
        storeFingerprint(containerIndex, settings, ops);
        return Outcome::of(Outcome::Kind::done);
    }

    logLine(u"TranscriptStorage: 🔄 迁移 %1 条消息 + 音频从 sandbox container..."_s.arg(selected.size()));
    const QString audioRoot = libraryFolder + u'/' + QStringView(audioFolder).toString();
    const LegacyMediaLocations locations{context.homePath, context.legacyContainerPath + u"/Data"_s};
    qsizetype copied = 0;
    qsizetype failed = 0;
    // Media is copied before the index is written, so the written index refers to copies that
    // already exist. A note without audio raises neither counter, so the two may add up to less
    // than the number selected.
    for (const std::shared_ptr<Message>& note : std::as_const(selected)) {
        try {
            if (const std::optional<QString> copy =
                    migrateMessageMedia(*note, audioRoot, audioSubfolders, ops, locations)) {
                // Changes the decoded note in memory; the container's own index is not written.
                setAudioFileURL(*note, QUrl::fromLocalFile(*copy), false, context.clock);
                ++copied;
            }
        } catch (const ContainerMigrationError& error) {
            // The note stays in `selected` and is merged all the same. The count only decides
            // between done and partial at the end.
            ++failed;
            logLine(u"TranscriptStorage: ⚠️ Note %1 migrated without copying its audio (%2); original reference kept"_s
                        .arg(StoredJson::uuidText(note->id()), storageErrorSummary(error.failure())));
        }
    }

    // Library notes come first and the sort is stable, so they stay ahead of container notes with
    // the same time: library 10, 30 and container 20, 30 give 10, 20, library 30, container 30.
    Notes merged = libraryNotes + selected;
    std::stable_sort(merged.begin(), merged.end(),
                     [](const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
                         return a->createdAt() < b->createdAt();
                     });
    // Taken after the copying, so that the snapshots carry the new audio references.
    QList<MessageSnapshotEncoder::Snapshot> snapshots;
    snapshots.reserve(merged.size());
    for (const std::shared_ptr<Message>& note : std::as_const(merged))
        snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note)));

    // Encoding, creating the folder and writing each run only if the step before succeeded, so
    // this holds the first failure. An encoding failure therefore never reaches the existing
    // index.
    std::optional<StorageFailure> writeFailure;
    MessageSnapshotEncoder::Encoded encoded = MessageSnapshotEncoder::encodeAll(snapshots);
    if (const StorageFailure* failure = std::get_if<StorageFailure>(&encoded)) {
        writeFailure = *failure;
    } else if (const int error = createFolderWithParents(libraryFolder, ops)) {
        writeFailure = StorageFailure::posix(error);
    } else {
        // Bytes in, failure out: the job touches no note.
        const auto write = [&writeFailure, &ops, &libraryIndex, bytes = std::get<QByteArray>(encoded)] {
            // The exception is caught inside the job and handed out through `writeFailure`, so it
            // does not have to cross the queue. The variable is captured by reference and read
            // once the job is over.
            try {
                writeFileDurably(libraryIndex, bytes, ops);
            } catch (const DurableWriteError& error) {
                writeFailure = StorageFailure::fromDurableWriteError(error);
            }
        };
        if (context.runSerialised)
            context.runSerialised(write);
        else
            write();
    }
    // Neither ids nor fingerprint are recorded, so the next run selects the same notes. Media
    // already copied is found at its destination and counts as the copy.
    if (writeFailure) {
        logLine(u"TranscriptStorage: ❌ Failed to write migrated messages, retried next launch: "_s
                + storageErrorSummary(*writeFailure));
        return Outcome::of(Outcome::Kind::writeFailed);
    }
    if (context.indexWritten)
        context.indexWritten();

    QStringList ids;
    ids.reserve(selected.size());
    for (const std::shared_ptr<Message>& note : std::as_const(selected))
        ids.append(StoredJson::uuidText(note->id()));
    // Ids go before the fingerprint: a stop between the two only means that the container is read
    // again and its notes are found known. In the other order the index would count as handled
    // with the ids missing.
    recordContainerMigratedMessageIDs(ids, settings);
    storeFingerprint(containerIndex, settings, ops);
    logLine(u"TranscriptStorage: ✅ 迁移完成: %1 消息 + %2 音频文件 (%3 kept their original audio reference)"_s
                .arg(selected.size())
                .arg(copied)
                .arg(failed));
    // A partial run has stored its fingerprint as well, so this method does not try the failed
    // copies again while the container index is unchanged.
    return failed == 0 ? Outcome::of(Outcome::Kind::done) : Outcome::partial(failed);
}

// --- The store's members ---------------------------------------------------------------

ContainerMigrationOutcome TranscriptStorage::migrateFromLegacyContainerIfNeeded() {
    // Stays the result when there is no container, no library folder or both are the same; it is
    // reported below like the others.
    Outcome outcome = Outcome::of(Outcome::Kind::notNeeded);
    const std::optional<QString> container = legacyContainerLibraryURL();
    const std::optional<QString> library = container ? baseDirectoryURL() : std::nullopt;
    // Compared in standardised form, so that two spellings of one folder do not lead to merging a
    // library into itself.
    if (container && library && standardisedPath(*container) != standardisedPath(*library)) {
        const QString folder = standardisedPath(*library);
        const ContainerMigrationContext context{
            .fileOps = m_environment.fileOps,
            .clock = m_environment.clock,
            .homePath = m_environment.homePath,
            .legacyContainerPath = m_environment.legacyContainerPath,
            .settlePendingSaves =
                [this] {
                    // The flush comes first so that the wait also covers the saves it asks for.
                    if (m_environment.flushPendingSaves)
                        m_environment.flushPendingSaves();
                    waitForPendingSaves();
                },
            .runSerialised =
                [this](const std::function<void()>& job) {
                    MessagePersistenceCoordinator& queue = m_indexWrite->coordinator();
                    // A job that is already on the queue must run directly: waiting there for the
                    // queue to become idle would wait for itself.
                    if (queue.isOnQueue()) {
                        job();
                        return;
                    }
                    queue.perform(job);
                    // Waiting here is what allows the jobs to use the migration's locals by
                    // reference.
                    queue.waitUntilIdle();
                },
            // The list in memory lacks the merged notes: until the index is
            // loaded again, a save of it would drop them.
            .indexWritten =
                [this, folder] {
                    // A list loaded from another folder is not affected by this write and stays
                    // marked as loaded.
                    const std::optional<QString> loaded = loadedIndexFolder();
                    if (loaded && standardisedPath(*loaded) == folder)
                        setLoadedIndexFolder(std::nullopt);
                },
        };
        outcome = migrateContainerLibrary(standardisedPath(*container), folder,
                                          QStringView(messagesFileName).toString(), libraryAudioSubfolders(),
                                          m_environment.settings, context);
    }
    const QString text = containerMigrationOutcomeText(outcome);
    logLine(u"TranscriptStorage: "_s + text);
    m_diagnostics->setContainerMigration(text);
    updateLegacyNotesUnreadable(outcome);
    return outcome;
}

// Repeats the entry checks of the migration but does not read the index. True means that an
// unhandled index exists, not that its notes are readable or new.
bool TranscriptStorage::legacyContainerMigrationPending() const {
    const std::optional<QString> container = legacyContainerLibraryURL();
    if (!container)
        return false;
    const std::optional<QString> library = baseDirectoryURL();
    if (!library || standardisedPath(*container) == standardisedPath(*library))
        return false;
    const QString index = standardisedPath(*container) + u'/' + QStringView(messagesFileName).toString();
    return pathExists(index, m_environment.fileOps)
           && !isContainerMigrationHandled(index, m_environment.settings, m_environment.fileOps);
}

// Sets the text and the flag from the fallback verdict alone, without running a migration.
void TranscriptStorage::refreshLegacyContainerDiagnostics() {
    const Outcome outcome = Outcome::of(m_migration->containerLibraryReadRefusedInFallback()
                                            ? Outcome::Kind::readRefused
                                            : Outcome::Kind::notNeeded);
    m_diagnostics->setContainerMigration(containerMigrationOutcomeText(outcome));
    updateLegacyNotesUnreadable(outcome);
}

void TranscriptStorage::updateLegacyNotesUnreadable(const ContainerMigrationOutcome& outcome) {
    // A refused read during fallback keeps the flag raised even when the outcome itself is
    // notNeeded.
    const bool unreadable =
        outcome.kind == Outcome::Kind::readRefused || m_migration->containerLibraryReadRefusedInFallback();
    if (QThread::currentThread() == thread()) {
        setLegacyNotesUnreadable(unreadable);
        return;
    }
    // The value is worked out beforehand and copied into the call. With the store as context
    // object, Qt drops the queued call if the store is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, unreadable] { setLegacyNotesUnreadable(unreadable); }, Qt::QueuedConnection);
}
