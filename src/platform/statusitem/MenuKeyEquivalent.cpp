/*
 * Turns a one-character menu shortcut and its Carbon modifier mask into a QKeySequence. The
 * modifiers are gathered first; then the character is tried as a function key, as a control key
 * and last as a printable character, whose upper-case form names the key and may add Shift. A
 * character that no step accepts gives an empty sequence.
 */
#include "platform/statusitem/MenuKeyEquivalent.h"

#include "platform/hotkeys/CarbonKeyCodes.h"

#include <optional>

namespace {

// The function-key characters of the Mac's menus (U+F700 on).
std::optional<Qt::Key> functionKey(char32_t c) {
    // Relies on Qt numbering F1 to F35 without gaps: 0xF704 gives F1, 0xF70F is 11 further on and
    // gives F12, 0xF726 gives F35.
    if (c >= 0xF704 && c <= 0xF726)
        return static_cast<Qt::Key>(Qt::Key_F1 + static_cast<int>(c - 0xF704));
    switch (c) {
    case 0xF700: return Qt::Key_Up;
    case 0xF701: return Qt::Key_Down;
    case 0xF702: return Qt::Key_Left;
    case 0xF703: return Qt::Key_Right;
    case 0xF727: return Qt::Key_Insert;
    case 0xF728: return Qt::Key_Delete;
    case 0xF729: return Qt::Key_Home;
    case 0xF72B: return Qt::Key_End;
    case 0xF72C: return Qt::Key_PageUp;
    case 0xF72D: return Qt::Key_PageDown;
    case 0xF72E: return Qt::Key_Print;
    case 0xF72F: return Qt::Key_ScrollLock;
    case 0xF730: return Qt::Key_Pause;
    case 0xF731: return Qt::Key_SysReq;
    case 0xF735: return Qt::Key_Menu;
    case 0xF739: return Qt::Key_Clear;
    case 0xF743: return Qt::Key_Undo;
    case 0xF744: return Qt::Key_Redo;
    case 0xF745: return Qt::Key_Find;
    case 0xF746: return Qt::Key_Help;
    default: return std::nullopt;
    }
}

std::optional<Qt::Key> controlKey(char32_t c) {
    switch (c) {
    case 0x0D: return Qt::Key_Return;
    case 0x03: return Qt::Key_Enter;
    case 0x09: return Qt::Key_Tab;
    case 0x1B: return Qt::Key_Escape;
    // Backspace, and the Mac's Delete character for the same key.
    case 0x08:
    case 0x7F: return Qt::Key_Backspace;
    case 0x20: return Qt::Key_Space;
    default: return std::nullopt;
    }
}

} // namespace

QKeySequence menuKeySequence(const QString& keyEquivalent, quint32 carbonModifiers) {
    const QList<uint> points = keyEquivalent.toUcs4();
    // Counted in code points, so a character outside the BMP is one though it takes two UTF-16
    // units.
    if (points.size() != 1)
        return {};
    const auto c = static_cast<char32_t>(points.front());

    Qt::KeyboardModifiers modifiers;
    // As the global grab maps them: Command and Control are both X's
    // Control, Super stays free.
    if (carbonModifiers & (CarbonModifier::command | CarbonModifier::control))
        modifiers |= Qt::ControlModifier;
    if (carbonModifiers & CarbonModifier::shift)
        modifiers |= Qt::ShiftModifier;
    if (carbonModifiers & CarbonModifier::option)
        modifiers |= Qt::AltModifier;

    // Must come before the range check below, which refuses the private-use block these characters
    // lie in.
    std::optional<Qt::Key> key = functionKey(c);
    if (!key)
        key = controlKey(c);
    if (!key) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xE000 && c < 0xF900))
            return {};
        const QString character = QString::fromUcs4(&c, 1);
        // Upper-casing can lengthen a character: "ß" becomes "SS", which is no single key, and is
        // refused.
        const QString upper = character.toUpper();
        // Qt names a character key by its upper-case code point.
        if (upper.size() != character.size())
            return {};
        // The first test leaves out characters without case: "A" adds Shift, while "a", "1" and
        // "?" do not.
        if (upper != character.toLower() && character == upper)
            modifiers |= Qt::ShiftModifier;
        key = static_cast<Qt::Key>(upper.toUcs4().front());
    }
    return QKeySequence(QKeyCombination(modifiers, *key));
}
