#pragma once

#include "library/LibraryLifecycle.h"

#include <QStringList>

#include <optional>

// A scripted library. Every step is recorded as "library.<step>" in its own
// list and in a shared call list when one is given; queries are not recorded.
class FakeLibraryLifecycle final : public LibraryLifecycle {
public:
    explicit FakeLibraryLifecycle(QStringList* sharedCalls = nullptr) : m_shared(sharedCalls) {}

    void migrateLegacyEditionDefaults() override { note(QStringLiteral("library.migrateLegacyEditionDefaults")); }
    void syncStoredPathWithBookmark() override { note(QStringLiteral("library.syncStoredPathWithBookmark")); }
    bool needsLegacyContainerMigration() override { return needsContainerMigration; }
    void migrateFromLegacyContainerIfNeeded() override {
        note(QStringLiteral("library.migrateFromLegacyContainerIfNeeded"));
    }
    void recordContainerMigrationNotNeeded() override {
        note(QStringLiteral("library.recordContainerMigrationNotNeeded"));
    }
    void migrateLegacyStoredMessages() override { note(QStringLiteral("library.migrateLegacyStoredMessages")); }
    void loadMessages(bool recoverUnindexedRecordings) override {
        note(recoverUnindexedRecordings ? QStringLiteral("library.loadMessages(true)")
                                        : QStringLiteral("library.loadMessages(false)"));
    }
    void reloadMessagesFromStorage() override {
        note(QStringLiteral("library.reloadMessagesFromStorage"));
        if (reloadLoadsIndex)
            requiresReload = false;
    }
    void relinkLegacyAudio() override { note(QStringLiteral("library.relinkLegacyAudio")); }
    void startAutoDeleteSchedule() override { note(QStringLiteral("library.startAutoDeleteSchedule")); }
    void flushCoalescedSave() override { note(QStringLiteral("library.flushCoalescedSave")); }
    bool flushLibraryForTermination() override {
        note(QStringLiteral("library.flushLibraryForTermination"));
        return terminationFlushSucceeds;
    }
    bool requiresIndexReloadAfterUnavailableLoad() const override { return requiresReload; }
    bool isLibraryFolderUnreachable() const override { return folderUnreachable; }
    std::optional<QString> baseDirectoryPath() const override { return baseDirectory; }
    bool libraryBlockedByDocumentsPermission() const override { return blockedByDocumentsPermission; }

    QStringList calls() const { return m_calls; }
    int count(const QString& call) const { return m_calls.count(call); }
    void clearCalls() { m_calls.clear(); }

    bool needsContainerMigration = false;
    bool requiresReload = false;
    // A reload finds the index, which clears requiresReload.
    bool reloadLoadsIndex = false;
    bool folderUnreachable = false;
    std::optional<QString> baseDirectory;
    bool blockedByDocumentsPermission = false;
    bool terminationFlushSucceeds = true;

private:
    void note(const QString& call) {
        m_calls.append(call);
        if (m_shared)
            m_shared->append(call);
    }

    QStringList* m_shared = nullptr;
    QStringList m_calls;
};
