#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class SettingsStore;

// The two stored hot-key shortcuts as the status-bar controller reads them.
// Each is a JSON object with "keyCode" and "modifierFlags"; a key that is
// absent or does not hold a JSON object gives none. GUI thread only.
class KeyboardShortcutManager {
public:
    explicit KeyboardShortcutManager(const SettingsStore& settings);

    static const QString toggleRecordingShortcutKey;
    static const QString copyLastTranscriptionShortcutKey;

    const std::optional<QJsonObject>& toggleRecordingShortcut() const { return m_toggleRecordingShortcut; }
    const std::optional<QJsonObject>& copyLastTranscriptionShortcut() const { return m_copyLastTranscriptionShortcut; }

private:
    std::optional<QJsonObject> m_toggleRecordingShortcut;
    std::optional<QJsonObject> m_copyLastTranscriptionShortcut;
};
