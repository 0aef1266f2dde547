/*
 * Sets up the library store, tears it down and keeps the state its areas share. The environment
 * supplies the services and paths; the constructor then creates one state object per area, each
 * given a reference to the store. The status flags are atomic and announce a change both before
 * and after it, while the loaded index folder is guarded by a mutex.
 */
#include "library/storage/TranscriptStorage.h"

#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/TranscriptStorageIndexWriteState.h"
#include "library/storage/load/TranscriptStorageIndexLoadState.h"
#include "library/storage/location/TranscriptStorageLocationState.h"
#include "library/storage/media/TranscriptStorageMediaState.h"
#include "library/storage/migration/TranscriptStorageMigrationState.h"
#include "platform/testhost/TestHost.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

TranscriptStorageEnvironment TranscriptStorageEnvironment::forLinux(SettingsStore& settings, FileOps& fileOps,
                                                                    DialogService& dialogs,
                                                                    SecurityScopedBookmarks& bookmarks, Clock& clock,
                                                                    PersistenceBenchmark& benchmark) {
    const QString home = QDir::homePath();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The location can come back empty; a home of "/home/u" then gives "/home/u/Documents".
    if (documents.isEmpty())
        documents = home + u"/Documents"_s;
    // The flush callback starts out empty, so it has to be set before it can be called.
    return TranscriptStorageEnvironment{
        .settings = settings,
        .fileOps = fileOps,
        .dialogs = dialogs,
        .bookmarks = bookmarks,
        .clock = clock,
        .benchmark = benchmark,
        .homePath = home,
        .documentsPath = documents,
        .legacyContainerPath = home + u"/Library/Containers/com.corvalune.Quietledger"_s,
        .temporaryPath = QDir::tempPath(),
        .persistenceOptimizationsEnabled = true,
        .hostedByTestRunner = isHostedByTestRunner(),
        .flushPendingSaves = {},
    };
}

TranscriptStorage::TranscriptStorage(TranscriptStorageEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)),
      m_diagnostics(std::make_unique<MessageIndexDiagnostics>()) {
    // Created in the body, when the environment and the diagnostics already exist, because each
    // area receives the store itself.
    m_location = std::make_unique<LocationState>(*this);
    m_media = std::make_unique<MediaState>(*this);
    m_indexWrite = std::make_unique<IndexWriteState>(*this);
    m_indexLoad = std::make_unique<IndexLoadState>(*this);
    m_migration = std::make_unique<MigrationState>(*this);
}

// The persistence queue goes first: its running job may still read the
// location and the diagnostics.
TranscriptStorage::~TranscriptStorage() {
    // Explicit resets are needed because members would otherwise be destroyed in reverse order of
    // declaration, taking the migration and load states before the write state. The diagnostics
    // and the environment are not reset here and outlive all five areas.
    m_indexWrite.reset();
    m_migration.reset();
    m_indexLoad.reset();
    m_media.reset();
    m_location.reset();
}

QString TranscriptStorage::audioSubfolder(MessageSourceType source) {
    switch (source) {
    case MessageSourceType::fnQuick:
        return u"Quick"_s;
    case MessageSourceType::recorded:
        return u"Recorded"_s;
    case MessageSourceType::imported:
        return u"Imported"_s;
    case MessageSourceType::meeting:
        return u"Meetings"_s;
    }
    // A value outside the enum gives a null string.
    return {};
}

void TranscriptStorage::setRequiresIndexReloadAfterUnavailableLoad(bool value) {
    // Setting the same value again emits nothing. The check and the store are separate steps, so
    // two threads calling this at once could both announce one change.
    if (m_requiresIndexReload.load() == value)
        return;
    Q_EMIT requiresIndexReloadAfterUnavailableLoadAboutToChange();
    m_requiresIndexReload.store(value);
    Q_EMIT requiresIndexReloadAfterUnavailableLoadChanged();
}

void TranscriptStorage::setLibraryBlockedByDocumentsPermission(bool value) {
    if (m_blockedByDocumentsPermission.load() == value)
        return;
    // Directly connected slots still read the old value here and the new one in the second signal.
    Q_EMIT libraryBlockedByDocumentsPermissionAboutToChange();
    m_blockedByDocumentsPermission.store(value);
    Q_EMIT libraryBlockedByDocumentsPermissionChanged();
}

void TranscriptStorage::setLegacyNotesUnreadable(bool value) {
    if (m_legacyNotesUnreadable.load() == value)
        return;
    Q_EMIT legacyNotesUnreadableAboutToChange();
    m_legacyNotesUnreadable.store(value);
    Q_EMIT legacyNotesUnreadableChanged();
}

std::optional<QString> TranscriptStorage::loadedIndexFolder() const {
    // Returns a copy made under the lock, so the caller's string stays valid when another thread
    // replaces the folder.
    std::lock_guard lock(m_loadedFolderLock);
    return m_loadedIndexFolder;
}

void TranscriptStorage::setLoadedIndexFolder(std::optional<QString> folder) {
    std::lock_guard lock(m_loadedFolderLock);
    m_loadedIndexFolder = std::move(folder);
}
