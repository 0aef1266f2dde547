/*
 * Tests the plain functions behind the recorder, with no recorder or window involved. They turn Qt
 * modifiers into a Carbon mask, turn an X11 key into a Carbon key code by way of the keymap's
 * keysym, and sort the resulting pair into acceptable, system conflict or missing modifier. The
 * sorting is tested with numeric codes and masks from a table, so it does not depend on either
 * conversion. The last test walks the key code table in both directions.
 */
#include "ui/shortcuts/ShortcutRecorderRules.h"

#include "FakeKeyboardKeymap.h"
#include "platform/hotkeys/CarbonKeyCodes.h"

#include <gtest/gtest.h>

namespace {

// One key code and mask with the verdict expected for the pair. The name is written for reading
// and loses its hyphens before it becomes a test name.
struct CandidateCase {
    const char* name;
    quint32 keyCode;
    quint32 mask;
    ShortcutCandidateCheck expected;
};

void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }

// Carbon's modifier bits, one bit each, so masks combine with | and compare exactly: Command with
// Shift is 0x300.
constexpr quint32 kCommand = 0x100, kShift = 0x200, kOption = 0x800, kControl = 0x1000;
constexpr auto acceptable = ShortcutCandidateCheck::acceptable;
constexpr auto conflict = ShortcutCandidateCheck::systemConflict;
constexpr auto missing = ShortcutCandidateCheck::missingModifier;

class CandidateTable : public testing::TestWithParam<CandidateCase> {};

} // namespace

TEST_P(CandidateTable, sortsTheCombination) {
    const CandidateCase& c = GetParam();
    EXPECT_EQ(checkShortcutCandidate({c.keyCode, c.mask}), c.expected);
}

// The conflict rule compares the whole mask: S with 0x100 is refused, S with 0x300 is not. The
// bare function keys cannot be tested as a range, because their codes are out of order: F12 is
// 111, between F14 at 107 and F15 at 113, yet only F12 is refused. Hence a row for each of F13 to
// F20.
INSTANTIATE_TEST_SUITE_P(
    MaskByKey, CandidateTable,
    testing::Values(
        // Command alone with each of the twelve system keys.
        CandidateCase{"Command-A", 0, kCommand, conflict}, CandidateCase{"Command-S", 1, kCommand, conflict},
        CandidateCase{"Command-Z", 6, kCommand, conflict}, CandidateCase{"Command-X", 7, kCommand, conflict},
        CandidateCase{"Command-C", 8, kCommand, conflict}, CandidateCase{"Command-V", 9, kCommand, conflict},
        CandidateCase{"Command-Q", 12, kCommand, conflict}, CandidateCase{"Command-W", 13, kCommand, conflict},
        CandidateCase{"Command-R", 15, kCommand, conflict}, CandidateCase{"Command-O", 31, kCommand, conflict},
        CandidateCase{"Command-P", 35, kCommand, conflict}, CandidateCase{"Command-N", 45, kCommand, conflict},
        // Command alone with any other key, and other masks with the system keys.
        CandidateCase{"Command-0", 29, kCommand, acceptable}, CandidateCase{"Command-K", 40, kCommand, acceptable},
        CandidateCase{"Command-Shift-S", 1, kCommand | kShift, acceptable},
        CandidateCase{"Option-S", 1, kOption, acceptable}, CandidateCase{"Control-S", 1, kControl, acceptable},
        CandidateCase{"Shift-A", 0, kShift, acceptable},
        CandidateCase{"Command-Option-Q", 12, kCommand | kOption, acceptable},
        // No modifier: F13 to F20 only.
        CandidateCase{"F13", 105, 0, acceptable}, CandidateCase{"F14", 107, 0, acceptable},
        CandidateCase{"F15", 113, 0, acceptable}, CandidateCase{"F16", 106, 0, acceptable},
        CandidateCase{"F17", 64, 0, acceptable}, CandidateCase{"F18", 79, 0, acceptable},
        CandidateCase{"F19", 80, 0, acceptable}, CandidateCase{"F20", 90, 0, acceptable},
        CandidateCase{"F1", 122, 0, missing}, CandidateCase{"F12", 111, 0, missing},
        CandidateCase{"Escape", 53, 0, missing}, CandidateCase{"Return", 36, 0, missing},
        CandidateCase{"Space", 49, 0, missing}, CandidateCase{"S", 1, 0, missing}),
    [](const testing::TestParamInfo<CandidateCase>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in parameter names, so
        // Command-Shift-S becomes CommandShiftS. Names must still differ once the hyphens are
        // gone.
        std::erase(name, '-');
        return name;
    });

TEST(ShortcutRecorderRules, ctrlIsCommandAltIsOptionAndSuperAndTheLocksAddNothing) {
    EXPECT_EQ(carbonMaskOfQtModifiers(Qt::ControlModifier), kCommand);
    EXPECT_EQ(carbonMaskOfQtModifiers(Qt::ShiftModifier), kShift);
    EXPECT_EQ(carbonMaskOfQtModifiers(Qt::AltModifier), kOption);
    // The bits add up without disturbing each other: 0x100 | 0x200 | 0x800 = 0xB00.
    EXPECT_EQ(carbonMaskOfQtModifiers(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier),
              kCommand | kShift | kOption);
    // Zero rather than some unknown bit matters here: a stray bit would make Ctrl+Super+S differ
    // from Command-S and slip past the exact comparison of masks.
    EXPECT_EQ(carbonMaskOfQtModifiers(Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
}

TEST(ShortcutRecorderRules, aKeyIsNamedByTheCharacterItsFirstLevelTypes) {
    FakeKeyboardKeymap keymap;
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, FakeKeyboardKeymap::kS), 1u);
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, FakeKeyboardKeymap::kZero), 29u);
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, FakeKeyboardKeymap::kF13), 105u);
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, FakeKeyboardKeymap::kEscape), 53u);
    // German layout: the key where the US keyboard has Y types Z.
    keymap.keysyms[FakeKeyboardKeymap::kY] = 'z';
    // The result follows the keysym, not the position on the board: 6 is the code of Z in the
    // table above.
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, FakeKeyboardKeymap::kY), 6u);
    // A capital on the first level counts as its letter.
    keymap.keysyms[FakeKeyboardKeymap::kY] = 'Z';
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, FakeKeyboardKeymap::kY), 6u);
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, FakeKeyboardKeymap::kLessGreater), std::nullopt) << "no ANSI key";
    // A key code the keymap has no keysym for gives no value, the same answer as for a keysym
    // without a Carbon key.
    EXPECT_EQ(carbonKeyCodeOfX11Key(keymap, 250), std::nullopt) << "an empty key";
}

TEST(ShortcutRecorderRules, theKeysymTableRoundTrips) {
    // Codes with no keysym are skipped, as the table has gaps. For the rest, no two codes may
    // share a keysym: the way back could return only one of them, and the other code would fail
    // here.
    for (quint32 code = 0; code < 128; ++code) {
        const std::optional<quint32> keysym = keysymOfCarbonKeyCode(code);
        if (keysym) {
            EXPECT_EQ(carbonKeyCodeOfKeysym(*keysym), code) << code;
        }
    }
}
