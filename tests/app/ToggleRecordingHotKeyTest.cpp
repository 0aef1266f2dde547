/*
 * Checks ToggleRecordingHotKey against a fake hot key service, with presses simulated by key code
 * and modifier mask. The shortcut and the grant reach it as callbacks, so a test changes a harness
 * field and the next registration or press sees the new value. Outcomes are read from the press
 * callback, the fake's registrations and the captured log.
 */
#include "app/ToggleRecordingHotKey.h"

#include "fakes/platform/hotkeys/FakeGlobalHotKeys.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct HotKeyHarness {
    FakeGlobalHotKeys hotKeys;
    KeyboardShortcut shortcut = KeyboardShortcut::commandZero();
    bool granted = false;
    // Declared last: it refers to hotKeys, and its lambdas read shortcut and granted at the time
    // of the call.
    ToggleRecordingHotKey toggle {{hotKeys, [this] { return shortcut; }, [this] { return granted; }}};
};

} // namespace

TEST(ToggleRecordingHotKey, registersTheToggleShortcutAndHandsEachPressOnWithTheGrantOfThatMoment) {
    HotKeyHarness harness;
    std::vector<bool> presses;
    harness.toggle.onToggleRecordingPressed = [&](bool granted) { presses.push_back(granted); };
    LogCapture log;
    harness.toggle.registerToggleRecordingHotKey();
    // The unregistering line comes first even though nothing was registered yet.
    EXPECT_EQ(log.lines(), (QStringList {u"StatusBarController: Unregistering global keyboard shortcuts"_s,
                                         u"StatusBarController: Registering global keyboard shortcut"_s,
                                         u"StatusBarController: Global shortcut registered - ⌘ 0 (toggle recording)"_s}));

    ASSERT_TRUE(harness.hotKeys.press(29, 0x100));
    harness.granted = true;
    ASSERT_TRUE(harness.hotKeys.press(29, 0x100));
    // A grant read once at registration would give false twice.
    EXPECT_EQ(presses, (std::vector<bool> {false, true}));
}

TEST(ToggleRecordingHotKey, aNewRegistrationReplacesTheOldAndTheSwitchTakesItAway) {
    HotKeyHarness harness;
    harness.toggle.registerToggleRecordingHotKey();
    harness.shortcut = {40, 0x300};
    // Enabling again reads the changed shortcut. Had the old registration stayed, the count would
    // be 2.
    harness.toggle.setToggleRecordingHotKeyEnabled(true);
    EXPECT_EQ(harness.hotKeys.registeredCount(), 1U);
    EXPECT_TRUE(harness.hotKeys.isRegistered(40, 0x300));

    harness.toggle.setToggleRecordingHotKeyEnabled(false);
    EXPECT_FALSE(harness.toggle.isRegistered());
    EXPECT_EQ(harness.hotKeys.registeredCount(), 0U);
}

TEST(ToggleRecordingHotKey, aRefusedRegistrationIsLoggedWithItsStatusAndLeavesNothingRegistered) {
    struct Case {
        GlobalHotKeys::Failure failure;
        QString status;
    };
    const Case cases[] = {
        {GlobalHotKeys::Failure::heldByAnotherClient, u"-9878"_s},
        {GlobalHotKeys::Failure::unknownKey, u"-9879"_s},
        {GlobalHotKeys::Failure::noServer, u"-9874"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        // A fresh harness per case, so no earlier registration can hide a refusal.
        HotKeyHarness harness;
        // Must come before registering, as it makes the next attempt fail.
        harness.hotKeys.failNext(c.failure);
        LogCapture log;
        harness.toggle.registerToggleRecordingHotKey();
        EXPECT_FALSE(harness.toggle.isRegistered());
        EXPECT_TRUE(log.contains(u"StatusBarController: Global shortcut registration FAILED - ⌘ 0, OSStatus="_s +
                                 c.status));
    }
}

TEST(ToggleRecordingHotKey, aPressWithNothingPluggedInSaysWhatItWouldDo) {
    HotKeyHarness harness;
    harness.toggle.registerToggleRecordingHotKey();
    // Capturing starts after registration, so the log holds only the two presses: without the
    // grant toggleRecord is named, with it toggleRecordWithTyping.
    LogCapture log;
    harness.hotKeys.press(29, 0x100);
    harness.granted = true;
    harness.hotKeys.press(29, 0x100);
    EXPECT_EQ(log.lines(),
              (QStringList {
                  u"StatusBarController: toggle-recording hot key pressed; would call toggleRecord, not built yet"_s,
                  u"StatusBarController: toggle-recording hot key pressed; would call toggleRecordWithTyping, not built yet"_s}));
}
