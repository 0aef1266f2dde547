#pragma once

#include "platform/keyboard/KeyboardEvents.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// The modifier keys the user holds, as the X server's raw key events tell
// them (they carry no modifier state of their own), and the flags-changed
// event each of those events becomes. Key codes are the server's, by
// physical key (the evdev numbering every current X server uses).
class HeldModifierKeys {
public:
    // The virtual key code of a modifier key; none for every other key.
    static std::optional<quint16> virtualKeyCode(quint8 x11KeyCode);
    static bool isModifierKey(quint8 x11KeyCode) { return virtualKeyCode(x11KeyCode).has_value(); }

    // The event a raw event of a modifier key becomes, `capsLockOn` being
    // the server's Lock state after it. None for a repeat, for a press of a
    // key already held, a release of a key not held, and for any key that
    // is not a modifier.
    std::optional<KeyTapEvent> apply(quint8 x11KeyCode, bool pressed, bool repeat, bool capsLockOn);

    // The family flags of every held key, and alphaShift while Caps Lock is on.
    quint64 flags(bool capsLockOn) const;
    // The held keys in the order they went down. Caps Lock is among them
    // while its key is down, though its flag follows the Lock state.
    const std::vector<quint8>& keys() const { return m_held; }
    bool isHeld(quint8 x11KeyCode) const;
    // Starts over from the keys the server reports down; keys that are not
    // modifiers are dropped here.
    void reset(const std::vector<quint8>& keysDown);

private:
    std::vector<quint8> m_held;
};
