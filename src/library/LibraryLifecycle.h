#pragma once

#include <QString>

#include <optional>

// What the shell asks of the transcript library during start-up and reload.
// The library subsystem implements it over the library store; the null
// implementation below logs each start-up step as unavailable.
class LibraryLifecycle {
public:
    virtual ~LibraryLifecycle() = default;

    virtual void migrateLegacyEditionDefaults() = 0;
    virtual void syncStoredPathWithBookmark() = 0;
    virtual bool needsLegacyContainerMigration() = 0;
    virtual void migrateFromLegacyContainerIfNeeded() = 0;
    virtual void recordContainerMigrationNotNeeded() = 0;
    virtual void migrateLegacyStoredMessages() = 0;
    virtual void loadMessages(bool recoverUnindexedRecordings) = 0;
    virtual void reloadMessagesFromStorage() = 0;
    virtual void relinkLegacyAudio() = 0;
    virtual void startAutoDeleteSchedule() = 0;

    // An earlier load found the library unavailable; a successful load clears it.
    virtual bool requiresIndexReloadAfterUnavailableLoad() const = 0;
    // A library folder is required and it is missing, not a folder or not readable.
    virtual bool isLibraryFolderUnreachable() const = 0;
    // The library folder, from the stored bookmark or path; none when unknown.
    virtual std::optional<QString> baseDirectoryPath() const = 0;
    // The folder is blocked by a folder-access permission of the system.
    virtual bool libraryBlockedByDocumentsPermission() const = 0;
};

class NullLibraryLifecycle final : public LibraryLifecycle {
public:
    void migrateLegacyEditionDefaults() override { unavailable(u"migrateLegacyEditionDefaults"); }
    void syncStoredPathWithBookmark() override { unavailable(u"syncStoredPathWithBookmark"); }
    bool needsLegacyContainerMigration() override { return false; }
    void migrateFromLegacyContainerIfNeeded() override { unavailable(u"migrateFromLegacyContainerIfNeeded"); }
    void recordContainerMigrationNotNeeded() override { unavailable(u"recordContainerMigrationNotNeeded"); }
    void migrateLegacyStoredMessages() override { unavailable(u"migrateLegacyStoredMessages"); }
    void loadMessages(bool) override { unavailable(u"loadMessages"); }
    void reloadMessagesFromStorage() override { unavailable(u"reloadMessagesFromStorage"); }
    void relinkLegacyAudio() override { unavailable(u"relinkLegacyAudio"); }
    void startAutoDeleteSchedule() override { unavailable(u"startAutoDeleteSchedule"); }
    bool requiresIndexReloadAfterUnavailableLoad() const override { return false; }
    bool isLibraryFolderUnreachable() const override { return true; }
    std::optional<QString> baseDirectoryPath() const override { return std::nullopt; }
    bool libraryBlockedByDocumentsPermission() const override { return false; }

private:
    static void unavailable(QStringView step);
};
