#pragma once

#include "library/record/MessageSourceType.h"

#include <QString>
#include <QStringList>

#include <QList>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>

class Message;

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
    // Reads the index again and publishes it into the state. The index is
    // read and decoded off the GUI thread, so the list arrives on a later
    // turn of the event loop; `whenDone` then runs on the GUI thread, once,
    // after the list is published and repaired or the load refused (and not
    // at all when the library or the state is gone first).
    virtual void reloadMessagesFromStorage(std::function<void()> whenDone) = 0;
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

    // The folders that hold the source type's audio, links resolved and paths
    // standardised: none for meetings (see meetingMediaRoots), an empty list
    // while no library folder is known.
    virtual std::optional<QStringList> ownedMediaRoots(MessageSourceType source) const = 0;
    // The folders that hold meeting audio, in the same form.
    virtual QStringList meetingMediaRoots() const = 0;
    // The library's audio folder of the source type, created when missing;
    // none when the library cannot name one.
    virtual std::optional<QString> audioDirectory(MessageSourceType source) = 0;
    // Marks the given notes of the list deleted and saves the index; false
    // when none of them was live or the save failed, and then nothing changed.
    virtual bool moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) = 0;
    // The same with the save awaited: the notes are marked deleted when it
    // returns, and what follows a committed move (their work stopped) or a
    // failed one (the marks undone) comes once the index has answered.
    virtual QCoro::Task<bool> moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes) = 0;
    // The note's permanent deletion is already committed (a meeting discard
    // marker or a media deletion marker), so it must not be restored.
    virtual bool hasPermanentDeletionMarker(const Message& note) = 0;
    // The folder new audio of the source goes into: the library's, else the
    // same subfolder of a default location; none when neither can be named.
    virtual std::optional<QString> storageDirectory(MessageSourceType source) const = 0;
    // A recording starts: a running scan for recordings without a note stops,
    // so that it never takes the new file for an orphan.
    virtual void cancelUnindexedRecordingRecovery() = 0;
    // What the support breadcrumbs record of the library's state when a save
    // failed (its save failures, free space and location); empty where no
    // library store stands behind the lifecycle.
    virtual QString libraryStatusSummary() const { return {}; }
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
    void reloadMessagesFromStorage(std::function<void()> whenDone) override {
        unavailable(u"reloadMessagesFromStorage");
        if (whenDone)
            whenDone();
    }
    void relinkLegacyAudio() override { unavailable(u"relinkLegacyAudio"); }
    void startAutoDeleteSchedule() override { unavailable(u"startAutoDeleteSchedule"); }
    bool requiresIndexReloadAfterUnavailableLoad() const override { return false; }
    bool isLibraryFolderUnreachable() const override { return true; }
    std::optional<QString> baseDirectoryPath() const override { return std::nullopt; }
    bool libraryBlockedByDocumentsPermission() const override { return false; }
    std::optional<QStringList> ownedMediaRoots(MessageSourceType source) const override {
        return source == MessageSourceType::meeting ? std::nullopt : std::optional<QStringList>(QStringList());
    }
    QStringList meetingMediaRoots() const override { return {}; }
    std::optional<QString> audioDirectory(MessageSourceType) override { return std::nullopt; }
    bool moveToRecycleBin(const QList<std::shared_ptr<Message>>&) override { return false; }
    QCoro::Task<bool> moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes) override;
    bool hasPermanentDeletionMarker(const Message&) override { return false; }
    std::optional<QString> storageDirectory(MessageSourceType) const override { return std::nullopt; }
    void cancelUnindexedRecordingRecovery() override {}

private:
    static void unavailable(QStringView step);
};
