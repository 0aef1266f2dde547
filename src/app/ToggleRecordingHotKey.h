#pragma once

#include "platform/hotkeys/GlobalHotKeys.h"
#include "state/KeyboardShortcut.h"

#include <functional>
#include <optional>

// The toggle-recording hot key until the status-bar controller takes it
// over: the stored toggle shortcut registered system-wide, following the
// global-shortcut switch, and each press handed to
// `onToggleRecordingPressed`. The lines it prints are the controller's.
// GUI thread.
class ToggleRecordingHotKey {
public:
    struct Services {
        GlobalHotKeys& hotKeys;
        // Read at each registration.
        std::function<KeyboardShortcut()> toggleShortcut;
        // Read anew at each press.
        std::function<bool()> hasAccessibilityPermission;
    };

    explicit ToggleRecordingHotKey(Services services);
    ~ToggleRecordingHotKey();
    ToggleRecordingHotKey(const ToggleRecordingHotKey&) = delete;
    ToggleRecordingHotKey& operator=(const ToggleRecordingHotKey&) = delete;

    // Unregisters first, so a second registration replaces the first.
    void registerToggleRecordingHotKey();
    void unregisterHotKeys();
    void setToggleRecordingHotKeyEnabled(bool enabled);
    bool isRegistered() const { return m_toggleId.has_value(); }

    // The press's action, given whether Accessibility access is granted:
    // `toggleRecordWithTyping` when it is, `toggleRecord` as a note
    // recording otherwise. The dictation controller plugs in here; while
    // nothing is plugged in, a press only says what it would do.
    std::function<void(bool hasAccessibilityPermission)> onToggleRecordingPressed;

private:
    void pressed();

    Services m_services;
    std::optional<GlobalHotKeys::HotKeyId> m_toggleId;
};
