/*
 * Covers the view models behind the two shortcut rows, one with a required binding and one whose
 * binding can be cleared. Each row owns a recorder; a press that is accepted goes through the
 * row's binding into the fixture and emits shortcutChanged, while a refusal opens an alert through
 * the dialog service. The rows check against each other's combination, so the fixture wires each
 * one's refusal to the other's value. Resetting and clearing skip the recorder's key handling, and
 * a reset still passes the refusal check.
 */
#include "FakeKeyboardKeymap.h"
#include "fakes/platform/FakeDialogService.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/shortcuts/ShortcutRecorderTexts.h"
#include "ui/shortcuts/ShortcutRecorderViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using K = FakeKeyboardKeymap;

namespace {

// What a reset is expected to store. The fixture's toggle starts with another combination, so a
// reset shows as a change.
const KeyboardShortcut kToggleDefault = KeyboardShortcut::commandZero();
constexpr KeyboardShortcut kRowCopy{8, 0x300}; // Command-Shift-C

// The two rows of the page over written bindings; the copy row refuses the
// toggle's combination, the toggle row the copy's, as the page does.
struct RowFixture {
    RowFixture() {
        // Builds a refusal check that keeps a reference to the optional, not a copy, so a test can
        // change the other row's value later and the check sees it. The argument must therefore be
        // an object that outlives the row; a temporary would leave the reference dangling.
        const auto refuse = [](const std::optional<KeyboardShortcut>& other) {
            return [&other](const KeyboardShortcut& s) -> std::optional<QString> {
                if (other && *other == s)
                    return u"Already used by the other shortcut"_s;
                return std::nullopt;
            };
        };
        toggleRow = std::make_unique<ShortcutRecorderViewModel>(
            ShortcutRecorderRowModel::Services{keymap, dialogs, refuse(copy), {}}, u"Toggle Recording"_s,
            ShortcutRecorderViewModel::Binding{[this] { return toggle; },
                                               [this](const KeyboardShortcut& s) { toggle = s; }});
        // toggle is not an optional, and passing it to refuse would bind the reference to a
        // temporary, so the check gets this member instead. It holds the value from construction:
        // the copy row goes on refusing Command-Shift-K even after a test changes toggle.
        toggleAsOptional = toggle;
        copyRow = std::make_unique<OptionalShortcutRecorderViewModel>(
            ShortcutRecorderRowModel::Services{keymap, dialogs, refuse(toggleAsOptional), {}},
            u"Copy Last Transcription"_s,
            OptionalShortcutRecorderViewModel::Binding{
                [this] { return copy; }, [this](const std::optional<KeyboardShortcut>& s) { copy = s; }});
    }
    // Expects an idle row, because the click is unconditional: on a row that is already listening
    // it would cancel, and the key would then not be taken.
    void record(ShortcutRecorderRowModel& row, quint32 key, Qt::KeyboardModifiers modifiers) {
        row.recorder()->buttonClicked();
        row.recorder()->handleRecordedKeyDown(key, int(modifiers));
    }

    K keymap;
    FakeDialogService dialogs;
    KeyboardShortcut toggle{40, 0x300}; // Command-Shift-K
    std::optional<KeyboardShortcut> toggleAsOptional;
    std::optional<KeyboardShortcut> copy = kRowCopy;
    // The rows come after the values, the keymap and the dialogs that their services and callbacks
    // refer to, so they are destroyed before them.
    std::unique_ptr<ShortcutRecorderViewModel> toggleRow;
    std::unique_ptr<OptionalShortcutRecorderViewModel> copyRow;
};

} // namespace

TEST(ShortcutRecorderViewModel, aRefusalShowsTheConflictAlertUntilOk) {
    RowFixture f;
    QSignalSpy alertChanges(f.toggleRow.get(), &ShortcutRecorderRowModel::conflictAlertChanged);
    f.record(*f.toggleRow, K::kS, Qt::ControlModifier);
    // Fatal on failure, since the lines below read the last dialog and need one to exist.
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().title, ShortcutRecorderTexts::kConflictTitle.text());
    EXPECT_EQ(f.dialogs.last().message, ShortcutRecorderTexts::kSystemConflict.text());
    EXPECT_EQ(f.dialogs.last().buttons, QStringList{ShortcutRecorderTexts::kOk.text()});
    EXPECT_TRUE(f.toggleRow->showingConflictAlert());
    EXPECT_EQ(f.toggleRow->conflictMessage(), ShortcutRecorderTexts::kSystemConflict.text());
    EXPECT_EQ(f.toggle, (KeyboardShortcut{40, 0x300}));
    f.dialogs.press(0);
    EXPECT_FALSE(f.toggleRow->showingConflictAlert());
    // One change when the alert opens and one when its only button, index 0, is pressed. The
    // refused Ctrl+S left the toggle as it was.
    EXPECT_EQ(alertChanges.count(), 2);
}

TEST(ShortcutRecorderViewModel, anAcceptedCombinationIsStoredAndTheRowSaysSo) {
    RowFixture f;
    QSignalSpy changes(f.toggleRow.get(), &ShortcutRecorderRowModel::shortcutChanged);
    QSignalSpy titles(f.toggleRow->recorder(), &ShortcutRecorderButtonModel::titleChanged);
    f.record(*f.toggleRow, K::kN, Qt::ControlModifier | Qt::AltModifier);
    // Key 45 is N, and Ctrl with Alt gives 0x100 + 0x800 = 0x900.
    EXPECT_EQ(f.toggle, (KeyboardShortcut{45, 0x900}));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f.toggleRow->recorder()->title(), (KeyboardShortcut{45, 0x900}).displayText());
    // At least the start and the end of the listening change the title. The exact number is left
    // open, since storing the value may announce the title once more.
    EXPECT_GE(titles.count(), 2);
    EXPECT_EQ(f.dialogs.count(), 0);
}

TEST(ShortcutRecorderViewModel, theCopyRowRefusesTheToggleCombination) {
    RowFixture f;
    // Ctrl+Shift+K is {40, 0x300}, the toggle's starting value, and no system conflict, so the
    // message can only come from the other row's check.
    f.record(*f.copyRow, K::kK, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().message, u"Already used by the other shortcut"_s);
    EXPECT_EQ(f.copy, kRowCopy);
}

TEST(ShortcutRecorderViewModel, resetStoresCommandZeroEvenWhenItIsAlreadyThere) {
    RowFixture f;
    QSignalSpy changes(f.toggleRow.get(), &ShortcutRecorderRowModel::shortcutChanged);
    f.toggleRow->resetToDefault();
    EXPECT_EQ(f.toggle, kToggleDefault);
    f.toggleRow->resetToDefault();
    // Two resets, two signals: the second stores the value that is already there and still
    // announces it. Skipping equal values would give 1.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(f.dialogs.count(), 0);
}

TEST(ShortcutRecorderViewModel, aRefusedResetPrintsItsLineShowsTheAlertAndKeepsTheShortcut) {
    RowFixture f;
    // Written after the rows were built; the toggle row's check sees it through its reference and
    // now refuses Command-0, the very combination a reset stores.
    f.copy = kToggleDefault;
    // Must exist before the reset so that it catches the line printed during it.
    LogCapture log;
    f.toggleRow->resetToDefault();
    EXPECT_EQ(f.toggle, (KeyboardShortcut{40, 0x300}));
    EXPECT_TRUE(log.contains(u"ShortcutRecorderView: reset to "_s + kToggleDefault.displayText() +
                             u" refused — Already used by the other shortcut"_s))
        << log.lines().join(u'\n').toStdString();
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().message, u"Already used by the other shortcut"_s);
    EXPECT_EQ(f.toggleRow->conflictMessage(), u"Already used by the other shortcut"_s);
}

TEST(ShortcutRecorderViewModel, theRemoveButtonShowsWhileBoundAndClearsWithoutAnAlert) {
    RowFixture f;
    QSignalSpy changes(f.copyRow.get(), &ShortcutRecorderRowModel::shortcutChanged);
    EXPECT_TRUE(f.copyRow->hasShortcut());
    f.copyRow->clear();
    EXPECT_EQ(f.copy, std::nullopt);
    EXPECT_FALSE(f.copyRow->hasShortcut());
    EXPECT_EQ(f.copyRow->recorder()->title(), ShortcutRecorderTexts::kNotSet.text());
    // Clearing is a change of the shortcut like any other and is announced once. It needs no
    // confirmation, so no dialog opens.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f.dialogs.count(), 0);
    f.record(*f.copyRow, K::kC, Qt::ControlModifier | Qt::AltModifier);
    // The cleared row still records: C is 8, and Ctrl with Alt gives 0x900, which differs from the
    // toggle's combination.
    EXPECT_EQ(f.copy, (KeyboardShortcut{8, 0x900}));
    EXPECT_TRUE(f.copyRow->hasShortcut());
}
