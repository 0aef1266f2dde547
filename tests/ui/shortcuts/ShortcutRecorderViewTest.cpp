/*
 * Runs the recorder's QML in a real Qt Quick window, on top of the same models with a fake keymap
 * and fake dialogs. Tests load a row or a bare button, activate the window where keys are needed,
 * send mouse and key events, and read back the stored binding, the title on the button and the
 * dialogs. Key events sent straight to the window carry an X11 scan code, which is what the
 * recorder reads; one test sends its keys through Qt's shortcut handling instead. The view has to
 * be destroyed before the models it shows, which decides how the helpers and several tests end.
 */
#include "FakeKeyboardKeymap.h"
#include "fakes/platform/FakeDialogService.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/shortcuts/ModifierKeyRecorderButtonModel.h"
#include "ui/shortcuts/ShortcutRecorderTexts.h"
#include "ui/shortcuts/ShortcutRecorderViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using K = FakeKeyboardKeymap;

namespace {

// Keys as the window receives them from X: with the server's key code.
struct RecorderWindow : QuickViewHarness {
    // Enough when the view uses nothing declared after the window. Members of a derived struct and
    // locals declared later are gone by the time this runs, so those cases reset the view
    // themselves.
    ~RecorderWindow() { view.reset(); }
    bool activate() {
        view->requestActivate();
        // Activation is only a request to the window system and completes later, so this waits for
        // the focus to arrive. Without it, keys would find no active item.
        return spinUntil([this] { return QGuiApplication::focusWindow() == view.get(); });
    }
    void click(QQuickItem* item) {
        // On a null item this records a failure and returns from click alone; the calling test
        // goes on.
        ASSERT_TRUE(item);
        // The click lands in the middle of the item, mapped to scene coordinates since the item
        // may sit deep inside a layout.
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle();
    }
    // The press as the shortcut map offers it first; true when the focused
    // item claims it.
    bool shortcutOverride(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
        QKeyEvent event(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0);
        // A new event counts as accepted. Clearing that first means a true result can only come
        // from an item that claimed the key.
        event.ignore();
        QCoreApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
        // The scan code is the native one, where the recorder looks for the X11 key; the native
        // virtual key and native modifiers stay 0.
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0);
        QCoreApplication::sendEvent(view.get(), &event);
        settle();
    }
    // A full stroke, with the release carrying the same modifiers as the press. Use key() when
    // only one half is wanted, as for a modifier that is still held.
    void press(int k, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
        key(QEvent::KeyPress, k, modifiers, scanCode);
        key(QEvent::KeyRelease, k, modifiers, scanCode);
    }
    // Reads the label inside the button rather than the model, so it proves that the binding in
    // QML works. A missing button or label gives an empty string, which then fails the comparison
    // in the test.
    static QString titleShown(QQuickItem* button) {
        auto* label = button ? button->findChild<QQuickItem*>(u"recorderTitle"_s) : nullptr;
        return label ? label->property("text").toString() : QString();
    }
};

// The clearable row in an active window, with no refusal from an owner and with the suspension of
// the grabs kept as a flag.
struct RowWindow : RecorderWindow {
    RowWindow() {
        row = std::make_unique<OptionalShortcutRecorderViewModel>(
            ShortcutRecorderRowModel::Services{keymap, dialogs, {}, [this](bool s) { suspended = s; }},
            u"Copy Last Transcription"_s,
            OptionalShortcutRecorderViewModel::Binding{
                [this] { return copy; }, [this](const std::optional<KeyboardShortcut>& s) { copy = s; }});
        loadUi(u"shortcuts/OptionalShortcutRecorderView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(row.get())}});
        // GoogleTest's fatal assertions return from the function and cannot be used in a
        // constructor, so this one is not fatal.
        EXPECT_TRUE(activate());
    }
    // row, keymap and dialogs are destroyed before the base destructor runs, so the view must go
    // here, while the model its QML is bound to still exists.
    ~RowWindow() { view.reset(); }
    QQuickItem* button() const { return item<QQuickItem>(u"shortcutRecorderButton"_s); }

    K keymap;
    FakeDialogService dialogs;
    std::optional<KeyboardShortcut> copy = KeyboardShortcut{8, 0x300};
    bool suspended = false;
    std::unique_ptr<OptionalShortcutRecorderViewModel> row;
};

} // namespace

TEST(ShortcutRecorderView, aClickListensAndTheNextCombinationIsStored) {
    RowWindow w;
    w.click(w.button());
    // The click has to move the keyboard focus too, or the following keys would not reach the
    // recorder.
    EXPECT_TRUE(w.button()->hasActiveFocus());
    EXPECT_TRUE(w.suspended);
    EXPECT_EQ(w.titleShown(w.item<QQuickItem>(u"shortcutRecorderButton"_s)), ShortcutRecorderTexts::kPressShortcut.text());
    // Only the press is sent: Ctrl is still down when K follows, as when a person types the
    // combination.
    w.key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, K::kLeftControl);
    EXPECT_TRUE(w.row->recorder()->isRecording()) << "a modifier alone";
    w.press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, K::kK);
    EXPECT_EQ(w.copy, (KeyboardShortcut{40, 0x300}));
    EXPECT_FALSE(w.suspended);
    EXPECT_EQ(w.titleShown(w.item<QQuickItem>(u"shortcutRecorderButton"_s)), (KeyboardShortcut{40, 0x300}).displayText());
}

TEST(ShortcutRecorderView, whileListeningTheRecorderClaimsTheWindowsShortcuts) {
    RowWindow w;
    w.click(w.button());
    // Claiming the override makes Qt deliver the key as an ordinary press instead of firing a
    // shortcut.
    EXPECT_TRUE(w.shortcutOverride(Qt::Key_Q, Qt::ControlModifier, K::kQ)) << "Ctrl+Q would quit";
    w.press(Qt::Key_Q, Qt::ControlModifier, K::kQ);
    ASSERT_EQ(w.dialogs.count(), 1);
    EXPECT_EQ(w.dialogs.last().message, ShortcutRecorderTexts::kSystemConflict.text());
    EXPECT_EQ(w.copy, (KeyboardShortcut{8, 0x300}));
    // The refused Ctrl+Q ended the recording, so the recorder gives up its claim and the window's
    // shortcut works again.
    EXPECT_FALSE(w.shortcutOverride(Qt::Key_Q, Qt::ControlModifier, K::kQ)) << "idle again";
}

TEST(ShortcutRecorderView, spaceStartsListeningAndEscapeIsRefusedNotACancel) {
    RowWindow w;
    // The focus reason matters: the ring checked below marks focus that came from the keyboard.
    w.button()->forceActiveFocus(Qt::TabFocusReason);
    w.press(Qt::Key_Space, Qt::NoModifier, K::kSpace);
    // The Space that starts the listening must not be recorded itself. Bare Space has no modifier
    // and would be refused, ending the recording and opening an extra dialog.
    ASSERT_TRUE(w.row->recorder()->isRecording());
    auto* ring = w.button()->findChild<QQuickItem*>(u"focusRing"_s);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible()) << "keyboard focus shows";
    w.press(Qt::Key_Escape, Qt::NoModifier, K::kEscape);
    EXPECT_FALSE(w.row->recorder()->isRecording());
    // Escape is handled like any other key without a modifier, so it gives the alert and not a
    // silent cancel. The count of one also shows that Space raised none.
    ASSERT_EQ(w.dialogs.count(), 1);
    EXPECT_EQ(w.dialogs.last().message, ShortcutRecorderTexts::kMissingModifier.text());
}

TEST(ShortcutRecorderView, aSecondClickCancelsAndTheRemoveButtonShowsWhileBound) {
    RowWindow w;
    w.click(w.button());
    w.click(w.button());
    EXPECT_FALSE(w.row->recorder()->isRecording());
    EXPECT_EQ(w.copy, (KeyboardShortcut{8, 0x300}));
    EXPECT_TRUE(w.shows(u"shortcutRowAction"_s));
    // The action removes the binding without a dialog; the button hides once nothing is bound, and
    // the title says that no shortcut is set.
    w.click(w.item<QQuickItem>(u"shortcutRowAction"_s));
    EXPECT_EQ(w.copy, std::nullopt);
    EXPECT_FALSE(w.shows(u"shortcutRowAction"_s));
    EXPECT_EQ(w.titleShown(w.item<QQuickItem>(u"shortcutRecorderButton"_s)), ShortcutRecorderTexts::kNotSet.text());
    EXPECT_EQ(w.dialogs.count(), 0);
}

TEST(ShortcutRecorderView, theRequiredRowResetsToCommandZero) {
    RecorderWindow w;
    K keymap;
    FakeDialogService dialogs;
    KeyboardShortcut toggle{40, 0x300};
    // The empty services leave out the owner's refusal and the grabs, so the reset has nothing
    // that could stop it.
    ShortcutRecorderViewModel row({keymap, dialogs, {}, {}}, u"Toggle Recording"_s,
                                  {[&] { return toggle; }, [&](const KeyboardShortcut& s) { toggle = s; }});
    w.loadUi(u"shortcuts/ShortcutRecorderView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&row)}});
    auto* reset = w.item<QQuickItem>(u"shortcutRowAction"_s);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->property("text").toString(), ShortcutRecorderTexts::kReset.text());
    w.click(reset);
    EXPECT_EQ(toggle, KeyboardShortcut::commandZero());
    EXPECT_EQ(w.titleShown(w.item<QQuickItem>(u"shortcutRecorderButton"_s)), KeyboardShortcut::commandZero().displayText());
    // keymap, dialogs, toggle and row were declared after w and are destroyed before it. Resetting
    // the view by hand keeps the QML from outliving the model it shows.
    w.view.reset();
}

TEST(ModifierKeyRecorderView, rightControlIsTakenWithTheMonitorStoppedAndRestarted) {
    RecorderWindow w;
    bool running = true;
    std::optional<ModifierTriggerKey> chosen;
    // Starts on another key than the one pressed below, so the choice differs from the initial
    // value.
    ModifierKeyRecorderButtonModel recorder({[&] { return running; }, [&] { running = true; }, [&] { running = false; }},
                                            ModifierTriggerKey::leftOption,
                                            [&](ModifierTriggerKey key) { chosen = key; });
    w.loadUi(u"shortcuts/ModifierKeyRecorderButton.qml"_s, {{u"recorder"_s, QVariant::fromValue(&recorder)}});
    ASSERT_TRUE(w.activate());
    // This QML file has the button as its root, so there is no row to search through.
    QQuickItem* button = w.root();
    w.click(button);
    EXPECT_FALSE(running);
    EXPECT_EQ(w.titleShown(button), ShortcutRecorderTexts::kPressModifierKey.text());
    w.press(Qt::Key_S, Qt::NoModifier, K::kS);
    EXPECT_TRUE(recorder.isRecording()) << "a letter does not end it";
    // Qt reports the same Key_Control for both sides; the scan code alone says that it was the
    // right one. The press is enough, and no release is sent.
    w.key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, K::kRightControl);
    EXPECT_EQ(chosen, ModifierTriggerKey::rightControl);
    EXPECT_TRUE(running);
    EXPECT_FALSE(recorder.isRecording());
    // The recorder is a local declared after the window, so the view goes first.
    w.view.reset();
}

// Through the window's shortcut map, as a real key press goes: the window's
// Ctrl+Q and Ctrl+W fire while the recorder is idle and not while it
// listens.
TEST(ShortcutRecorderView, theWindowsShortcutsWaitWhileTheRecorderListens) {
    RecorderWindow w;
    K keymap;
    std::optional<KeyboardShortcut> bound = KeyboardShortcut::commandZero();
    QStringList conflicts;
    ShortcutRecorderButtonModel recorder({keymap, [&] { return bound; }, [&](const KeyboardShortcut& s) { bound = s; },
                                          {}, [&](const QString& m) { conflicts.append(m); }, {}});
    w.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/RecorderBesideWindowShortcut.qml")),
           {{u"recorder"_s, QVariant::fromValue(&recorder)}});
    ASSERT_TRUE(w.activate());
    auto* button = w.item<QQuickItem>(u"hostedRecorder"_s);
    w.click(button);
    ASSERT_TRUE(recorder.isRecording());
    // keyClick sends the key through Qt's shortcut handling, which the harness's own key()
    // bypasses by handing the event to the window. Only this way can the window's shortcut fire or
    // be held back.
    QTest::keyClick(w.view.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(w.view.get(), Qt::Key_W, Qt::ControlModifier);
    w.settle();
    EXPECT_EQ(w.root()->property("shortcutsFired").toInt(), 0);
    // Has to find the recorder still listening, so that it cancels. Had one of the two keys ended
    // the recording, this click would start a new one and the assertion below would fail.
    w.click(button);
    ASSERT_FALSE(recorder.isRecording());
    QTest::keyClick(w.view.get(), Qt::Key_Q, Qt::ControlModifier);
    w.settle();
    // Exactly one: the Ctrl+Q sent while idle fires, and the two keys from before were dropped
    // rather than saved up.
    EXPECT_EQ(w.root()->property("shortcutsFired").toInt(), 1) << "idle, the window has its shortcut";
    w.view.reset();
}

TEST(ShortcutRecorderView, theRecorderIsNamedForScreenReaders) {
    RowWindow w;
    // The interface belongs to Qt's accessibility cache, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.button());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    // The name joins the row's title and the current combination, so a screen reader says what the
    // button sets as well as what it holds.
    EXPECT_EQ(accessible->text(QAccessible::Name),
              u"Copy Last Transcription: "_s + (KeyboardShortcut{8, 0x300}).displayText());
    EXPECT_EQ(accessible->text(QAccessible::Description), ShortcutRecorderTexts::kHelp.text());
}
