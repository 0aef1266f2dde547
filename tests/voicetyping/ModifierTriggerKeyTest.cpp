#include "voicetyping/ModifierTriggerKey.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ModifierTriggerKey, eachKeyHasItsRawTextAndKeyCap) {
    const QStringList raws{u"fn"_s,          u"leftShift"_s,    u"rightShift"_s,  u"leftOption"_s,
                           u"rightOption"_s, u"leftControl"_s,  u"rightControl"_s, u"leftCommand"_s,
                           u"rightCommand"_s, u"capsLock"_s};
    const QStringList caps{u"fn"_s, u"L⇧"_s, u"R⇧"_s, u"L⌥"_s, u"R⌥"_s, u"L⌃"_s, u"R⌃"_s, u"L⌘"_s, u"R⌘"_s, u"⇪"_s};
    ASSERT_EQ(allModifierTriggerKeys().size(), 10u);
    for (int index = 0; index < 10; ++index) {
        const ModifierTriggerKey key = allModifierTriggerKeys()[static_cast<std::size_t>(index)];
        EXPECT_EQ(modifierTriggerKeyRawText(key), raws[index]);
        EXPECT_EQ(modifierTriggerKeyShortLabel(key), caps[index]);
        EXPECT_EQ(modifierTriggerKeyFromRaw(raws[index]), key);
    }
    EXPECT_EQ(modifierTriggerKeyDisplayName(ModifierTriggerKey::capsLock), u"Caps Lock (⇪)"_s);
}

// A sentence names the key as its display name does, without the symbol.
TEST(ModifierTriggerKey, eachKeyIsNamedAsItsDisplayNameWithoutItsSymbol) {
    for (const ModifierTriggerKey key : allModifierTriggerKeys()) {
        const QString name = modifierTriggerKeyName(key);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_TRUE(modifierTriggerKeyDisplayName(key) == name ||
                    modifierTriggerKeyDisplayName(key).startsWith(name + u" ("_s));
    }
    EXPECT_EQ(modifierTriggerKeyName(ModifierTriggerKey::rightControl), u"Right Control"_s);
    EXPECT_EQ(modifierTriggerKeyName(ModifierTriggerKey::fn), u"Fn"_s);
}

TEST(ModifierTriggerKey, theStoredKeyReadsOnlyExactRawTextsAndDefaultsToRightControl) {
    struct Case {
        std::optional<QString> stored;
        ModifierTriggerKey key;
    };
    const Case cases[] = {
        {std::nullopt, ModifierTriggerKey::rightControl},
        {u"leftOption"_s, ModifierTriggerKey::leftOption},
        {u"fn"_s, ModifierTriggerKey::fn},
        {u"LeftOption"_s, ModifierTriggerKey::rightControl},
        {u""_s, ModifierTriggerKey::rightControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<absent>"_s).toStdString());
        FakeSettingsStore settings;
        if (c.stored)
            settings.seed(u"holdToRecordTriggerKey"_s, *c.stored);
        EXPECT_EQ(loadStoredModifierTriggerKey(settings), c.key);
    }
}
