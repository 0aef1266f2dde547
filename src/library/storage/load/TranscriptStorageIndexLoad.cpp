#include "library/storage/TranscriptStorage.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/Message.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/load/MessageIndexLoad.h"
#include "library/storage/load/TranscriptStorageIndexLoadState.h"
#include "library/storage/location/LibraryAvailabilityDiagnosis.h"
#include "library/storage/location/LibraryLocationReport.h"
#include "library/storage/location/LibraryPaths.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

using IndexLoad = MessageIndexDiagnostics::IndexLoad;

double millisecondsSince(const Clock& clock, double startedAt) {
    return (clock.nowSeconds() - startedAt) * 1000.0;
}

// The old settings list first, then the file's notes: a later note with the
// same id replaces an earlier one, so the file wins. Newest first.
QList<std::shared_ptr<Message>> mergeLegacyMessages(const QList<std::shared_ptr<Message>>& legacy,
                                                    const QList<std::shared_ptr<Message>>& file) {
    QList<std::shared_ptr<Message>> merged;
    QHash<QUuid, qsizetype> slotById;
    merged.reserve(legacy.size() + file.size());
    for (const QList<std::shared_ptr<Message>>* list : {&legacy, &file}) {
        for (const std::shared_ptr<Message>& note : *list) {
            const auto found = slotById.constFind(note->id());
            if (found != slotById.cend()) {
                merged[*found] = note;
            } else {
                slotById.insert(note->id(), merged.size());
                merged.append(note);
            }
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
                         return a->createdAt() > b->createdAt();
                     });
    return merged;
}

} // namespace

QList<std::shared_ptr<Message>> TranscriptStorage::loadMessages() {
    m_didFailToLoadMessageIndex.store(false);
    m_didQuarantineMessageRows.store(false);
    m_corruptMessageIndexPreserved.store(false);

    QList<std::shared_ptr<Message>> notes;
    if (legacyDataMigrated()) {
        notes = loadMessagesFromFile();
    } else {
        const QList<std::shared_ptr<Message>> legacy =
            loadLegacyDefaultsMessages(m_environment.settings, m_environment.clock);
        notes = loadMessagesFromFile();
        // In memory only: the next save writes the merged list.
        if (!legacy.isEmpty()) {
            notes = mergeLegacyMessages(legacy, notes);
            recordIndexLoaded({}, nullptr);
        }
    }
    refreshQuarantinedMediaReferences();

    if (!m_didFailToLoadMessageIndex.load())
        setRequiresIndexReloadAfterUnavailableLoad(false);
    return notes;
}

QCoro::Task<QList<std::shared_ptr<Message>>> TranscriptStorage::loadMessagesInBackground() {
    co_return loadMessages();
}

QList<std::shared_ptr<Message>> TranscriptStorage::loadMessagesFromFile() {
    FileOps& ops = m_environment.fileOps;
    const Clock& clock = m_environment.clock;
    recordIndexLoaded({}, nullptr);
    m_diagnostics->setLibraryLocation(std::nullopt);
    setLibraryBlockedByDocumentsPermission(false);

    // Saves go only to a folder whose index was read, found absent, or
    // salvaged in this process; every other outcome keeps them out, so an
    // index that exists but could not be read is never replaced by a list
    // that lacks its notes.
    const auto fail = [this] {
        m_didFailToLoadMessageIndex.store(true);
    };
    const auto finish = [this](std::optional<QString> loadedFolder, QList<std::shared_ptr<Message>> notes = {}) {
        setLoadedIndexFolder(std::move(loadedFolder));
        return notes;
    };

    const std::optional<QString> base = baseDirectoryURL();
    if (!base) {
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

    const QString folder = standardisedPath(*base);
    const QString indexFile = folder + u'/' + QStringView(messagesFileName).toString();
    bool failedHere = false;
    const auto failThisLoad = [&] {
        fail();
        failedHere = true;
    };
    const auto readFolder = [&]() -> std::optional<QString> {
        return failedHere ? std::nullopt : std::optional<QString>(folder);
    };

    if (!pathExists(indexFile, ops)) {
        if (isLibraryFolderUnreachable(hasUsableLibraryFolder(), folder, ops)) {
            setRequiresIndexReloadAfterUnavailableLoad(true);
            failThisLoad();
        }
        const int error = LibraryAvailabilityDiagnosis::statErrno(indexFile, ops);
        if (error == 0) {
            logLine(u"TranscriptStorage: messages.json appeared during the load — reading it"_s);
        } else if (error == ENOENT) {
            m_diagnostics->setIndexLoad(IndexLoad::absent());
            return finish(readFolder());
        } else {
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
                setLibraryBlockedByDocumentsPermission(!hasUsableLibraryFolder() &&
                                                       isPathBelow(indexFile, m_environment.documentsPath));
            }
            return finish(std::nullopt);
        }
    }

    const double readStartedAt = clock.nowSeconds();
    std::variant<QByteArray, StorageFailure> read = readWholeFile(indexFile, ops);
    const double readMs = millisecondsSince(clock, readStartedAt);
    if (const StorageFailure* failure = std::get_if<StorageFailure>(&read)) {
        fail();
        if (isLibraryFolderUnreachable(hasUsableLibraryFolder(), folder, ops) || isPermissionDeniedError(*failure))
            setRequiresIndexReloadAfterUnavailableLoad(true);
        m_diagnostics->setIndexLoad(
            IndexLoad::failed(u"read:"_s + storageErrorSummary(*failure), indexFileStateLine(indexFile, ops)));
        logLibraryLocation();
        showDocumentsAccessExplanationIfNeeded(*failure, indexFile);
        logLine(u"TranscriptStorage: Failed to load messages: could not read messages.json ("_s +
                storageErrorSummary(*failure) + u')');
        return finish(std::nullopt);
    }
    const QByteArray data = std::get<QByteArray>(std::move(read));
    const qint64 byteCount = data.size();

    // One pass decodes every row on its own: when all decode this is the
    // whole index, otherwise it is already the salvage. A file the parser
    // refuses (one invalid UTF-8 byte, one number out of range, a cut-off
    // end) is taken apart into its rows, so one bad row cannot hide the rest.
    const double decodeStartedAt = clock.nowSeconds();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    const bool parsed = parseError.error == QJsonParseError::NoError;
    const bool isArray = parsed && document.isArray();
    std::optional<SalvagedMessageRows> rows;
    QString decodeFailure;
    if (!parsed) {
        decodeFailure = u"not valid JSON at offset %1 (%2)"_s.arg(parseError.offset).arg(parseError.errorString());
        if (const std::optional<QList<RowByteRange>> ranges = splitTopLevelRows(data))
            rows = salvageRowRanges(data, *ranges, clock);
    } else if (!isArray) {
        decodeFailure = u"the top level is not an array"_s;
    } else {
        rows = salvageParsedRows(document.array(), clock);
        decodeFailure = rows->firstFailure;
    }

    if (decodeFailure.isEmpty()) {
        m_environment.benchmark.recordLoadRead(byteCount, rows->notes.size(), 0, readMs,
                                               millisecondsSince(clock, decodeStartedAt));
        m_diagnostics->setIndexLoad(IndexLoad::ok());
        if (!failedHere)
            recordIndexLoaded(indexFile, &rows->notes);
        return finish(readFolder(), std::move(rows->notes));
    }

    logLine(u"TranscriptStorage: Failed to load messages: "_s + decodeFailure);
    if (m_environment.persistenceOptimizationsEnabled && rows && !rows->notes.isEmpty()) {
        const qsizetype quarantined = rows->quarantinedRows.size();
        m_didQuarantineMessageRows.store(true);
        m_diagnostics->setIndexLoad(IndexLoad::salvaged(quarantined));
        writeQuarantinedRows(rows->quarantinedRows, indexFile, clock, ops);
        m_environment.benchmark.recordLoadRead(byteCount, rows->notes.size(), quarantined, readMs,
                                               millisecondsSince(clock, decodeStartedAt));
        logLine(u"TranscriptStorage: Salvaged %1 message(s); quarantined %2 undecodable row(s)"_s
                    .arg(rows->notes.size())
                    .arg(quarantined));
        return finish(readFolder(), std::move(rows->notes));
    }

    // Without salvage, or with nothing salvaged, the rows stay only in the
    // index on disk; it is left exactly as it is.
    fail();
    m_diagnostics->setIndexLoad(undecodableIndexOutcome(byteCount, isArray, indexFile, ops));
    logLibraryLocation();
    return finish(std::nullopt);
}

std::optional<qsizetype> TranscriptStorage::migrateLegacyDefaultsMessages(bool alreadyMigrated) {
    if (alreadyMigrated)
        return std::nullopt;
    const QList<std::shared_ptr<Message>> legacy =
        loadLegacyDefaultsMessages(m_environment.settings, m_environment.clock);
    if (legacy.isEmpty()) {
        setLegacyDataMigrated(true);
        return std::nullopt;
    }
    const QList<std::shared_ptr<Message>> merged = mergeLegacyMessages(legacy, loadMessagesFromFile());
    // The save refuses when the index could not be loaded, so the old list
    // never replaces notes that are only on disk.
    if (!saveMessages(merged, false))
        return std::nullopt;
    setLegacyDataMigrated(true);
    return merged.size();
}
