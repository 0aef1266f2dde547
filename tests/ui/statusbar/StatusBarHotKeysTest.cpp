/*
 * Drives the status bar's hot-key object against a fake system key registry and checks its
 * registrations, log lines and callbacks. A test sets the shortcuts in the harness, asks for a
 * registration, presses a combination on the fake and then turns the event loop, since a press
 * reaches its callback only there. The two keys share one handler, so several tests follow when it
 * is installed and removed. Others refuse a registration, take the display away or destroy the
 * object with a press still waiting.
 */
#include "ui/statusbar/StatusBarHotKeys.h"

#include "fakes/platform/hotkeys/FakeGlobalHotKeys.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr KeyboardShortcut kCopy{8, 0x300}; // Command-Shift-C

// The lambdas given to keys read the fields when called, so a test can change toggleShortcut,
// copyShortcut or granted and the next registration or press sees the new value. Those fields and
// hotKeys are declared before keys and so outlive it.
struct HotKeyHarness {
    HotKeyHarness() {
        keys.toggleRecording = [this](bool granted) { toggles.push_back(granted); };
        keys.copyLastTranscription = [this](const QString& trigger) { copies.append(trigger); };
    }
    // The presses run on the next turn of the event loop.
    void runPresses() { QCoreApplication::processEvents(); }
    struct Registered {
        bool handler;
        bool toggle;
        bool copy;
        bool operator==(const Registered&) const = default;
    };
    Registered registered() const {
        return {keys.isHandlerInstalled(), keys.isToggleRegistered(), keys.isCopyRegistered()};
    }

    FakeGlobalHotKeys hotKeys;
    KeyboardShortcut toggleShortcut = KeyboardShortcut::commandZero();
    std::optional<KeyboardShortcut> copyShortcut = kCopy;
    bool granted = false;
    StatusBarHotKeys keys{{hotKeys, [this] { return toggleShortcut; }, [this] { return copyShortcut; },
                           [this] { return granted; }}};
    std::vector<bool> toggles;
    QStringList copies;
};

// Kept in the namespace of its type, where GoogleTest finds it by argument-dependent lookup; a
// failed comparison then prints the three flags by name.
void PrintTo(const HotKeyHarness::Registered& r, std::ostream* out) {
    *out << "handler=" << r.handler << " toggle=" << r.toggle << " copy=" << r.copy;
}

} // namespace

TEST(StatusBarHotKeys, registersTheToggleShortcutWithItsLinesAndHandsEachPressOnLater) {
    HotKeyHarness h;
    LogCapture log;
    // Registration clears before it registers, so the unregistering line comes first even though
    // no key was registered yet.
    h.keys.registerToggleRecordingHotKey();
    EXPECT_EQ(log.lines(), (QStringList{u"StatusBarController: Unregistering global keyboard shortcuts"_s,
                                        u"StatusBarController: Registering global keyboard shortcut"_s,
                                        u"StatusBarController: Global shortcut registered - "_s +
                                            KeyboardShortcut::commandZero().displayText() + u" (toggle recording)"_s}));

    ASSERT_TRUE(h.hotKeys.press(29, 0x100));
    EXPECT_TRUE(h.toggles.empty()) << "never inside the key event";
    // Delivering the first press before granted changes fixes its value at false, whether the
    // grant is read at the press or at delivery.
    h.runPresses();
    h.granted = true;
    ASSERT_TRUE(h.hotKeys.press(29, 0x100));
    h.runPresses();
    EXPECT_EQ(h.toggles, (std::vector<bool>{false, true})) << "the grant of each press";
}

// The registrations through the switch and the copy shortcut, with the
// handler present exactly while a key is registered.
TEST(StatusBarHotKeys, theHandlerLastsWhileEitherKeyIsRegistered) {
    using R = HotKeyHarness::Registered;
    HotKeyHarness h;
    EXPECT_EQ(h.registered(), (R{false, false, false}));

    h.keys.registerCopyLastTranscriptionHotKey();
    EXPECT_EQ(h.registered(), (R{true, false, true})) << "copy only: the switch was off at start";
    EXPECT_FALSE(h.hotKeys.press(29, 0x100)) << "the toggle combination does nothing";

    h.keys.setToggleRecordingHotKeyEnabled(true);
    EXPECT_EQ(h.registered(), (R{true, true, true}));
    EXPECT_EQ(h.hotKeys.registeredCount(), 2u);

    h.keys.setToggleRecordingHotKeyEnabled(false);
    EXPECT_EQ(h.registered(), (R{true, false, true})) << "the copy key keeps the handler";

    // Asking again with no shortcut set drops the old copy key instead of keeping it. The toggle
    // key is off by now too, so the handler goes as well.
    h.copyShortcut.reset();
    LogCapture log;
    h.keys.registerCopyLastTranscriptionHotKey();
    EXPECT_EQ(log.lines(),
              QStringList{u"StatusBarController: Copy last transcription shortcut not set — nothing registered"_s});
    EXPECT_EQ(h.registered(), (R{false, false, false}));
    EXPECT_EQ(h.hotKeys.registeredCount(), 0u);

    h.keys.setToggleRecordingHotKeyEnabled(true);
    h.keys.setToggleRecordingHotKeyEnabled(false);
    EXPECT_EQ(h.registered(), (R{false, false, false})) << "no copy key: the switch takes the handler too";
}

TEST(StatusBarHotKeys, aNewRegistrationReplacesTheOld) {
    HotKeyHarness h;
    h.keys.registerToggleRecordingHotKey();
    h.toggleShortcut = {40, 0x300};
    // The toggle key is already registered, so this must swap key 29 for 40. With both old keys
    // left behind, the count below would be 4 instead of 2.
    h.keys.setToggleRecordingHotKeyEnabled(true);
    h.keys.registerCopyLastTranscriptionHotKey();
    h.copyShortcut = KeyboardShortcut{9, 0x100};
    h.keys.registerCopyLastTranscriptionHotKey();
    EXPECT_EQ(h.hotKeys.registeredCount(), 2u);
    EXPECT_TRUE(h.hotKeys.isRegistered(40, 0x300));
    EXPECT_TRUE(h.hotKeys.isRegistered(9, 0x100));
    EXPECT_FALSE(h.hotKeys.isRegistered(8, 0x300));
}

TEST(StatusBarHotKeys, aRefusedRegistrationIsLoggedWithItsStatusAndLeavesTheOtherKey) {
    struct Case {
        GlobalHotKeys::Failure failure;
        QString status;
    };
    const Case cases[] = {
        {GlobalHotKeys::Failure::heldByAnotherClient, u"-9878"_s},
        {GlobalHotKeys::Failure::alreadyRegistered, u"-9878"_s},
        {GlobalHotKeys::Failure::unknownKey, u"-9879"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        HotKeyHarness h;
        // The copy key goes first so that a handler and a working key exist when the toggle key is
        // refused.
        h.keys.registerCopyLastTranscriptionHotKey();
        h.hotKeys.failNext(c.failure);
        LogCapture log;
        h.keys.registerToggleRecordingHotKey();
        EXPECT_FALSE(h.keys.isToggleRegistered());
        EXPECT_TRUE(log.contains(u"StatusBarController: Global shortcut registration FAILED - "_s +
                                 KeyboardShortcut::commandZero().displayText() + u", OSStatus="_s + c.status));
        EXPECT_TRUE(h.keys.isHandlerInstalled()) << "the copy key still works";
        ASSERT_TRUE(h.hotKeys.press(8, 0x300));
        h.runPresses();
        EXPECT_EQ(h.copies, QStringList{u"shortcut"_s});

        // Here the copy key replaces itself: the working one is dropped before the new one is
        // refused, so the failure leaves no key and the handler is removed.
        h.hotKeys.failNext(c.failure);
        LogCapture copyLog;
        h.keys.registerCopyLastTranscriptionHotKey();
        EXPECT_TRUE(copyLog.contains(u"StatusBarController: Global shortcut registration FAILED - "_s +
                                     kCopy.displayText() + u" (copy last transcription), OSStatus="_s + c.status));
        EXPECT_FALSE(h.keys.isHandlerInstalled()) << "neither key is left";
    }
}

// Without a display the handler cannot be installed: its line, nothing
// registered, and the next request tries again.
TEST(StatusBarHotKeys, withoutADisplayNothingIsRegisteredAndTheNextRequestTriesAgain) {
    HotKeyHarness h;
    h.hotKeys.server = false;
    LogCapture log;
    h.keys.registerToggleRecordingHotKey();
    h.keys.registerCopyLastTranscriptionHotKey();
    const QString failed =
        u"StatusBarController: InstallEventHandler FAILED, OSStatus=-9874 — skipping hotkey registration"_s;
    // One line for each of the two requests: a failed installation does not stop the second
    // request from trying again.
    EXPECT_EQ(log.count(failed), 2);
    EXPECT_FALSE(log.contains(u"StatusBarController: Global shortcut registered - "_s +
                              KeyboardShortcut::commandZero().displayText() + u" (toggle recording)"_s));
    EXPECT_EQ(h.hotKeys.registeredCount(), 0u);

    h.hotKeys.server = true;
    h.keys.registerToggleRecordingHotKey();
    EXPECT_TRUE(h.keys.isToggleRegistered());
}

// Number 2 copies with the trigger "shortcut"; any other number, the
// unreadable 0 too, toggles.
TEST(StatusBarHotKeys, theNumberChoosesTheAction) {
    HotKeyHarness h;
    // Called directly, the number is acted on at once, with no turn of the event loop; the delay
    // belongs to a press. Of the three calls, 2 copies while 1 and 0 make the two toggles.
    h.keys.handleHotKey(2);
    h.keys.handleHotKey(1);
    h.keys.handleHotKey(0);
    EXPECT_EQ(h.copies, QStringList{u"shortcut"_s});
    EXPECT_EQ(h.toggles.size(), 2u);
}

TEST(StatusBarHotKeys, theKeysGoWithTheController) {
    // Declared outside the block so that it outlives keys and can still be asked what remains
    // registered.
    FakeGlobalHotKeys hotKeys;
    {
        StatusBarHotKeys keys{{hotKeys, [] { return KeyboardShortcut::commandZero(); },
                               [] { return std::optional<KeyboardShortcut>(kCopy); }, [] { return false; }}};
        keys.registerToggleRecordingHotKey();
        keys.registerCopyLastTranscriptionHotKey();
        ASSERT_EQ(hotKeys.registeredCount(), 2u);
        // Stays undelivered while keys is destroyed at the end of the block, because the event
        // loop turns only afterwards.
        hotKeys.press(29, 0x100);
    }
    EXPECT_EQ(hotKeys.registeredCount(), 0u);
    QCoreApplication::processEvents(); // a press still pending must not reach the gone keys
}
