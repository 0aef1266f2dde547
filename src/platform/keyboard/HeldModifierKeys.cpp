#include "platform/keyboard/HeldModifierKeys.h"

#include <algorithm>
#include <array>

namespace {

struct ModifierKeyRow {
    quint8 x11KeyCode;
    quint16 virtualKeyCode;
    quint64 family; // 0 for Caps Lock, whose flag is the Lock state
};

// Right Alt is ISO_Level3_Shift in many layouts: the physical key decides.
constexpr std::array<ModifierKeyRow, 9> kModifierKeys {{
    {37, VirtualKeyCode::leftControl, KeyEventFlags::control},
    {105, VirtualKeyCode::rightControl, KeyEventFlags::control},
    {50, VirtualKeyCode::leftShift, KeyEventFlags::shift},
    {62, VirtualKeyCode::rightShift, KeyEventFlags::shift},
    {64, VirtualKeyCode::leftOption, KeyEventFlags::alternate},
    {108, VirtualKeyCode::rightOption, KeyEventFlags::alternate},
    {133, VirtualKeyCode::leftCommand, KeyEventFlags::command},
    {134, VirtualKeyCode::rightCommand, KeyEventFlags::command},
    {66, VirtualKeyCode::capsLock, 0},
}};

const ModifierKeyRow* modifierKeyRow(quint8 x11KeyCode) {
    const auto* row = std::find_if(kModifierKeys.begin(), kModifierKeys.end(),
                                   [x11KeyCode](const ModifierKeyRow& r) { return r.x11KeyCode == x11KeyCode; });
    return row == kModifierKeys.end() ? nullptr : row;
}

} // namespace

std::optional<quint16> HeldModifierKeys::virtualKeyCode(quint8 x11KeyCode) {
    const ModifierKeyRow* row = modifierKeyRow(x11KeyCode);
    return row ? std::optional<quint16>(row->virtualKeyCode) : std::nullopt;
}

std::optional<KeyTapEvent> HeldModifierKeys::apply(quint8 x11KeyCode, bool pressed, bool repeat, bool capsLockOn) {
    const ModifierKeyRow* row = modifierKeyRow(x11KeyCode);
    if (!row || repeat)
        return std::nullopt;
    const bool held = isHeld(x11KeyCode);
    if (pressed) {
        // A second press without a release (two keyboards, or a post that
        // pressed an already held key) is no change.
        if (held)
            return std::nullopt;
        m_held.push_back(x11KeyCode);
    } else {
        // A poster can release a key that is up, which the server reports
        // all the same: no key went up.
        if (!held)
            return std::nullopt;
        m_held.erase(std::find(m_held.begin(), m_held.end(), x11KeyCode));
    }
    return KeyTapEvent {KeyTapEvent::Type::flagsChanged, row->virtualKeyCode, flags(capsLockOn)};
}

quint64 HeldModifierKeys::flags(bool capsLockOn) const {
    quint64 flags = capsLockOn ? KeyEventFlags::alphaShift : 0;
    for (const quint8 key : m_held)
        flags |= modifierKeyRow(key)->family;
    return flags;
}

bool HeldModifierKeys::isHeld(quint8 x11KeyCode) const {
    return std::find(m_held.begin(), m_held.end(), x11KeyCode) != m_held.end();
}

void HeldModifierKeys::reset(const std::vector<quint8>& keysDown) {
    m_held.clear();
    for (const quint8 key : keysDown) {
        if (isModifierKey(key) && !isHeld(key))
            m_held.push_back(key);
    }
}
