/*
 * Connects the storage settings section to the live library by forwarding its questions and
 * commands to the storage, the library lifecycle and the application state. It caches nothing:
 * each answer is fetched when asked for. Changes in those sources are folded into a single
 * changed() signal that carries no detail, so a listener has to read again whatever it shows. The
 * two cleanup commands also depend on the library's operations object, which may be absent.
 */
#include "ui/settings/LibraryStorageSettingsActions.h"

#include "library/storage/TranscriptStorage.h"
#include "meeting/MeetingControl.h"
#include "state/VirevidState.h"
#include "state/library/LibraryOperations.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/library/housekeeping/LibraryHousekeeping.h"
#include "state/library/imports/ImportLeftovers.h"

LibraryStorageSettingsActions::LibraryStorageSettingsActions(TranscriptStorage& storage,
                                                             StateLibraryLifecycle& library, VirevidState& state,
                                                             const MeetingLifecycleObserver& observeMeetingLifecycle,
                                                             QObject* parent)
    : StorageSettingsActions(parent), m_storage(storage), m_library(library), m_state(state) {
    // One handler serves all sources. Each connection names this object as its context, so Qt
    // drops it when the object is destroyed.
    const auto announce = [this] { Q_EMIT changed(); };
    connect(&storage, &TranscriptStorage::settingsChanged, this, announce);
    connect(&storage, &TranscriptStorage::requiresIndexReloadAfterUnavailableLoadChanged, this, announce);
    connect(&storage, &TranscriptStorage::libraryBlockedByDocumentsPermissionChanged, this, announce);
    connect(&storage, &TranscriptStorage::legacyNotesUnreadableChanged, this, announce);
    // The folder is computed on every read, and a reload that found it again
    // publishes the note list: the section reads it anew then.
    connect(&state, &VirevidState::messagesChanged, this, announce);
    // The observer is optional. When it is empty, a meeting's start or end isn't announced from
    // here, though isMeetingActive still answers with the current state.
    if (observeMeetingLifecycle)
        observeMeetingLifecycle(this, announce);
}

std::optional<QString> LibraryStorageSettingsActions::baseDirectoryURL() const {
    return m_storage.baseDirectoryURL();
}

QString LibraryStorageSettingsActions::storedBaseDirectoryPath() const {
    return m_storage.baseDirectoryPath();
}

QString LibraryStorageSettingsActions::homePath() const {
    return m_storage.environment().homePath;
}

bool LibraryStorageSettingsActions::requiresIndexReloadAfterUnavailableLoad() const {
    return m_storage.requiresIndexReloadAfterUnavailableLoad();
}

bool LibraryStorageSettingsActions::libraryBlockedByDocumentsPermission() const {
    return m_storage.libraryBlockedByDocumentsPermission();
}

bool LibraryStorageSettingsActions::legacyNotesUnreadable() const {
    return m_storage.legacyNotesUnreadable();
}

bool LibraryStorageSettingsActions::isInsideAppContainer() const {
    return m_storage.isLibraryInsideAppContainer();
}

bool LibraryStorageSettingsActions::isMeetingActive() const {
    return m_state.services().meetings.isMeetingLifecycleActive();
}

void LibraryStorageSettingsActions::chooseBaseDirectory(std::function<void(bool)> completion) {
    m_storage.selectStorageDirectory(std::move(completion));
}

void LibraryStorageSettingsActions::migrateFromLegacyContainerIfNeeded() {
    m_storage.migrateFromLegacyContainerIfNeeded();
}

void LibraryStorageSettingsActions::reloadMessagesFromStorage() {
    m_library.reloadMessagesFromStorage({});
}

QCoro::Task<qint64> LibraryStorageSettingsActions::cleanTemporaryFiles() {
    // A null pointer means there are no operations to clean with, and the task finishes at once
    // with 0.
    LibraryOperations* operations = m_library.operations();
    if (!operations)
        co_return 0;
    // The members are used only up to this call. After the wait the coroutine just hands on the
    // result, which it keeps in its own frame, and doesn't look at m_library or the operations
    // pointer again.
    QCoro::Task<qint64> cleaning = operations->importLeftovers().cleanupTemporaryImportFiles();
    co_return co_await std::move(cleaning);
}

qint64 LibraryStorageSettingsActions::deleteOversizedAudioFiles(qint64 limitMB) {
    LibraryOperations* operations = m_library.operations();
    // Runs synchronously, unlike the temporary file cleanup, and also gives 0 when there are no
    // operations. The limit is passed on unchecked, in the caller's unit.
    return operations ? operations->housekeeping().cleanupOversizedAudioFiles(limitMB) : 0;
}
