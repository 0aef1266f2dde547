#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

class QKeySequence;

// One global key combination: a Carbon virtual key code (layout
// independent, 29 is the key labelled 0) and a Carbon modifier mask
// (Command 0x100, Shift 0x200, Option 0x800, Control 0x1000; other bits pass
// through and are ignored by the texts).
struct KeyboardShortcut {
    quint32 keyCode = 0;
    quint32 modifierFlags = 0;
    bool operator==(const KeyboardShortcut&) const = default;

    // Command-0, the toggle shortcut when none is stored.
    static KeyboardShortcut commandZero() { return {29, 0x100}; }

    QJsonObject toJson() const;
    // Both members must be integers in the unsigned 32-bit range; others
    // are ignored.
    static std::optional<KeyboardShortcut> fromJson(const QJsonObject& object);

    // The keys as this keyboard labels them, joined by "+" as Qt shows a
    // key sequence: Ctrl (for Command or Control), Alt (Option), Shift, then
    // the key's name ("Ctrl+Shift+K", "Alt+Space").
    QString displayText() const;
    // A key code names the key that types its US ANSI character (as the
    // global grab finds it), so a layout never renames a key.
    static QString keyDisplayName(quint32 keyCode);
    // The key-equivalent character a menu shows beside an item: the named
    // keys' control and function-key characters (U+F700 up arrow to U+F717
    // F20, U+F728 forward delete), else the US ANSI character in lower case;
    // empty when the key has none.
    static QString menuKeyEquivalent(quint32 keyCode);
    // The menu key equivalent with the menu modifiers of the mask, as Qt
    // shows it (Command and Control are both Ctrl, Option is Alt): for
    // display beside a menu item only, never as an in-window shortcut.
    // Empty when the key has no equivalent.
    QKeySequence menuKeySequence() const;
};
