#pragma once

#include <QString>
#include <QStringView>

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
// "Right Control (⌃)": fixed texts, not localised.
QString modifierTriggerKeyDisplayName(ModifierTriggerKey key);
// The key-cap text: "fn", "R⌃", "⇪".
QString modifierTriggerKeyShortLabel(ModifierTriggerKey key);
// The display name without its symbol, as a sentence names the key: "Right
// Control", "Caps Lock".
QString modifierTriggerKeyName(ModifierTriggerKey key);
// The stored key. X11 never reports Fn, so here the key a fresh profile
// holds is Right Control; a stored or damaged value reads as its key or, when
// it names none, as that default.
ModifierTriggerKey loadStoredModifierTriggerKey(const SettingsStore& settings);
