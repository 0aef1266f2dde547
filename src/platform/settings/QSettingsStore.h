#pragma once

#include "platform/settings/SettingsStore.h"

#include <memory>
#include <mutex>

class QSettings;

// The settings as an INI file in the user's config folder. A file that cannot
// be read, or is garbled, never stops the start: the store starts empty, says
// so in one log line, and keeps a garbled file aside so nothing is lost.
class QSettingsStore final : public SettingsStore {
public:
    // The standard file for this application.
    QSettingsStore();
    // A given file (tests, tools).
    explicit QSettingsStore(const QString& filePath);
    ~QSettingsStore() override;

    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList allKeys() const override;
    bool sync() override;

    QString filePath() const;

private:
    void open(const QString& filePath);

    mutable std::mutex m_mutex; // the login-item check reads settings off the GUI thread
    std::unique_ptr<QSettings> m_settings;
};
