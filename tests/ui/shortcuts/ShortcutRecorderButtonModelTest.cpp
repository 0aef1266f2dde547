/*
 * Checks the key-combination recorder without a window, through the callbacks that RecorderFixture
 * supplies for the binding, the owner's refusal, the conflict messages and the grabs. A click
 * starts the recording, a key press with its Qt modifiers is turned into a Carbon key code and
 * mask, and the result is either written to the binding or reported as a conflict. The table
 * covers presses that end a recording, accepted or refused. The single tests cover what keeps it
 * listening, what cancels it, and the pairing of every suspension of the grabs with its release.
 */
#include "RecorderFixture.h"
#include "support/PrintTo.h"
#include "ui/shortcuts/ShortcutRecorderTexts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using K = FakeKeyboardKeymap;

namespace {

// The press table keeps pointers to these two strings, so they live at namespace scope and outlast
// each parameter.
const QString kConflict = ShortcutRecorderTexts::kSystemConflict.text();
const QString kMissing = ShortcutRecorderTexts::kMissingModifier.text();

// One press and its outcome. Exactly one of stored and refusal is set: the test dereferences
// refusal whenever stored is empty, so a refused row without a message would crash it.
struct PressCase {
    const char* name;
    quint32 x11KeyCode;
    Qt::KeyboardModifiers modifiers;
    // Stored when accepted; none when refused.
    std::optional<KeyboardShortcut> stored;
    // The refusal's message when refused.
    const QString* refusal;
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

class RecordedPress : public testing::TestWithParam<PressCase> {};

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

} // namespace

TEST_P(RecordedPress, endsTheRecordingWithItsOutcome) {
    const PressCase& c = GetParam();
    RecorderFixture f;
    // True means the key was consumed, not that it was accepted: refused combinations return true
    // as well, so they reach nothing behind the recorder.
    EXPECT_TRUE(f.record(c.x11KeyCode, c.modifiers)) << "the press goes no further";
    EXPECT_FALSE(f.recorder->isRecording());
    EXPECT_EQ(f.recorder->title(), f.recorder->currentTitle());
    if (c.stored) {
        EXPECT_EQ(f.bound, c.stored);
        // For CtrlZero the stored value equals the binding the fixture starts with, so the empty
        // conflict list is what tells that acceptance from a refusal.
        EXPECT_TRUE(f.conflicts.isEmpty());
    } else {
        EXPECT_EQ(f.bound, KeyboardShortcut::commandZero()) << "the binding stays";
        EXPECT_EQ(f.conflicts, QStringList{*c.refusal});
    }
    // One true and one false, in that order, whether the press was stored or refused. A missing
    // false would leave the grabs set aside after the recording.
    EXPECT_EQ(f.suspensions, (std::vector<bool>{true, false})) << "grabs set aside and taken back";
}

// The mask is the sum of the modifier bits: Ctrl gives 0x100 and Shift 0x200, so Ctrl+Shift+K
// becomes key 40 with 0x300. Alt gives 0x800, which is why Alt+S is stored while Ctrl+S, the same
// key 1 with 0x100, is a system conflict.
INSTANTIATE_TEST_SUITE_P(
    Presses, RecordedPress,
    testing::Values(
        PressCase{"CtrlShiftK", K::kK, kCtrl | Qt::ShiftModifier, KeyboardShortcut{40, 0x300}, nullptr},
        PressCase{"CtrlS", K::kS, kCtrl, std::nullopt, &kConflict},
        PressCase{"CtrlQ", K::kQ, kCtrl, std::nullopt, &kConflict},
        PressCase{"CtrlW", K::kW, kCtrl, std::nullopt, &kConflict},
        PressCase{"AltS", K::kS, Qt::AltModifier, KeyboardShortcut{1, 0x800}, nullptr},
        PressCase{"ShiftA", K::kA, Qt::ShiftModifier, KeyboardShortcut{0, 0x200}, nullptr},
        PressCase{"CtrlZero", K::kZero, kCtrl, KeyboardShortcut::commandZero(), nullptr},
        PressCase{"F13", K::kF13, Qt::NoModifier, KeyboardShortcut{105, 0}, nullptr},
        PressCase{"F20", K::kF20, Qt::NoModifier, KeyboardShortcut{90, 0}, nullptr},
        PressCase{"Escape", K::kEscape, Qt::NoModifier, std::nullopt, &kMissing},
        PressCase{"Space", K::kSpace, Qt::NoModifier, std::nullopt, &kMissing},
        PressCase{"F1", K::kF1, Qt::NoModifier, std::nullopt, &kMissing},
        PressCase{"F12", K::kF12, Qt::NoModifier, std::nullopt, &kMissing},
        // Super and the keypad flag add nothing: a letter with them alone
        // has no modifier, and Ctrl+Super+S is Command-S.
        PressCase{"SuperS", K::kS, Qt::MetaModifier, std::nullopt, &kMissing},
        PressCase{"CtrlSuperS", K::kS, kCtrl | Qt::MetaModifier, std::nullopt, &kConflict}),
    [](const testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

TEST(ShortcutRecorderButtonModel, theOwnersRefusalIsShownAndTheBindingStays) {
    RecorderFixture f;
    // Ctrl+Shift+K passes the general rules, as the table shows, so the only thing that can turn
    // it down here is the owner's check.
    f.refused = KeyboardShortcut{40, 0x300};
    EXPECT_TRUE(f.record(K::kK, kCtrl | Qt::ShiftModifier));
    EXPECT_EQ(f.conflicts, QStringList{u"taken by the other shortcut"_s});
    EXPECT_EQ(f.bound, KeyboardShortcut::commandZero());
    EXPECT_FALSE(f.recorder->isRecording());
}

TEST(ShortcutRecorderButtonModel, aKeyTakesTheNameTheLayoutGivesIt) {
    RecorderFixture f;
    // QWERTZ: the key at the US Y types Z, and Ctrl+Z there is Command-Z.
    f.keymap.keysyms[K::kY] = 'z';
    // Shift is added because Command-Z alone is a system conflict and would never be stored. With
    // it the press gives 6 for Z and 0x100 + 0x200 = 0x300.
    f.record(K::kY, kCtrl | Qt::ShiftModifier);
    EXPECT_EQ(f.bound, (KeyboardShortcut{6, 0x300}));
}

TEST(ShortcutRecorderButtonModel, modifiersAloneAndUnnamedKeysLeaveItListening) {
    RecorderFixture f;
    f.recorder->buttonClicked();
    // A modifier pressed alone is not taken, since the user is still building the combination.
    // Taking it would end the recording before the real key arrives.
    for (quint32 modifier : {K::kLeftControl, K::kRightControl, K::kLeftShift, K::kLeftAlt, K::kLeftSuper})
        EXPECT_FALSE(f.recorder->handleRecordedKeyDown(modifier, int(kCtrl))) << modifier;
    // This key has no Carbon code, so nothing can be stored, yet the press is consumed: it must
    // not act elsewhere while the recorder listens.
    EXPECT_TRUE(f.recorder->handleRecordedKeyDown(K::kLessGreater, int(kCtrl))) << "held by the recorder";
    EXPECT_TRUE(f.recorder->isRecording());
    EXPECT_TRUE(f.conflicts.isEmpty());
    EXPECT_EQ(f.bound, KeyboardShortcut::commandZero());
    f.recorder->handleRecordedKeyDown(K::kK, int(kCtrl));
    // The same recording is still open after the six presses before it, and this one completes it
    // with Ctrl alone, 0x100.
    EXPECT_EQ(f.bound, (KeyboardShortcut{40, 0x100}));
}

TEST(ShortcutRecorderButtonModel, aSecondClickCancelsAndKeysWhileIdleAreNotTaken) {
    RecorderFixture f;
    QSignalSpy titles(f.recorder.get(), &ShortcutRecorderButtonModel::titleChanged);
    EXPECT_FALSE(f.recorder->handleRecordedKeyDown(K::kK, int(kCtrl))) << "idle";
    f.recorder->buttonClicked();
    EXPECT_TRUE(f.recorder->isRecording());
    EXPECT_EQ(f.recorder->title(), ShortcutRecorderTexts::kPressShortcut.text());
    f.recorder->buttonClicked();
    EXPECT_FALSE(f.recorder->isRecording());
    // After the cancel the title falls back from the prompt to the binding, which was not touched.
    EXPECT_EQ(f.recorder->title(), KeyboardShortcut::commandZero().displayText());
    EXPECT_EQ(f.bound, KeyboardShortcut::commandZero());
    EXPECT_TRUE(f.conflicts.isEmpty());
    EXPECT_EQ(f.suspensions, (std::vector<bool>{true, false}));
    // One change when the listening starts and one when it is cancelled. The key pressed while
    // idle adds none.
    EXPECT_EQ(titles.count(), 2);
    EXPECT_FALSE(f.recorder->handleRecordedKeyDown(K::kK, int(kCtrl))) << "cancelled";
    EXPECT_EQ(f.bound, KeyboardShortcut::commandZero());
}

TEST(ShortcutRecorderButtonModel, anUnboundRecorderSaysSo) {
    RecorderFixture f;
    // The fixture changes the binding behind the recorder's back; the title follows because the
    // binding is read through the callback rather than kept from construction.
    f.bound.reset();
    EXPECT_EQ(f.recorder->title(), ShortcutRecorderTexts::kNotSet.text());
    EXPECT_NE(f.recorder->title(), u"shortcut_not_set"_s) << "an English text, not the key";
}

TEST(ShortcutRecorderButtonModel, aRecorderThatGoesWhileListeningGivesTheGrabsBack) {
    RecorderFixture f;
    f.recorder->buttonClicked();
    // Destruction has to give the grabs back just as a cancel does, since no later call on this
    // recorder can.
    f.recorder.reset();
    EXPECT_EQ(f.suspensions, (std::vector<bool>{true, false}));

    RecorderFixture idle;
    idle.recorder.reset();
    // A false without an earlier true would break the pairing, so an idle recorder's destructor
    // stays silent.
    EXPECT_TRUE(idle.suspensions.empty()) << "nothing was set aside";
}
