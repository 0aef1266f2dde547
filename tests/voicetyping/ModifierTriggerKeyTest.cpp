/*
 * Checks the functions that turn a modifier trigger key into its raw text, its name, its key code
 * and its stored setting, and back again. Raw text is the stored form, so storing and loading must
 * agree on it exactly, and anything unreadable falls back to the right Control key. A recorded key
 * press goes the other way, from key code and flags to a key or to none.
 */
#include "voicetyping/ModifierTriggerKey.h"

#include "platform/keyboard/KeyboardEvents.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A key cap and a sentence name the key as this keyboard labels it, never by
// another system's symbols or key names; the log lines keep their own form.
TEST(ModifierTriggerKey, eachKeyHasItsRawTextAndItsNameOnThisKeyboard) {
    // Both lists follow the order of allModifierTriggerKeys(), since the loop pairs them by index.
    // A key added or moved there needs the same change in both lists and in the count of 10.
    const QStringList raws{u"fn"_s,          u"leftShift"_s,    u"rightShift"_s,  u"leftOption"_s,
                           u"rightOption"_s, u"leftControl"_s,  u"rightControl"_s, u"leftCommand"_s,
                           u"rightCommand"_s, u"capsLock"_s};
    const QStringList names{u"Fn"_s,           u"Left Shift"_s,   u"Right Shift"_s,   u"Left Alt"_s,
                            u"Right Alt"_s,    u"Left Control"_s, u"Right Control"_s, u"Left Super"_s,
                            u"Right Super"_s,  u"Caps Lock"_s};
    ASSERT_EQ(allModifierTriggerKeys().size(), 10u);
    for (int index = 0; index < 10; ++index) {
        const ModifierTriggerKey key = allModifierTriggerKeys()[static_cast<std::size_t>(index)];
        EXPECT_EQ(modifierTriggerKeyRawText(key), raws[index]);
        EXPECT_EQ(modifierTriggerKeyName(key), names[index]);
        // The raw text has to lead back to the same key, or a stored choice would load as another
        // one.
        EXPECT_EQ(modifierTriggerKeyFromRaw(raws[index]), key);
    }
    // The display name is the plain name with the key's symbol in brackets after it.
    EXPECT_EQ(modifierTriggerKeyDisplayName(ModifierTriggerKey::rightControl), u"Right Control (⌃)"_s);
}

TEST(ModifierTriggerKey, theStoredKeyReadsOnlyExactRawTextsAndDefaultsToRightControl) {
    struct Case {
        std::optional<QString> stored;
        ModifierTriggerKey key;
    };
    // The match is exact, including case: "LeftOption" and an empty text are both unknown and give
    // the default, just as an absent setting does.
    const Case cases[] = {
        {std::nullopt, ModifierTriggerKey::rightControl},
        {u"leftOption"_s, ModifierTriggerKey::leftOption},
        {u"rightCommand"_s, ModifierTriggerKey::rightCommand},
        {u"fn"_s, ModifierTriggerKey::fn},
        {u"LeftOption"_s, ModifierTriggerKey::rightControl},
        {u""_s, ModifierTriggerKey::rightControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<absent>"_s).toStdString());
        FakeSettingsStore settings;
        // Leaving the store unseeded tests a missing setting, which is a different case from one
        // stored as empty text.
        if (c.stored)
            settings.seed(u"holdToRecordTriggerKey"_s, *c.stored);
        EXPECT_EQ(loadStoredModifierTriggerKey(settings), c.key);
    }
}

TEST(ModifierTriggerKey, aStoredKeyReadsBack) {
    FakeSettingsStore settings;
    storeModifierTriggerKey(settings, ModifierTriggerKey::capsLock);
    // Looking at the raw value as well pins the setting's name and form; a round trip alone would
    // pass if both functions changed together.
    EXPECT_EQ(settings.values().value(u"holdToRecordTriggerKey"_s).toString(), u"capsLock"_s);
    EXPECT_EQ(loadStoredModifierTriggerKey(settings), ModifierTriggerKey::capsLock);
}

// Only Fn alone among the modifier flags names Fn; otherwise the key code
// decides, and a key that is no modifier names none.
TEST(ModifierTriggerKey, aRecordedKeyPressNamesItsKey) {
    struct Case {
        quint16 keyCode;
        quint64 flags;
        std::optional<ModifierTriggerKey> key;
    };
    // Flags of secondaryFn alone give Fn even with key code 0, while shift together with
    // secondaryFn leaves the choice to code 60, the right Shift. Code 63 without the flag names no
    // key, and code 36 stays none even with control held, because a flag alone does not make it a
    // modifier.
    const Case cases[] = {
        {57, 0, ModifierTriggerKey::capsLock},
        {63, KeyEventFlags::secondaryFn, ModifierTriggerKey::fn},
        {0, KeyEventFlags::secondaryFn, ModifierTriggerKey::fn},
        {60, KeyEventFlags::shift | KeyEventFlags::secondaryFn, ModifierTriggerKey::rightShift},
        {54, KeyEventFlags::command, ModifierTriggerKey::rightCommand},
        {55, 0, ModifierTriggerKey::leftCommand},
        {56, KeyEventFlags::shift, ModifierTriggerKey::leftShift},
        {58, KeyEventFlags::alternate, ModifierTriggerKey::leftOption},
        {59, KeyEventFlags::control, ModifierTriggerKey::leftControl},
        {61, KeyEventFlags::alternate, ModifierTriggerKey::rightOption},
        {62, KeyEventFlags::control, ModifierTriggerKey::rightControl},
        {0, 0, std::nullopt},
        {53, 0, std::nullopt},
        {63, 0, std::nullopt},
        {36, KeyEventFlags::control, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code=" << c.keyCode << " flags=" << std::hex << c.flags);
        EXPECT_EQ(modifierTriggerKeyFromKeyEvent(c.keyCode, c.flags), c.key);
    }
}

TEST(ModifierTriggerKey, sideKeysHaveTheirKeyCodeAndFnAndCapsLockNone) {
    EXPECT_EQ(modifierTriggerKeyCode(ModifierTriggerKey::fn), std::nullopt);
    EXPECT_EQ(modifierTriggerKeyCode(ModifierTriggerKey::capsLock), std::nullopt);
    // For keys that have a code, that code with the key's own held flag must name the same key
    // again; Fn and Caps Lock have no code and are skipped.
    for (const ModifierTriggerKey key : allModifierTriggerKeys()) {
        if (const std::optional<quint16> code = modifierTriggerKeyCode(key)) {
            EXPECT_EQ(modifierTriggerKeyFromKeyEvent(*code, modifierTriggerKeyHeldFlag(key)), key);
        }
    }
}
