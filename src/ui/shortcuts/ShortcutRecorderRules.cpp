/*
 * Judges a pressed combination by its shape and translates Qt and X11 key data into the Carbon
 * terms that shape is written in. The functions keep no state between calls, so they can be called
 * in any order.
 */
#include "ui/shortcuts/ShortcutRecorderRules.h"

#include "platform/hotkeys/CarbonKeyCodes.h"
#include "platform/keyboard/KeyboardKeymap.h"

#include <algorithm>
#include <array>

namespace {

// A S Z X C V Q W R O P N.
constexpr std::array<quint32, 12> kSystemCommandKeys{0, 1, 6, 7, 8, 9, 12, 13, 15, 31, 35, 45};
// F13 to F20.
constexpr std::array<quint32, 8> kBareFunctionKeys{105, 107, 113, 106, 64, 79, 80, 90};

bool contains(const auto& keys, quint32 keyCode) {
    return std::find(keys.begin(), keys.end(), keyCode) != keys.end();
}

} // namespace

ShortcutCandidateCheck checkShortcutCandidate(const KeyboardShortcut& candidate) {
    // Compares the whole mask, not one bit: Command with key code 8 (C) is refused, Command+Shift
    // with the same key passes.
    if (candidate.modifierFlags == CarbonModifier::command && contains(kSystemCommandKeys, candidate.keyCode))
        return ShortcutCandidateCheck::systemConflict;
    if (candidate.modifierFlags == 0 && !contains(kBareFunctionKeys, candidate.keyCode))
        return ShortcutCandidateCheck::missingModifier;
    return ShortcutCandidateCheck::acceptable;
}

quint32 carbonMaskOfQtModifiers(Qt::KeyboardModifiers modifiers) {
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= CarbonModifier::command;
    if (modifiers & Qt::ShiftModifier)
        mask |= CarbonModifier::shift;
    if (modifiers & Qt::AltModifier)
        mask |= CarbonModifier::option;
    return mask;
}

std::optional<quint32> carbonKeyCodeOfX11Key(const KeyboardKeymap& keymap, quint32 x11KeyCode) {
    const std::optional<quint32> keysym = keymap.firstLevelKeysym(x11KeyCode);
    if (!keysym)
        return std::nullopt;
    // Two steps can come back empty: a key code without a first-level keysym, caught above, and a
    // keysym without a virtual code, from this call.
    return carbonKeyCodeOfKeysym(*keysym);
}
