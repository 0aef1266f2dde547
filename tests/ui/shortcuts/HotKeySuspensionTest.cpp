/*
 * Checks that suspending the status bar's hot keys gives the grabs up while still reporting them
 * as registered, and that resuming takes them again. The tests change shortcuts, or make a grab
 * fail, between suspend() and resume(), then compare the fake's grabs with what the keys object
 * reports.
 */
#include "fakes/platform/hotkeys/FakeGlobalHotKeys.h"
#include "support/LogCapture.h"
#include "ui/statusbar/StatusBarHotKeys.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Written as key code and modifier mask: 0x100 is Command and 0x200 adds Shift.
constexpr KeyboardShortcut kSuspendedCopy{8, 0x300}; // Command-Shift-C

// `keys` holds lambdas that read this object's fields, so the fixture must stay where it was built
// and not be copied.
struct SuspensionFixture {
    SuspensionFixture() {
        keys.toggleRecording = [this](bool) { ++toggles; };
        keys.registerToggleRecordingHotKey();
        keys.registerCopyLastTranscriptionHotKey();
    }
    FakeGlobalHotKeys hotKeys;
    KeyboardShortcut toggleShortcut = KeyboardShortcut::commandZero();
    std::optional<KeyboardShortcut> copyShortcut = kSuspendedCopy;
    StatusBarHotKeys keys{
        {hotKeys, [this] { return toggleShortcut; }, [this] { return copyShortcut; }, [] { return false; }}};
    int toggles = 0;
};

} // namespace

TEST(StatusBarHotKeysSuspension, releasesAndRemakesTheGrabsWithoutLinesOrStateChange) {
    SuspensionFixture f;
    // Started after the fixture has registered both keys, so their log lines do not count.
    LogCapture log;
    f.keys.suspend();
    EXPECT_EQ(f.hotKeys.registeredCount(), 0u) << "X hands the combinations to the window";
    EXPECT_TRUE(f.keys.isToggleRegistered());
    EXPECT_TRUE(f.keys.isCopyRegistered());
    EXPECT_TRUE(f.keys.isHandlerInstalled());
    // Repeated calls must change nothing: after two suspends and two resumes there are still
    // exactly two grabs.
    f.keys.suspend();
    f.keys.resume();
    f.keys.resume();
    EXPECT_TRUE(f.hotKeys.isRegistered(29, 0x100));
    EXPECT_TRUE(f.hotKeys.isRegistered(8, 0x300));
    EXPECT_EQ(f.hotKeys.registeredCount(), 2u);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    ASSERT_TRUE(f.hotKeys.press(29, 0x100));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.toggles, 1) << "the remade grab still toggles";
}

TEST(StatusBarHotKeysSuspension, aRegistrationWhileSuspendedMovesTheGrabAndResumeKeepsIt) {
    SuspensionFixture f;
    f.keys.suspend();
    f.toggleShortcut = {40, 0x300}; // Command-Shift-K
    // Changing the field alone moves nothing; this call reads the shortcut again. Resume must then
    // grab the new combination and not the one held at suspend.
    f.keys.registerToggleRecordingHotKey();
    f.keys.resume();
    EXPECT_FALSE(f.hotKeys.isRegistered(29, 0x100)) << "the old combination is free";
    EXPECT_TRUE(f.hotKeys.isRegistered(40, 0x300));
    EXPECT_TRUE(f.hotKeys.isRegistered(8, 0x300));
    EXPECT_EQ(f.hotKeys.registeredCount(), 2u);
}

TEST(StatusBarHotKeysSuspension, anUnregistrationWhileSuspendedIsNotUndoneByResume) {
    SuspensionFixture f;
    f.keys.suspend();
    f.copyShortcut.reset();
    // With no shortcut set, registering amounts to unregistering.
    f.keys.registerCopyLastTranscriptionHotKey();
    f.keys.resume();
    EXPECT_FALSE(f.keys.isCopyRegistered());
    EXPECT_FALSE(f.hotKeys.isRegistered(8, 0x300));
    EXPECT_TRUE(f.hotKeys.isRegistered(29, 0x100));
}

TEST(StatusBarHotKeysSuspension, aGrabTakenMeanwhileIsLoggedAsFailedAndNoLongerRegistered) {
    SuspensionFixture f;
    f.keys.suspend();
    // Set after the fixture's own registrations, so it strikes the first grab that resume makes.
    // That is the toggle key; the copy key comes after it and succeeds.
    f.hotKeys.failNext(GlobalHotKeys::Failure::heldByAnotherClient);
    LogCapture log;
    f.keys.resume();
    EXPECT_FALSE(f.keys.isToggleRegistered());
    EXPECT_TRUE(f.keys.isCopyRegistered());
    EXPECT_TRUE(log.contains(u"StatusBarController: Global shortcut registration FAILED - "_s +
                             KeyboardShortcut::commandZero().displayText() + u", OSStatus=-9878"_s))
        << log.lines().join(u'\n').toStdString();
}
