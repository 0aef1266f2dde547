#pragma once

#include "ui/settings/StorageSettingsActions.h"

#include <functional>

class StateLibraryLifecycle;
class TranscriptStorage;
class VirevidState;

// The storage section over the library store, the library's start-up and
// reload and its operations on the app-wide state. The operations are asked
// for at every call, since they exist only while a state is attached;
// without them the clean-ups free nothing. GUI thread.
class LibraryStorageSettingsActions final : public StorageSettingsActions {
    Q_OBJECT
public:
    // Calls `changed` with a context object whenever a meeting starts or ends
    // being started, recorded or stopped; none where no meeting can run.
    using MeetingLifecycleObserver = std::function<void(QObject* context, std::function<void()> changed)>;

    LibraryStorageSettingsActions(TranscriptStorage& storage, StateLibraryLifecycle& library, VirevidState& state,
                                  const MeetingLifecycleObserver& observeMeetingLifecycle = {},
                                  QObject* parent = nullptr);

    std::optional<QString> baseDirectoryURL() const override;
    QString storedBaseDirectoryPath() const override;
    QString homePath() const override;
    bool requiresIndexReloadAfterUnavailableLoad() const override;
    bool libraryBlockedByDocumentsPermission() const override;
    bool legacyNotesUnreadable() const override;
    bool isInsideAppContainer() const override;
    bool isMeetingActive() const override;

    void chooseBaseDirectory(std::function<void(bool)> completion) override;
    void migrateFromLegacyContainerIfNeeded() override;
    void reloadMessagesFromStorage() override;
    QCoro::Task<qint64> cleanTemporaryFiles() override;
    qint64 deleteOversizedAudioFiles(qint64 limitMB) override;

private:
    TranscriptStorage& m_storage;
    StateLibraryLifecycle& m_library;
    VirevidState& m_state;
};
