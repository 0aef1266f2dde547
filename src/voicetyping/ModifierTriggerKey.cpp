/*
 * Describes the modifier keys that can serve as the trigger and translates between a key, its
 * stored text, its labels, its key code and its held flag. One static table backs these lookups,
 * while key events are matched through a separate array ordered by key code. The load and store
 * functions at the end keep the chosen key in the settings as its raw text.
 */
#include "voicetyping/ModifierTriggerKey.h"

#include "platform/keyboard/KeyboardEvents.h"
#include "voicetyping/HoldToRecordSettings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct KeyFacts {
    ModifierTriggerKey key;
    QString raw;
    // As the key monitor's lines name it.
    QString displayName;
    // As this keyboard labels it: Option is Alt here, Command is Super.
    QString name;
    // Empty for Fn and Caps Lock.
    std::optional<quint16> keyCode;
    quint64 heldFlag;
};

// The rows must stand in the order of the enum's values, because factsOf() uses the value as an
// index without a bounds check. A new key needs its row at the matching place.
const std::vector<KeyFacts>& facts() {
    static const std::vector<KeyFacts> table{
        {ModifierTriggerKey::fn, u"fn"_s, u"Fn"_s, u"Fn"_s, std::nullopt, KeyEventFlags::secondaryFn},
        {ModifierTriggerKey::leftShift, u"leftShift"_s, u"Left Shift (⇧)"_s, u"Left Shift"_s,
         VirtualKeyCode::leftShift, KeyEventFlags::shift},
        {ModifierTriggerKey::rightShift, u"rightShift"_s, u"Right Shift (⇧)"_s, u"Right Shift"_s,
         VirtualKeyCode::rightShift, KeyEventFlags::shift},
        {ModifierTriggerKey::leftOption, u"leftOption"_s, u"Left Option (⌥)"_s, u"Left Alt"_s,
         VirtualKeyCode::leftOption, KeyEventFlags::alternate},
        {ModifierTriggerKey::rightOption, u"rightOption"_s, u"Right Option (⌥)"_s, u"Right Alt"_s,
         VirtualKeyCode::rightOption, KeyEventFlags::alternate},
        {ModifierTriggerKey::leftControl, u"leftControl"_s, u"Left Control (⌃)"_s, u"Left Control"_s,
         VirtualKeyCode::leftControl, KeyEventFlags::control},
        {ModifierTriggerKey::rightControl, u"rightControl"_s, u"Right Control (⌃)"_s, u"Right Control"_s,
         VirtualKeyCode::rightControl, KeyEventFlags::control},
        {ModifierTriggerKey::leftCommand, u"leftCommand"_s, u"Left Command (⌘)"_s, u"Left Super"_s,
         VirtualKeyCode::leftCommand, KeyEventFlags::command},
        {ModifierTriggerKey::rightCommand, u"rightCommand"_s, u"Right Command (⌘)"_s, u"Right Super"_s,
         VirtualKeyCode::rightCommand, KeyEventFlags::command},
        {ModifierTriggerKey::capsLock, u"capsLock"_s, u"Caps Lock (⇪)"_s, u"Caps Lock"_s, std::nullopt,
         KeyEventFlags::alphaShift},
    };
    return table;
}

const KeyFacts& factsOf(ModifierTriggerKey key) {
    return facts()[static_cast<std::size_t>(key)];
}

} // namespace

// Copied from the table once, on first use, and so in table order.
const std::vector<ModifierTriggerKey>& allModifierTriggerKeys() {
    static const std::vector<ModifierTriggerKey> keys = [] {
        std::vector<ModifierTriggerKey> all;
        for (const KeyFacts& entry : facts())
            all.push_back(entry.key);
        return all;
    }();
    return keys;
}

QString modifierTriggerKeyRawText(ModifierTriggerKey key) {
    return factsOf(key).raw;
}

// The match is exact and case-sensitive: "leftShift" is found, "leftshift" gives no key.
std::optional<ModifierTriggerKey> modifierTriggerKeyFromRaw(QStringView raw) {
    for (const KeyFacts& entry : facts()) {
        if (raw == entry.raw)
            return entry.key;
    }
    return std::nullopt;
}

QString modifierTriggerKeyDisplayName(ModifierTriggerKey key) {
    return factsOf(key).displayName;
}


QString modifierTriggerKeyName(ModifierTriggerKey key) {
    return factsOf(key).name;
}

std::optional<quint16> modifierTriggerKeyCode(ModifierTriggerKey key) {
    return factsOf(key).keyCode;
}

// The left and right key of a pair share one flag, so the flag alone does not tell which side is
// held.
quint64 modifierTriggerKeyHeldFlag(ModifierTriggerKey key) {
    return factsOf(key).heldFlag;
}

std::optional<ModifierTriggerKey> modifierTriggerKeyFromKeyEvent(quint16 keyCode, quint64 flags) {
    constexpr quint64 modifierFlags = KeyEventFlags::alphaShift | KeyEventFlags::shift | KeyEventFlags::control |
                                      KeyEventFlags::alternate | KeyEventFlags::command | KeyEventFlags::secondaryFn;
    // Other bits in the flags are masked out first. Fn is reported only when it is the sole
    // modifier, whatever the key code; with Shift held as well, the key code decides.
    if ((flags & modifierFlags) == KeyEventFlags::secondaryFn)
        return ModifierTriggerKey::fn;
    // Key codes 54 to 62 in order, Caps Lock among them.
    static const ModifierTriggerKey byCode[] = {
        ModifierTriggerKey::rightCommand, ModifierTriggerKey::leftCommand, ModifierTriggerKey::leftShift,
        ModifierTriggerKey::capsLock,     ModifierTriggerKey::leftOption,  ModifierTriggerKey::leftControl,
        ModifierTriggerKey::rightShift,   ModifierTriggerKey::rightOption, ModifierTriggerKey::rightControl,
    };
    // Keeps the index below within the nine entries. Code 56 gives index 2, the left Shift; codes
    // 53 and 63 give no key.
    if (keyCode < VirtualKeyCode::rightCommand || keyCode > VirtualKeyCode::rightControl)
        return std::nullopt;
    return byCode[keyCode - VirtualKeyCode::rightCommand];
}

// A stored text that matches no key falls back to right Control; the setting itself is not
// rewritten.
ModifierTriggerKey loadStoredModifierTriggerKey(const SettingsStore& settings) {
    return modifierTriggerKeyFromRaw(HoldToRecordSettings::holdToRecordTriggerKey.read(settings))
        .value_or(ModifierTriggerKey::rightControl);
}

// The raw text is what a later load compares, so changing one in the table makes choices stored
// under the old text fall back to the default.
void storeModifierTriggerKey(SettingsStore& settings, ModifierTriggerKey key) {
    HoldToRecordSettings::holdToRecordTriggerKey.write(settings, modifierTriggerKeyRawText(key));
}
