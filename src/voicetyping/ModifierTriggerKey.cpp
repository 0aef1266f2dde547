#include "voicetyping/ModifierTriggerKey.h"

#include "platform/settings/SettingKey.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct KeyFacts {
    ModifierTriggerKey key;
    QString raw;
    QString displayName;
    QString shortLabel;
    QString name;
};

const std::vector<KeyFacts>& facts() {
    static const std::vector<KeyFacts> table{
        {ModifierTriggerKey::fn, u"fn"_s, u"Fn"_s, u"fn"_s, u"Fn"_s},
        {ModifierTriggerKey::leftShift, u"leftShift"_s, u"Left Shift (⇧)"_s, u"L⇧"_s, u"Left Shift"_s},
        {ModifierTriggerKey::rightShift, u"rightShift"_s, u"Right Shift (⇧)"_s, u"R⇧"_s, u"Right Shift"_s},
        {ModifierTriggerKey::leftOption, u"leftOption"_s, u"Left Option (⌥)"_s, u"L⌥"_s, u"Left Option"_s},
        {ModifierTriggerKey::rightOption, u"rightOption"_s, u"Right Option (⌥)"_s, u"R⌥"_s, u"Right Option"_s},
        {ModifierTriggerKey::leftControl, u"leftControl"_s, u"Left Control (⌃)"_s, u"L⌃"_s, u"Left Control"_s},
        {ModifierTriggerKey::rightControl, u"rightControl"_s, u"Right Control (⌃)"_s, u"R⌃"_s, u"Right Control"_s},
        {ModifierTriggerKey::leftCommand, u"leftCommand"_s, u"Left Command (⌘)"_s, u"L⌘"_s, u"Left Command"_s},
        {ModifierTriggerKey::rightCommand, u"rightCommand"_s, u"Right Command (⌘)"_s, u"R⌘"_s, u"Right Command"_s},
        {ModifierTriggerKey::capsLock, u"capsLock"_s, u"Caps Lock (⇪)"_s, u"⇪"_s, u"Caps Lock"_s},
    };
    return table;
}

const KeyFacts& factsOf(ModifierTriggerKey key) {
    return facts()[static_cast<std::size_t>(key)];
}

const SettingKey<QString> kTriggerKey{u"holdToRecordTriggerKey"_s, u"rightControl"_s};

} // namespace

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

QString modifierTriggerKeyShortLabel(ModifierTriggerKey key) {
    return factsOf(key).shortLabel;
}

QString modifierTriggerKeyName(ModifierTriggerKey key) {
    return factsOf(key).name;
}

ModifierTriggerKey loadStoredModifierTriggerKey(const SettingsStore& settings) {
    return modifierTriggerKeyFromRaw(kTriggerKey.read(settings)).value_or(ModifierTriggerKey::rightControl);
}
