#include "platform/hotkeys/CarbonKeyCodes.h"

namespace {

struct KeyOfCode {
    quint8 virtualKeyCode;
    quint32 keysym;
};

// Carbon's virtual key codes name physical keys of the ANSI keyboard; they
// follow no order an arithmetic rule could use.
constexpr KeyOfCode kKeys[] = {
    {0, 'a'}, {1, 's'}, {2, 'd'}, {3, 'f'}, {4, 'h'}, {5, 'g'}, {6, 'z'}, {7, 'x'}, {8, 'c'}, {9, 'v'},
    {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {18, '1'}, {19, '2'},
    {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'}, {26, '7'}, {27, '-'}, {28, '8'},
    {29, '0'}, {30, ']'}, {31, 'o'}, {32, 'u'}, {33, '['}, {34, 'i'}, {35, 'p'}, {36, 0xff0d /* Return */},
    {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'}, {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'},
    {46, 'm'}, {47, '.'}, {48, 0xff09 /* Tab */}, {49, ' '}, {50, '`'}, {51, 0xff08 /* BackSpace */},
    {53, 0xff1b /* Escape */},
    // Keypad
    {65, 0xffae /* KP_Decimal */}, {67, 0xffaa /* KP_Multiply */}, {69, 0xffab /* KP_Add */},
    {71, 0xff0b /* Clear */}, {75, 0xffaf /* KP_Divide */}, {76, 0xff8d /* KP_Enter */},
    {78, 0xffad /* KP_Subtract */}, {81, 0xffbd /* KP_Equal */}, {82, 0xffb0 /* KP_0 */}, {83, 0xffb1},
    {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4}, {87, 0xffb5}, {88, 0xffb6}, {89, 0xffb7}, {91, 0xffb8},
    {92, 0xffb9 /* KP_9 */},
    // Function keys: F1 is 0xffbe and the rest follow it.
    {122, 0xffbe}, {120, 0xffbf}, {99, 0xffc0}, {118, 0xffc1}, {96, 0xffc2}, {97, 0xffc3}, {98, 0xffc4},
    {100, 0xffc5}, {101, 0xffc6}, {109, 0xffc7}, {103, 0xffc8}, {111, 0xffc9}, {105, 0xffca}, {107, 0xffcb},
    {113, 0xffcc}, {106, 0xffcd}, {64, 0xffce}, {79, 0xffcf}, {80, 0xffd0}, {90, 0xffd1 /* F20 */},
    // The Help key sits where PC keyboards have Insert.
    {114, 0xff63 /* Insert */}, {115, 0xff50 /* Home */}, {116, 0xff55 /* Prior */},
    {117, 0xffff /* Delete */}, {119, 0xff57 /* End */}, {121, 0xff56 /* Next */}, {123, 0xff51 /* Left */},
    {124, 0xff53 /* Right */}, {125, 0xff54 /* Down */}, {126, 0xff52 /* Up */},
};

} // namespace

std::optional<quint32> keysymOfCarbonKeyCode(quint32 virtualKeyCode) {
    for (const KeyOfCode& key : kKeys) {
        if (key.virtualKeyCode == virtualKeyCode)
            return key.keysym;
    }
    return std::nullopt;
}

std::optional<quint32> carbonKeyCodeOfKeysym(quint32 keysym) {
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    for (const KeyOfCode& key : kKeys) {
        if (key.keysym == keysym)
            return key.virtualKeyCode;
    }
    return std::nullopt;
}
