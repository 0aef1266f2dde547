#pragma once

#include "platform/settings/SettingsStore.h"

#include <QMap>

#include <memory>
#include <mutex>

class FileOps;
class QSettings;

// The settings as an INI file in the user's config folder. A file that cannot
// be read, or is garbled, never stops the start: the store starts empty, says
// so in one log line, and never writes over the user's file (a garbled one is
// kept aside; over an unreadable one this run's values stay in memory). The
// file is private to the user (0600) in a folder of its own (0700): a file or
// folder the store creates is made so, and an existing one is made so when
// the store opens and after every sync.
class QSettingsStore final : public SettingsStore {
public:
    // The standard file for this application.
    QSettingsStore();
    // A given file (tests, tools), in a folder that is the store's own.
    explicit QSettingsStore(const QString& filePath);
    QSettingsStore(const QString& filePath, FileOps& files);
    ~QSettingsStore() override;

    ReadState readState() const override { return m_readState; }
    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList allKeys() const override;
    // False while the file could not be read: nothing is written then.
    bool sync() override;

    QString filePath() const { return m_filePath; }

private:
    void open();
    void holdInMemory(ReadState state);
    void createPrivateFileIfNeeded();
    void makeFileAndFolderPrivate(bool atStart);

    FileOps& m_files;
    const QString m_filePath;
    ReadState m_readState = ReadState::read;
    // No file was there when the store opened; made before the first write.
    bool m_fileToCreate = false;
    mutable std::mutex m_mutex; // the login-item check reads settings off the GUI thread
    // Null while the values are held in memory only.
    std::unique_ptr<QSettings> m_settings;
    QMap<QString, QVariant> m_memory;
};
