#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// The library store and the library operations as the storage section uses
// them: what it shows of the library folder, and the folder choice and the
// clean-ups it asks for. `changed` tells that anything read here may read
// differently now. GUI thread.
class StorageSettingsActions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The library folder; none when no usable folder is configured or it
    // cannot be resolved.
    virtual std::optional<QString> baseDirectoryURL() const = 0;
    // "transcriptBaseDirectoryPath" as stored, empty when unset.
    virtual QString storedBaseDirectoryPath() const = 0;
    // The user's home folder, which the shown path abbreviates.
    virtual QString homePath() const = 0;
    virtual bool requiresIndexReloadAfterUnavailableLoad() const = 0;
    virtual bool libraryBlockedByDocumentsPermission() const = 0;
    virtual bool legacyNotesUnreadable() const = 0;
    // A library folder is configured and lies inside an application container.
    virtual bool isInsideAppContainer() const = 0;
    // A meeting is being started, recorded or stopped.
    virtual bool isMeetingActive() const = 0;

    // The folder picker; the completion gets whether a folder was stored.
    virtual void chooseBaseDirectory(std::function<void(bool)> completion) = 0;
    virtual void migrateFromLegacyContainerIfNeeded() = 0;
    // Loads the note list again from the library folder.
    virtual void reloadMessagesFromStorage() = 0;
    // The bytes freed; 0 when nothing was removed or the library cannot be cleaned now.
    virtual QCoro::Task<qint64> cleanTemporaryFiles() = 0;
    // The bytes freed by detaching audio above the limit; 0 while that clean-up is off.
    virtual qint64 deleteOversizedAudioFiles(qint64 limitMB) = 0;

Q_SIGNALS:
    void changed();
};
