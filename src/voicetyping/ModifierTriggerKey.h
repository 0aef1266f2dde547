#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <vector>

class SettingsStore;

// The key held for hold-to-record dictation, stored as its raw text under
// "holdToRecordTriggerKey".
enum class ModifierTriggerKey {
    fn,
    leftShift,
    rightShift,
    leftOption,
    rightOption,
    leftControl,
    rightControl,
    leftCommand,
    rightCommand,
    capsLock,
};

// In table order.
const std::vector<ModifierTriggerKey>& allModifierTriggerKeys();
QString modifierTriggerKeyRawText(ModifierTriggerKey key);
std::optional<ModifierTriggerKey> modifierTriggerKeyFromRaw(QStringView raw);
// "Right Control (⌃)", as the key monitor's log lines name the key: fixed
// texts, not localised, and never shown.
QString modifierTriggerKeyDisplayName(ModifierTriggerKey key);
// What a person reads, on a key cap and in a sentence: the key as this
// keyboard labels it ("Right Control", "Left Alt", "Right Super", "Caps Lock").
QString modifierTriggerKeyName(ModifierTriggerKey key);
// The virtual key code of the key (KeyboardEvents.h); none for Fn and Caps
// Lock, whose presses are told by their flag alone.
std::optional<quint16> modifierTriggerKeyCode(ModifierTriggerKey key);
// The family flag (KeyEventFlags) that is set while the key is held; for Caps
// Lock, while Caps Lock is on.
quint64 modifierTriggerKeyHeldFlag(ModifierTriggerKey key);
// The key a recorded press names: Fn when the Fn flag is the only modifier
// flag, else the modifier key of the key code; none for any other key.
std::optional<ModifierTriggerKey> modifierTriggerKeyFromKeyEvent(quint16 keyCode, quint64 flags);
// The stored key. X11 never reports Fn, so here the key a fresh profile
// holds is Right Control; a stored or damaged value reads as its key or, when
// it names none, as that default.
ModifierTriggerKey loadStoredModifierTriggerKey(const SettingsStore& settings);
void storeModifierTriggerKey(SettingsStore& settings, ModifierTriggerKey key);
