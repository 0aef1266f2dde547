#pragma once

#include "state/KeyboardShortcut.h"

#include <QString>

#include <optional>

class SettingsStore;

// The two stored hot-key shortcuts as the status-bar controller reads them,
// read once at creation. Each is stored as a JSON object with "keyCode" and
// "modifierFlags"; an absent or unreadable toggle shortcut is Command-0, an
// absent or unreadable copy shortcut is none. GUI thread only.
class KeyboardShortcutManager {
public:
    explicit KeyboardShortcutManager(const SettingsStore& settings);

    static const QString toggleRecordingShortcutKey;
    static const QString copyLastTranscriptionShortcutKey;

    const KeyboardShortcut& toggleShortcut() const { return m_toggleShortcut; }
    const std::optional<KeyboardShortcut>& copyLastTranscriptionShortcut() const {
        return m_copyLastTranscriptionShortcut;
    }

private:
    KeyboardShortcut m_toggleShortcut;
    std::optional<KeyboardShortcut> m_copyLastTranscriptionShortcut;
};
