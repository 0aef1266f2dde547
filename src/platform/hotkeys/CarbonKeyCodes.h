#pragma once

#include <QtGlobal>

#include <optional>

// The Carbon keyboard's modifier mask, as stored shortcuts carry it.
namespace CarbonModifier {
inline constexpr quint32 command = 0x100;
inline constexpr quint32 shift = 0x200;
inline constexpr quint32 option = 0x800;
inline constexpr quint32 control = 0x1000;
} // namespace CarbonModifier

// The X keysym a Carbon virtual key code stands for: the symbol the key
// types without modifiers on the US ANSI keyboard (letters lower case), or
// its function keysym. None for modifier keys, keys outside the ANSI
// keyboard and codes without a key.
std::optional<quint32> keysymOfCarbonKeyCode(quint32 virtualKeyCode);

// The inverse: the virtual key code of the US ANSI key that types `keysym`
// unshifted, a Latin capital letter counting as its small letter (a layout
// may put either on a key's first level). None for a keysym no key of the
// table types.
std::optional<quint32> carbonKeyCodeOfKeysym(quint32 keysym);
