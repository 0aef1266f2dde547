/*
 * Holds at most one system-wide registration, whose id sits in m_toggleId; an empty id means none
 * is held. Registering drops the old one, reads the current shortcut and keeps the new id only on
 * success. A press comes back through the captured this to pressed().
 */
#include "app/ToggleRecordingHotKey.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The statuses the hot-key service of the original platform answers with, so
// that the line reads the same: the combination is taken (by us or another
// application), or it names no key; with no display the event target is
// missing.
int hotKeyStatusOf(GlobalHotKeys::Failure failure) {
    switch (failure) {
    case GlobalHotKeys::Failure::alreadyRegistered:
    case GlobalHotKeys::Failure::heldByAnotherClient: return -9878;
    case GlobalHotKeys::Failure::unknownKey: return -9879;
    case GlobalHotKeys::Failure::noServer: return -9874;
    }
    // Reached only for a value outside the listed enumerators. With no default label, a compiler
    // can warn when a new one is left out.
    return -9874;
}

} // namespace

ToggleRecordingHotKey::ToggleRecordingHotKey(Services services) : m_services(std::move(services)) {}

ToggleRecordingHotKey::~ToggleRecordingHotKey() {
    // The registered callback holds a bare this, so the registration must end before the object
    // does, and the hot-key service must still exist here.
    if (m_toggleId)
        m_services.hotKeys.unregisterHotKey(*m_toggleId);
}

void ToggleRecordingHotKey::unregisterHotKeys() {
    logLine(u"StatusBarController: Unregistering global keyboard shortcuts");
    // The exchange empties m_toggleId before the service is called, so a repeated call finds
    // nothing to unregister.
    if (m_toggleId)
        m_services.hotKeys.unregisterHotKey(*std::exchange(m_toggleId, std::nullopt));
}

void ToggleRecordingHotKey::registerToggleRecordingHotKey() {
    // The old registration goes even if the new one then fails, which leaves no hot key and
    // isRegistered() false.
    unregisterHotKeys();
    logLine(u"StatusBarController: Registering global keyboard shortcut");
    const KeyboardShortcut shortcut = m_services.toggleShortcut();
    const GlobalHotKeys::Registration registration =
        m_services.hotKeys.registerHotKey(shortcut.keyCode, shortcut.modifierFlags, [this] { pressed(); });
    if (registration.succeeded()) {
        m_toggleId = registration.id;
        logLine(u"StatusBarController: Global shortcut registered - "_s + shortcut.displayText() +
                u" (toggle recording)"_s);
        return;
    }
    logLine(u"StatusBarController: Global shortcut registration FAILED - "_s + shortcut.displayText() +
            u", OSStatus="_s + QString::number(hotKeyStatusOf(registration.failure)));
}

void ToggleRecordingHotKey::setToggleRecordingHotKeyEnabled(bool enabled) {
    // Enabling while already enabled registers again, which picks up a changed shortcut.
    if (enabled)
        registerToggleRecordingHotKey();
    else
        unregisterHotKeys();
}

void ToggleRecordingHotKey::pressed() {
    const bool granted = m_services.hasAccessibilityPermission();
    if (onToggleRecordingPressed) {
        onToggleRecordingPressed(granted);
        return;
    }
    logLine(u"StatusBarController: toggle-recording hot key pressed; would call "_s +
            (granted ? u"toggleRecordWithTyping"_s : u"toggleRecord"_s) + u", not built yet"_s);
}
