// The two hot-key shortcuts: their stored form, their texts and the
// manager's setters with their refusals.
#include "state/KeyboardShortcutManager.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages. The
// flags print in hex to match the tables below, so {49, 6656} shows as {49, 0x1a00}; std::dec then
// puts the stream back, because GoogleTest goes on writing to it.
void PrintTo(const KeyboardShortcut& shortcut, std::ostream* out) {
    *out << "{" << shortcut.keyCode << ", 0x" << std::hex << shortcut.modifierFlags << std::dec << "}";
}

// The INI store hands back the JSON as text or bytes, a structured store as a
// map; anything short of two unsigned 32-bit integers is unreadable.
TEST(KeyboardShortcutManager, readsStoredShortcutsAndFallsBackWhenUnreadable) {
    struct Case {
        const char* name;
        // No value means that the store is left without the key, which is a different case from a
        // value that cannot be read.
        std::optional<QVariant> stored;
        // No value stands for "nothing usable was stored". The two shortcuts answer that
        // differently: the toggle falls back to {29, 0x100}, the copy shortcut stays unset.
        std::optional<KeyboardShortcut> expected;
    };
    // The numbers in the JSON are decimal: 6656 is 0x1A00, and 4294967295 is 0xFFFFFFFF, the
    // largest value accepted, so 4294967296 is the first one refused. Member order and extra
    // members do not matter, as the bytes row shows.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"text", QVariant(u"{\"keyCode\":49,\"modifierFlags\":6656}"_s), KeyboardShortcut {49, 0x1A00}},
        {"bytes", QVariant(QByteArray(R"({"modifierFlags":256,"keyCode":40,"extra":true})")), KeyboardShortcut {40, 0x100}},
        {"map", QVariant(QVariantMap {{u"keyCode"_s, 8}, {u"modifierFlags"_s, 0}}), KeyboardShortcut {8, 0}},
        {"largest flags", QVariant(u"{\"keyCode\":0,\"modifierFlags\":4294967295}"_s),
         KeyboardShortcut {0, 0xFFFFFFFF}},
        {"not JSON", QVariant(u"not json"_s), std::nullopt},
        {"no modifierFlags", QVariant(u"{\"keyCode\":12}"_s), std::nullopt},
        {"negative", QVariant(u"{\"keyCode\":-1,\"modifierFlags\":0}"_s), std::nullopt},
        {"past 32 bits", QVariant(u"{\"keyCode\":4294967296,\"modifierFlags\":0}"_s), std::nullopt},
        {"fraction", QVariant(u"{\"keyCode\":1.5,\"modifierFlags\":0}"_s), std::nullopt},
        {"text member", QVariant(u"{\"keyCode\":\"29\",\"modifierFlags\":256}"_s), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        if (c.stored) {
            // Both keys get the same value, so one table covers both shortcuts. It also shows that
            // reading does not apply the setters' refusal: the text row leaves both shortcuts at
            // {49, 0x1A00}.
            settings.seed(u"toggleRecordingShortcut"_s, *c.stored);
            settings.seed(u"copyLastTranscriptionShortcut"_s, *c.stored);
        }
        const KeyboardShortcutManager manager(settings);
        EXPECT_EQ(manager.toggleShortcut(), c.expected.value_or(KeyboardShortcut {29, 0x100}));
        EXPECT_EQ(manager.copyLastTranscriptionShortcut(), c.expected);
        // Nothing is written back.
        EXPECT_EQ(settings.contains(u"toggleRecordingShortcut"_s), c.stored.has_value());
    }
}

// The keys as this keyboard labels them: Ctrl for Command and for Control
// (the grab presses both as Ctrl), Alt for Option, in the order Qt's menus
// show a key sequence.
TEST(KeyboardShortcut, displayTextNamesTheKeysAsThisKeyboardLabelsThem) {
    struct Case {
        KeyboardShortcut shortcut;
        QString expected;
    };
    // The flags add up bit by bit: 0x1A00 is 0x1000 (Ctrl) + 0x800 (Alt) + 0x200 (Shift). 0x1B00
    // adds 0x100, which is Ctrl as well, and the text still names Ctrl once. A key code without a
    // name falls back to "Key" and its number, with any modifiers still in front.
    const Case cases[] = {
        {{29, 0x100}, u"Ctrl+0"_s},
        {{40, 0x300}, u"Ctrl+Shift+K"_s},
        {{49, 0x1A00}, u"Ctrl+Alt+Shift+Space"_s},
        {{122, 0x1B00}, u"Ctrl+Alt+Shift+F1"_s},
        {{105, 0}, u"F13"_s},
        {{90, 0}, u"F20"_s},
        {{36, 0x100}, u"Ctrl+Return"_s},
        {{51, 0x800}, u"Alt+Backspace"_s},
        {{117, 0}, u"Delete"_s},
        {{126, 0x800}, u"Alt+↑"_s},
        {{39, 0}, u"'"_s},
        {{50, 0x1000}, u"Ctrl+`"_s},
        // Other bits of the mask pass through and show nothing.
        {{29, 0x80100}, u"Ctrl+0"_s},
        {{200, 0}, u"Key 200"_s},
        {{52, 0x100}, u"Ctrl+Key 52"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(c.shortcut.displayText(), c.expected);
    }
}

TEST(KeyboardShortcut, storedFormReadsBack) {
    // The second value has all 32 bits set in both members, so a conversion through a signed int
    // on either way would make the comparison fail.
    for (const KeyboardShortcut shortcut : {KeyboardShortcut {29, 0x100}, KeyboardShortcut {0xFFFFFFFF, 0xFFFFFFFF}}) {
        const QJsonObject stored = shortcut.toJson();
        // QJsonObject returns its keys sorted, so this checks which members exist and not the
        // order in which they were inserted.
        EXPECT_EQ(stored.keys(), (QStringList {u"keyCode"_s, u"modifierFlags"_s}));
        EXPECT_EQ(KeyboardShortcut::fromJson(stored), shortcut);
    }
}

TEST(KeyboardShortcut, menuKeyEquivalentIsTheMenuCharacterOrTheLowerCaseAnsiCharacter) {
    struct Case {
        // Kept at full width so that the last row reaches the function whole: the low 16 bits of
        // 0x1001D are 0x1D, which is 29, and a lookup that cut the code short would answer "0".
        quint32 keyCode;
        QString expected;
    };
    const Case cases[] = {
        {36, u"\r"_s},
        {48, u"\t"_s},
        {49, u" "_s},
        {51, u"\b"_s},
        {53, u"\x1b"_s},
        {117, u"\uF728"_s},
        {123, u"\uF702"_s},
        {124, u"\uF703"_s},
        {125, u"\uF701"_s},
        {126, u"\uF700"_s},
        {122, u"\uF704"_s},
        {109, u"\uF70D"_s},
        {103, u"\uF70E"_s},
        {90, u"\uF717"_s},
        {0, u"a"_s},
        {40, u"k"_s},
        {29, u"0"_s},
        {39, u"'"_s},
        {42, u"\\"_s},
        {50, u"`"_s},
        // No character: the menu item shows no key equivalent.
        {200, QString()},
        {52, QString()},
        // Beyond 16 bits, not key 29.
        {0x1001D, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(KeyboardShortcut::menuKeyEquivalent(c.keyCode), c.expected);
    }
}

TEST(KeyboardShortcut, menuKeySequenceShowsTheEquivalentWithTheGrabsModifiers) {
    // A sequence has no counterpart to the "Key 200" text that displayText falls back to: a key
    // code without a menu character gives no sequence at all, even when modifiers are set.
    struct Case {
        KeyboardShortcut shortcut;
        QString expected;  // portable text; empty for no sequence
    };
    const Case cases[] = {
        {{29, 0x100}, u"Ctrl+0"_s},
        {{40, 0x300}, u"Ctrl+Shift+K"_s},
        {{49, 0x1A00}, u"Ctrl+Alt+Shift+Space"_s},
        // Command and Control are one modifier under X.
        {{29, 0x1100}, u"Ctrl+0"_s},
        {{29, 0x80100}, u"Ctrl+0"_s},
        {{126, 0x800}, u"Alt+Up"_s},
        {{123, 0}, u"Left"_s},
        {{117, 0}, u"Del"_s},
        {{51, 0}, u"Backspace"_s},
        {{53, 0x200}, u"Shift+Esc"_s},
        {{36, 0x100}, u"Ctrl+Return"_s},
        {{48, 0}, u"Tab"_s},
        {{122, 0x1000}, u"Ctrl+F1"_s},
        {{90, 0}, u"F20"_s},
        {{39, 0x100}, u"Ctrl+'"_s},
        {{200, 0x100}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const QKeySequence sequence = c.shortcut.menuKeySequence();
        // The sequences are compared, not their texts, and the expected one is parsed as portable
        // text, so the result does not depend on the locale or on the platform's way of naming
        // keys.
        EXPECT_EQ(sequence, QKeySequence::fromString(c.expected, QKeySequence::PortableText));
        // For {200, 0x100} this rules out a sequence that holds the modifier alone.
        EXPECT_EQ(sequence.isEmpty(), c.expected.isEmpty());
    }
}

namespace {

// This is also the toggle shortcut's default: what a manager reports when no toggle is stored, and
// what a reset restores. The cases below rely on that wherever storedToggle is empty.
const KeyboardShortcut kCommandZero {29, 0x100};
// Shares its key with kCommandZero and differs only in the flags, to show that a clash needs both
// key and modifiers to be equal.
const KeyboardShortcut kCommandShiftZero {29, 0x300};
const KeyboardShortcut kCommandShiftK {40, 0x300};

// Seeds go through toJson and are stored as a byte array, the same form that the setters write, so
// a seeded case starts as if an earlier manager had saved it.
QVariant storedForm(const KeyboardShortcut& shortcut) {
    return QVariant(QJsonDocument(shortcut.toJson()).toJson(QJsonDocument::Compact));
}

} // namespace

// Each case starts from the stored values, runs one operation, and checks
// the answer, both shortcuts, what a later manager reads back from the store
// and the line printed.
TEST(KeyboardShortcutManager, settersStoreTheirValuesAndRefuseABoundCombination) {
    using Operation = std::function<bool(KeyboardShortcutManager&)>;
    struct Case {
        const char* name;
        std::optional<QVariant> storedToggle;
        std::optional<QVariant> storedCopy;
        Operation operation;
        // Carries meaning for the copy setter and the reset only; the setToggle wrapper answers
        // true whatever happens.
        bool expectedResult;
        KeyboardShortcut expectedToggle;
        std::optional<KeyboardShortcut> expectedCopy;
        // The complete output expected, so an empty list asserts that the operation printed
        // nothing.
        QStringList expectedLines;
    };
    const auto setCopy = [](std::optional<KeyboardShortcut> shortcut) {
        // The shortcut is captured by value because the operation runs later, in the loop, when
        // the argument of setCopy no longer exists.
        return Operation([shortcut](KeyboardShortcutManager& m) { return m.setCopyLastTranscriptionShortcut(shortcut); });
    };
    const auto setToggle = [](KeyboardShortcut shortcut) {
        return Operation([shortcut](KeyboardShortcutManager& m) {
            m.setToggleShortcut(shortcut);
            return true;
        });
    };
    const Operation reset = [](KeyboardShortcutManager& m) { return m.resetToggleShortcut(); };
    // A clash is judged against the current values, not the defaults. With the toggle stored as
    // {40, 0x300}, its default {29, 0x100} is free for the copy shortcut; with no toggle stored,
    // the same request is refused and the copy shortcut keeps {40, 0x300}.
    const Case cases[] = {
        {"copy set to the toggle shortcut is refused", std::nullopt, storedForm(kCommandShiftK), setCopy(kCommandZero),
         false, kCommandZero, kCommandShiftK,
         {u"KeyboardShortcutManager: refused copy-last-transcription shortcut Ctrl+0 — already bound to toggleRecording"_s}},
        {"copy set", std::nullopt, std::nullopt, setCopy(KeyboardShortcut {49, 0x1A00}), true, kCommandZero,
         KeyboardShortcut {49, 0x1A00}, {}},
        {"copy set to a combination the toggle left", storedForm(kCommandShiftK), std::nullopt, setCopy(kCommandZero),
         true, kCommandShiftK, kCommandZero, {}},
        {"copy cleared", std::nullopt, storedForm(kCommandShiftK), setCopy(std::nullopt), true, kCommandZero,
         std::nullopt, {}},
        {"reset refused while the copy shortcut is Command-0", storedForm(kCommandShiftK), storedForm(kCommandZero),
         reset, false, kCommandShiftK, kCommandZero,
         {u"KeyboardShortcutManager: reset to Ctrl+0 refused — already bound to copyLastTranscription"_s}},
        {"reset beside Command-Shift-0", storedForm(kCommandShiftK), storedForm(kCommandShiftZero), reset, true,
         kCommandZero, kCommandShiftZero, {}},
        {"reset with no copy shortcut", storedForm(kCommandShiftK), std::nullopt, reset, true, kCommandZero,
         std::nullopt, {}},
        // The page refuses this combination before it sets it; the manager
        // itself takes whatever it is given.
        {"toggle set to the copy shortcut", std::nullopt, storedForm(kCommandShiftK), setToggle(kCommandShiftK), true,
         kCommandShiftK, kCommandShiftK, {}},
        {"toggle set to a key without a name", std::nullopt, std::nullopt, setToggle(KeyboardShortcut {200, 0}), true,
         KeyboardShortcut {200, 0}, std::nullopt, {}},
        {"toggle set over an unreadable stored value", QVariant(u"{\"keyCode\":12}"_s), std::nullopt,
         setToggle(KeyboardShortcut {12, 0x100}), true, KeyboardShortcut {12, 0x100}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        if (c.storedToggle)
            settings.seed(u"toggleRecordingShortcut"_s, *c.storedToggle);
        if (c.storedCopy)
            settings.seed(u"copyLastTranscriptionShortcut"_s, *c.storedCopy);
        KeyboardShortcutManager manager(settings);
        // Created after the manager, so that anything printed while the manager is constructed
        // stays out of the comparison at the end.
        LogCapture log;

        EXPECT_EQ(c.operation(manager), c.expectedResult);

        EXPECT_EQ(manager.toggleShortcut(), c.expectedToggle);
        EXPECT_EQ(manager.copyLastTranscriptionShortcut(), c.expectedCopy);
        // A second manager on the same store shows that the value was saved and is not just held
        // in the first manager's memory.
        const KeyboardShortcutManager reread(settings);
        EXPECT_EQ(reread.toggleShortcut(), c.expectedToggle);
        EXPECT_EQ(reread.copyLastTranscriptionShortcut(), c.expectedCopy);
        // A cleared copy shortcut leaves no key behind, not a null value.
        EXPECT_EQ(settings.contains(u"copyLastTranscriptionShortcut"_s), c.expectedCopy.has_value());
        if (!c.expectedResult) {
            // A refusal has to come before the store is touched. Comparing values alone would miss
            // a write that is undone afterwards. Seeding does not count as a write here.
            EXPECT_TRUE(settings.writes().isEmpty());
            EXPECT_TRUE(settings.removals().isEmpty());
        }
        EXPECT_EQ(log.lines(), c.expectedLines);
    }
}

// The original store keeps the JSON as data, and so does this one: the INI
// file holds it as a byte array, not as a text.
TEST(KeyboardShortcutManager, storesTheJsonAsBytes) {
    FakeSettingsStore settings;
    KeyboardShortcutManager manager(settings);
    manager.setToggleShortcut(kCommandShiftK);
    // Accepted because it differs from the toggle set just before. The test stops if it is
    // refused, since the loop below needs both keys in the store.
    ASSERT_TRUE(manager.setCopyLastTranscriptionShortcut(KeyboardShortcut {49, 0x1A00}));

    for (const QString& key : {u"toggleRecordingShortcut"_s, u"copyLastTranscriptionShortcut"_s}) {
        SCOPED_TRACE(key.toStdString());
        // Read straight from the store: a manager accepts text as well as bytes, so reading back
        // through one would not reveal the stored type.
        const QVariant stored = settings.values().value(key);
        EXPECT_EQ(stored.typeId(), QMetaType::QByteArray);
        const QJsonObject object = QJsonDocument::fromJson(stored.toByteArray()).object();
        EXPECT_EQ(object.keys(), (QStringList {u"keyCode"_s, u"modifierFlags"_s}));
    }
    EXPECT_EQ(KeyboardShortcut::fromJson(
                  QJsonDocument::fromJson(settings.values().value(u"toggleRecordingShortcut"_s).toByteArray()).object()),
              kCommandShiftK);
}

TEST(KeyboardShortcutManager, notifiesOnlyWhenAShortcutChanges) {
    FakeSettingsStore settings;
    // The copy shortcut starts on the toggle's default and the toggle on {40, 0x300}. Each
    // therefore holds the combination that the other is about to ask for, and both requests below
    // are refused.
    settings.seed(u"copyLastTranscriptionShortcut"_s, storedForm(kCommandZero));
    settings.seed(u"toggleRecordingShortcut"_s, storedForm(kCommandShiftK));
    KeyboardShortcutManager manager(settings);
    QSignalSpy toggleChanges(&manager, &KeyboardShortcutManager::toggleShortcutChanged);
    QSignalSpy copyChanges(&manager, &KeyboardShortcutManager::copyLastTranscriptionShortcutChanged);

    EXPECT_FALSE(manager.resetToggleShortcut());
    EXPECT_FALSE(manager.setCopyLastTranscriptionShortcut(kCommandShiftK));
    // Not a refusal: the toggle already has this value, and setting it again must not notify.
    manager.setToggleShortcut(kCommandShiftK);
    EXPECT_EQ(toggleChanges.count(), 0);
    EXPECT_EQ(copyChanges.count(), 0);

    // Has to come before the resets, because it frees {29, 0x100}. Clearing twice succeeds twice
    // but notifies once, and the same holds for the two resets.
    EXPECT_TRUE(manager.setCopyLastTranscriptionShortcut(std::nullopt));
    EXPECT_TRUE(manager.setCopyLastTranscriptionShortcut(std::nullopt));
    EXPECT_EQ(copyChanges.count(), 1);
    EXPECT_TRUE(manager.resetToggleShortcut());
    EXPECT_TRUE(manager.resetToggleShortcut());
    EXPECT_EQ(toggleChanges.count(), 1);
    // The value is already there when observers hear of it.
    QObject::connect(&manager, &KeyboardShortcutManager::copyLastTranscriptionShortcutChanged, [&] {
        // Runs inside the setter call below, since a connection without a context object is
        // direct. The setter must therefore store the new value before it emits.
        EXPECT_EQ(manager.copyLastTranscriptionShortcut(), kCommandShiftK);
    });
    // The same request was refused earlier. It succeeds now because the reset moved the toggle
    // from {40, 0x300} to {29, 0x100}.
    EXPECT_TRUE(manager.setCopyLastTranscriptionShortcut(kCommandShiftK));
    EXPECT_EQ(copyChanges.count(), 2);
}
