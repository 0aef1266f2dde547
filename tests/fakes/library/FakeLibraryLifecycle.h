#pragma once

#include "core/StoredJson.h"
#include "fakes/CallRecorder.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A scripted library. Every step is recorded as "library.<step>" in its own
// list and in the shared recorder when one is given; queries are not recorded.
class FakeLibraryLifecycle final : public LibraryLifecycle {
public:
    explicit FakeLibraryLifecycle(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void migrateLegacyEditionDefaults() override { m_log.note(QStringLiteral("library.migrateLegacyEditionDefaults")); }
    void syncStoredPathWithBookmark() override { m_log.note(QStringLiteral("library.syncStoredPathWithBookmark")); }
    bool needsLegacyContainerMigration() override { return needsContainerMigration; }
    void migrateFromLegacyContainerIfNeeded() override {
        m_log.note(QStringLiteral("library.migrateFromLegacyContainerIfNeeded"));
    }
    void recordContainerMigrationNotNeeded() override {
        m_log.note(QStringLiteral("library.recordContainerMigrationNotNeeded"));
    }
    void migrateLegacyStoredMessages() override { m_log.note(QStringLiteral("library.migrateLegacyStoredMessages")); }
    void loadMessages(bool recoverUnindexedRecordings) override {
        m_log.note(recoverUnindexedRecordings ? QStringLiteral("library.loadMessages(true)")
                                              : QStringLiteral("library.loadMessages(false)"));
    }
    // Answers at once unless `holdReloads` keeps the completion for the test.
    void reloadMessagesFromStorage(std::function<void()> whenDone) override {
        m_log.note(QStringLiteral("library.reloadMessagesFromStorage"));
        if (reloadThrows)
            throw StoredJsonError(QStringLiteral("messages"), QStringLiteral("scripted failure"));
        if (reloadLoadsIndex)
            requiresReload = false;
        if (holdReloads)
            heldReloads.append(std::move(whenDone));
        else if (whenDone)
            whenDone();
    }
    // Runs the oldest held completion; false when none is held.
    bool finishHeldReload() {
        if (heldReloads.isEmpty())
            return false;
        std::function<void()> done = heldReloads.takeFirst();
        if (done)
            done();
        return true;
    }
    void relinkLegacyAudio() override { m_log.note(QStringLiteral("library.relinkLegacyAudio")); }
    void startAutoDeleteSchedule() override { m_log.note(QStringLiteral("library.startAutoDeleteSchedule")); }
    bool requiresIndexReloadAfterUnavailableLoad() const override { return requiresReload; }
    bool isLibraryFolderUnreachable() const override { return folderUnreachable; }
    std::optional<QString> baseDirectoryPath() const override { return baseDirectory; }
    bool libraryBlockedByDocumentsPermission() const override { return blockedByDocumentsPermission; }
    std::optional<QStringList> ownedMediaRoots(MessageSourceType source) const override {
        if (source == MessageSourceType::meeting)
            return std::nullopt;
        return mediaRoots.value(source);
    }
    QStringList meetingMediaRoots() const override { return meetingRoots; }
    std::optional<QString> audioDirectory(MessageSourceType source) override {
        const auto found = audioDirectories.constFind(source);
        return found == audioDirectories.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    bool moveToRecycleBin(const QList<std::shared_ptr<Message>>& notes) override {
        m_log.note(QStringLiteral("library.moveToRecycleBin(%1)").arg(notes.size()));
        return recycle ? recycle(notes) : false;
    }
    QCoro::Task<bool> moveToRecycleBinAwaited(QList<std::shared_ptr<Message>> notes) override {
        m_log.note(QStringLiteral("library.moveToRecycleBinAwaited(%1)").arg(notes.size()));
        if (recycleAwaited) {
            QCoro::Task<bool> moving = recycleAwaited(std::move(notes));
            co_return co_await std::move(moving);
        }
        co_return recycle ? recycle(notes) : false;
    }

    bool hasPermanentDeletionMarker(const Message& note) override { return markedForDeletion.contains(note.id()); }
    std::optional<QString> storageDirectory(MessageSourceType source) const override {
        const auto found = storageDirectories.constFind(source);
        return found == storageDirectories.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    void cancelUnindexedRecordingRecovery() override { m_log.note(QStringLiteral("library.cancelUnindexedRecordingRecovery")); }

    QStringList calls() const { return m_log.calls(); }
    int count(const QString& call) const { return m_log.count(call); }
    void clearCalls() { m_log.clear(); }

    bool needsContainerMigration = false;
    bool requiresReload = false;
    // A reload finds the index, which clears requiresReload.
    bool reloadLoadsIndex = false;
    bool folderUnreachable = false;
    std::optional<QString> baseDirectory;
    bool blockedByDocumentsPermission = false;
    bool reloadThrows = false;
    // Reload completions kept for the test to run (finishHeldReload).
    bool holdReloads = false;
    QList<std::function<void()>> heldReloads;
    // Per source type; a type not listed has no folders.
    QHash<MessageSourceType, QStringList> mediaRoots;
    QStringList meetingRoots;
    // A type not listed has no audio folder.
    QHash<MessageSourceType, QString> audioDirectories;
    QSet<QUuid> markedForDeletion;
    QHash<MessageSourceType, QString> storageDirectories;
    // What a move to the Recycle Bin does; without it every move fails.
    std::function<bool(const QList<std::shared_ptr<Message>>& notes)> recycle;
    // What an awaited move does when set (a real Recycle Bin whose save a
    // test holds); otherwise it answers at once through `recycle`.
    std::function<QCoro::Task<bool>(QList<std::shared_ptr<Message>> notes)> recycleAwaited;

private:
    CallLog m_log;
};
