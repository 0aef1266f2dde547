/*
 * Stands in for the real keymap with a plain table from X key code to keysym, which a test can
 * edit before or between lookups.
 */
#pragma once

#include "platform/keyboard/KeyboardKeymap.h"

#include <map>

// A keyboard mapping a test writes: X key code to first-level keysym. It
// starts as the US layout's keys the tests press (evdev key codes).
class FakeKeyboardKeymap final : public KeyboardKeymap {
public:
    // X key codes lie 8 above the kernel's evdev codes: Escape is 1 there and 9 here.
    static constexpr quint32 kEscape = 9, kZero = 19, kQ = 24, kW = 25, kY = 29, kO = 32, kP = 33, kA = 38, kS = 39,
                             kZ = 52, kX = 53, kC = 54, kV = 55, kN = 57, kK = 45, kR = 27, kSpace = 65, kF1 = 67,
                             kF12 = 96, kF13 = 191, kF20 = 198, kLeftControl = 37, kRightControl = 105,
                             kLeftShift = 50, kRightShift = 62, kLeftAlt = 64, kRightAlt = 108, kLeftSuper = 133,
                             kCapsLock = 66, kLessGreater = 94;

    // Printable keys use their character code as keysym, and function keys count up from F1 at
    // 0xffbe, so F12 is 0xffbe + 11 = 0xffc9. Right Shift, right Alt and Caps Lock have a constant
    // but no entry, so looking them up finds nothing.
    FakeKeyboardKeymap() {
        keysyms = {{kEscape, 0xff1b}, {kZero, '0'}, {kQ, 'q'}, {kW, 'w'}, {kY, 'y'}, {kO, 'o'}, {kP, 'p'},
                   {kA, 'a'}, {kS, 's'}, {kZ, 'z'}, {kX, 'x'}, {kC, 'c'}, {kV, 'v'}, {kN, 'n'}, {kK, 'k'},
                   {kR, 'r'}, {kSpace, ' '}, {kF1, 0xffbe}, {kF12, 0xffc9}, {kF13, 0xffca}, {kF20, 0xffd1},
                   {kLeftControl, 0xffe3}, {kRightControl, 0xffe4}, {kLeftShift, 0xffe1}, {kLeftAlt, 0xffe9},
                   {kLeftSuper, 0xffeb}, {kLessGreater, '<'}};
    }

    std::optional<quint32> firstLevelKeysym(quint32 x11KeyCode) const override {
        ++lookups;
        const auto found = keysyms.find(x11KeyCode);
        if (found == keysyms.end())
            return std::nullopt;
        return found->second;
    }

    std::map<quint32, quint32> keysyms;
    // Counts hits and misses alike; mutable because the lookup is const.
    mutable int lookups = 0;
};
