#pragma once

#include "state/KeyboardShortcut.h"

#include <QObject>
#include <QString>

#include <optional>

class SettingsStore;

// The two actions that have a global key.
enum class AppShortcutAction { toggleRecording, copyLastTranscription };
QString rawText(AppShortcutAction action);

// The two hot-key shortcuts and their stored form. Each is stored as the
// bytes of a JSON object with "keyCode" and "modifierFlags"; an absent or
// unreadable toggle shortcut is Command-0, an absent or unreadable copy
// shortcut is none. The store is read once, at creation, and from then on
// only written, so another manager over the same store sees a change at its
// next creation. Registering the hot keys again after a change is the
// caller's part. GUI thread only.
class KeyboardShortcutManager final : public QObject {
    Q_OBJECT

public:
    explicit KeyboardShortcutManager(SettingsStore& settings, QObject* parent = nullptr);

    static const QString toggleRecordingShortcutKey;
    static const QString copyLastTranscriptionShortcutKey;

    const KeyboardShortcut& toggleShortcut() const { return m_toggleShortcut; }
    const std::optional<KeyboardShortcut>& copyLastTranscriptionShortcut() const {
        return m_copyLastTranscriptionShortcut;
    }

    // Takes the shortcut without checking it against the copy shortcut: the
    // shortcuts page refuses that combination before it gets here.
    void setToggleShortcut(const KeyboardShortcut& shortcut);
    // None clears it and removes its key. False, with a log line and nothing
    // changed, when the shortcut is the toggle shortcut.
    bool setCopyLastTranscriptionShortcut(const std::optional<KeyboardShortcut>& shortcut);
    // Back to Command-0; false, with a log line and nothing changed, when
    // Command-0 is the copy shortcut.
    bool resetToggleShortcut();

Q_SIGNALS:
    void toggleShortcutChanged();
    void copyLastTranscriptionShortcutChanged();

private:
    SettingsStore& m_settings;
    KeyboardShortcut m_toggleShortcut;
    std::optional<KeyboardShortcut> m_copyLastTranscriptionShortcut;
};
