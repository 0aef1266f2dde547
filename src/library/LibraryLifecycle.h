#pragma once

#include <QString>

// What the shell asks of the transcript library during start-up, reload,
// deactivation and quit. The library subsystem implements it; until then the
// null implementation below logs each start-up step as unavailable.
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
    // Runs a scheduled, in-flight or failed coalesced save now.
    virtual void flushCoalescedSave() = 0;
    // The quit path's one save; its result never stops the exit.
    virtual bool flushLibraryForTermination() = 0;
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
    void flushCoalescedSave() override {}
    bool flushLibraryForTermination() override;

private:
    static void unavailable(QStringView step);
};
