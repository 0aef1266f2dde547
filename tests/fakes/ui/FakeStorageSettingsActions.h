#pragma once

#include "ui/settings/StorageSettingsActions.h"

#include <QCoro/QCoroSignal>
#include <QStringList>

#include <functional>
#include <stdexcept>

// The library store and operations as the storage section sees them,
// scripted by the test, recording what it was asked. The folder picker keeps
// its completion until the test answers; the temporary-file clean-up waits
// for `finishCleanup` when `holdCleanup` is set.
class FakeStorageSettingsActions final : public StorageSettingsActions {
    Q_OBJECT
public:
    std::optional<QString> baseDirectoryURL() const override { return baseDirectory; }
    QString storedBaseDirectoryPath() const override { return storedPath; }
    QString homePath() const override { return home; }
    bool requiresIndexReloadAfterUnavailableLoad() const override { return requiresReload; }
    bool libraryBlockedByDocumentsPermission() const override { return blockedByPermission; }
    bool legacyNotesUnreadable() const override { return legacyUnreadable; }
    bool isInsideAppContainer() const override { return insideContainer; }
    bool isMeetingActive() const override { return meetingActive; }

    void chooseBaseDirectory(std::function<void(bool)> completion) override {
        calls << QStringLiteral("chooseBaseDirectory");
        pendingChoice = std::move(completion);
    }
    void migrateFromLegacyContainerIfNeeded() override { calls << QStringLiteral("migrateFromLegacyContainerIfNeeded"); }
    void reloadMessagesFromStorage() override { calls << QStringLiteral("reloadMessagesFromStorage"); }
    QCoro::Task<qint64> cleanTemporaryFiles() override {
        calls << QStringLiteral("cleanTemporaryFiles");
        if (holdCleanup)
            co_await qCoro(this, &FakeStorageSettingsActions::cleanupReleased);
        if (cleanupFails)
            throw std::runtime_error("the clean-up failed");
        co_return cleanupBytes;
    }
    qint64 deleteOversizedAudioFiles(qint64 limitMB) override {
        calls << QStringLiteral("deleteOversizedAudioFiles %1").arg(limitMB);
        if (oversizedFails)
            throw std::runtime_error("the size clean-up failed");
        return oversizedBytes;
    }
    // The clean-ups throw instead of answering.
    bool cleanupFails = false;
    bool oversizedFails = false;

    // Answers the folder picker.
    void answerChoice(bool accepted) {
        std::function<void(bool)> completion = std::move(pendingChoice);
        pendingChoice = nullptr;
        if (completion)
            completion(accepted);
    }
    void finishCleanup() { Q_EMIT cleanupReleased(); }
    // Tells the section to read everything again, as the store does on a change.
    void publish() { Q_EMIT changed(); }

    std::optional<QString> baseDirectory;
    QString storedPath;
    QString home = QStringLiteral("/home/alice");
    bool requiresReload = false;
    bool blockedByPermission = false;
    bool legacyUnreadable = false;
    bool insideContainer = false;
    bool meetingActive = false;
    bool holdCleanup = false;
    qint64 cleanupBytes = 0;
    qint64 oversizedBytes = 0;
    std::function<void(bool)> pendingChoice;
    QStringList calls;

Q_SIGNALS:
    void cleanupReleased();
};
