#pragma once

#include "library/LibraryLifecycle.h"

#include <QPointer>
#include <QString>
#include <QStringView>

#include <optional>

class TranscriptStorage;
class VirevidState;

// The library's start-up and reload over the library store: the load that
// publishes the note list into the app-wide state, the migration of notes
// kept in the settings, and the store's queries. The state is attached once
// it exists; until then the loads do nothing. GUI thread only.
class StateLibraryLifecycle final : public LibraryLifecycle {
public:
    explicit StateLibraryLifecycle(TranscriptStorage& storage);

    void attach(VirevidState& state);

    void migrateLegacyEditionDefaults() override;
    void syncStoredPathWithBookmark() override;
    bool needsLegacyContainerMigration() override;
    void migrateFromLegacyContainerIfNeeded() override;
    void recordContainerMigrationNotNeeded() override;
    void migrateLegacyStoredMessages() override;
    // The start-up load: nothing before onboarding unless a library bookmark
    // is stored; nothing is published when the index cannot be decoded.
    void loadMessages(bool recoverUnindexedRecordings) override;
    // Pending saves reach the old index first; nothing is published when the
    // index cannot be decoded.
    void reloadMessagesFromStorage() override;
    void relinkLegacyAudio() override;
    void startAutoDeleteSchedule() override;

    bool requiresIndexReloadAfterUnavailableLoad() const override;
    bool isLibraryFolderUnreachable() const override;
    std::optional<QString> baseDirectoryPath() const override;
    bool libraryBlockedByDocumentsPermission() const override;

private:
    enum class LoadKind { startup, reload };

    void loadAndPublish(LoadKind kind, bool recoverUnindexedRecordings);
    // The repairs of what an interrupted run left behind, in their fixed
    // order, on the list just published. None is part of this build yet.
    void runRepairSequence(VirevidState& state, bool recoverUnindexedRecordings);
    static void notBuilt(QStringView step);

    TranscriptStorage& m_storage;
    QPointer<VirevidState> m_state;
};
