#pragma once

#include <QtGlobal>

// Modifier flags of a key event, in the bit layout the trigger-key rules are
// written in: one bit per modifier family, never a left/right bit.
namespace KeyEventFlags {
inline constexpr quint64 alphaShift = 0x10000; // Caps Lock is on
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 alternate = 0x80000; // Option: Alt here
inline constexpr quint64 command = 0x100000;  // Command: Super here; posted as Control
inline constexpr quint64 secondaryFn = 0x800000; // Fn: never seen by X11
} // namespace KeyEventFlags

// Physical keys, in the virtual key code numbering the rules use. The key
// layer maps the X server's key codes onto these by physical key.
namespace VirtualKeyCode {
inline constexpr quint16 v = 9;
inline constexpr quint16 returnKey = 36;
inline constexpr quint16 deleteKey = 51; // BackSpace
inline constexpr quint16 rightCommand = 54;
inline constexpr quint16 leftCommand = 55;
inline constexpr quint16 leftShift = 56;
inline constexpr quint16 capsLock = 57;
inline constexpr quint16 leftOption = 58;
inline constexpr quint16 leftControl = 59;
inline constexpr quint16 rightShift = 60;
inline constexpr quint16 rightOption = 61;
inline constexpr quint16 rightControl = 62;
} // namespace VirtualKeyCode

// One event a listen-only tap saw. Only modifier keys carry their key code:
// the layer never hands on which other key was pressed.
struct KeyTapEvent {
    enum class Type { keyDown = 10, flagsChanged = 12, systemDefined = 14 };
    Type type = Type::flagsChanged;
    quint16 keyCode = 0;
    // The families of every modifier held after the event, and alphaShift
    // while Caps Lock is on.
    quint64 flags = 0;
    // System-defined events only: the subtype and the first data word.
    int subtype = 0;
    qint64 data1 = 0;
    bool operator==(const KeyTapEvent&) const = default;
};
