#pragma once

#include "state/KeyboardShortcut.h"

#include "platform/hotkeys/GlobalHotKeys.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The status-bar controller's two system-wide keys: the toggle-recording
// key (number 1) and the copy-last-transcription key (number 2), each
// registered from the stored shortcut when asked, with the lines the
// controller prints. There is no event handler to install on X11; the
// handler here is the bookkeeping that the registrations keep (present while
// a key is registered), and installing it fails only without a display. A
// press is handed on at the next turn of the event loop, never inside the
// key event. GUI thread.
class StatusBarHotKeys final {
public:
    static constexpr GlobalHotKeys::HotKeyId kToggleNumber = 1;
    static constexpr GlobalHotKeys::HotKeyId kCopyNumber = 2;

    struct Services {
        GlobalHotKeys& hotKeys;
        // Read at each registration.
        std::function<KeyboardShortcut()> toggleShortcut;
        std::function<std::optional<KeyboardShortcut>()> copyShortcut;
        // Read anew at each press of the toggle key.
        std::function<bool()> hasAccessibilityPermission;
    };

    explicit StatusBarHotKeys(Services services);
    ~StatusBarHotKeys();
    StatusBarHotKeys(const StatusBarHotKeys&) = delete;
    StatusBarHotKeys& operator=(const StatusBarHotKeys&) = delete;

    // True when the handler is in place afterwards.
    bool installHotKeyHandler();
    // Unregisters first, so a second registration replaces the first.
    void registerToggleRecordingHotKey();
    // Key 1 goes; the handler too unless key 2 stays.
    void unregisterHotKeys();
    // Replaces key 2, or leaves it unregistered without a copy shortcut.
    void registerCopyLastTranscriptionHotKey();
    void setToggleRecordingHotKeyEnabled(bool enabled);
    // Number 2 copies; any other number toggles.
    void handleHotKey(GlobalHotKeys::HotKeyId number);

    // While a shortcut recorder listens, X must hand the combinations to the
    // focused window rather than to the grabs: suspend() releases the grabs
    // and resume() makes them again, without lines and without changing
    // what counts as registered. A registration meanwhile grabs at once and
    // replaces the suspended key. Either call a second time does nothing.
    // A grab that cannot be made again (another client took the
    // combination meanwhile) is logged as a failed registration and that
    // key is no longer registered.
    void suspend();
    void resume();
    bool isSuspended() const { return m_suspended; }

    bool isToggleRegistered() const { return m_toggleId.has_value(); }
    bool isCopyRegistered() const { return m_copyId.has_value(); }
    bool isHandlerInstalled() const { return m_handlerInstalled; }

    // The toggle key's action, given whether Accessibility access is granted
    // at that press: a dictation into the application in front when it is,
    // a note recording otherwise.
    std::function<void(bool hasAccessibilityPermission)> toggleRecording;
    // The copy key's action, with the trigger "shortcut".
    std::function<void(const QString& trigger)> copyLastTranscription;

private:
    void removeHandlerIfUnused();
    void pressed(GlobalHotKeys::HotKeyId number);

    // The id of a held key, cleared of its suspension.
    std::optional<GlobalHotKeys::HotKeyId> takeId(std::optional<GlobalHotKeys::HotKeyId>& id);
    void regrab(std::optional<GlobalHotKeys::HotKeyId>& id, const KeyboardShortcut& shortcut,
                GlobalHotKeys::HotKeyId number, const QString& failureSuffix);

    Services m_services;
    std::optional<GlobalHotKeys::HotKeyId> m_toggleId;
    std::optional<GlobalHotKeys::HotKeyId> m_copyId;
    // The combinations of the two ids, for the grabs that resume() makes.
    KeyboardShortcut m_toggleShortcut;
    KeyboardShortcut m_copyShortcut;
    bool m_suspended = false;
    // The keys whose grab suspend() released; their ids are stale.
    bool m_toggleReleased = false;
    bool m_copyReleased = false;
    bool m_handlerInstalled = false;
    // The context of the presses handed on; gone with the keys.
    QObject m_pressContext;
};
