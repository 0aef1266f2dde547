#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/FnLatencyTrace.h"

#include "core/Clock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeSystemSleepEvents.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "support/LogCapture.h"
#include "support/RequiredTools.h"
#include "support/PrintTo.h"
#include "support/PrivateXvfb.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyboard.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The monitor and the grant over the real key layer of a private X server,
// on real time, with the user's keys posted by another XTEST client.
class FnKeyMonitorOverX11 : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s);
        server = std::make_unique<PrivateXvfb>();
        keys = std::make_unique<XTestKeyboard>(server->display());
        layer = std::make_unique<XcbKeyboardLayer>(server->display());
        manager = std::make_unique<AccessibilityManager>(AccessibilityManager::Services{
            *layer, *layer, applications, settings, QtTimerSource::shared(), ApplicationBundleInfo{}});
        monitor = std::make_unique<FnKeyMonitor>(FnKeyMonitor::Services{*layer, *manager, sleepEvents, settings,
                                                                        SystemClock::shared(), QtTimerSource::shared(),
                                                                        latency});
        manager->setKeyMonitor(monitor.get());
        monitor->onFnKeyDown = [this] { ++downs; };
        monitor->onFnKeyUp = [this](double) { ++ups; };
        // The grant is published one hop after the check.
        ASSERT_TRUE(spinUntil([&] { return manager->hasAccessibilityPermission(); }));
        monitor->start();
        ASSERT_TRUE(monitor->isEnabled());
    }

    void TearDown() override {
        monitor.reset();
        manager.reset();
    }

    // Waits until the monitor has handed on that many key-ups.
    bool waitForUps(int count) { return spinUntil([&] { return ups == count; }); }

    FakeSettingsStore settings;
    FakeSystemSleepEvents sleepEvents;
    FakeRunningApplications applications;
    FnLatencyTrace latency{SystemClock::shared()};
    std::unique_ptr<PrivateXvfb> server;
    std::unique_ptr<XTestKeyboard> keys;
    std::unique_ptr<XcbKeyboardLayer> layer;
    std::unique_ptr<AccessibilityManager> manager;
    std::unique_ptr<FnKeyMonitor> monitor;
    int downs = 0;
    int ups = 0;
};

} // namespace

TEST_F(FnKeyMonitorOverX11, rightControlDownAndUpGiveOnePressAndOneKeyUp) {
    const LogCapture log;
    keys->press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return downs == 1; }));
    EXPECT_TRUE(monitor->isFnKeyPressed());
    keys->release(X11Key::controlR);
    ASSERT_TRUE(waitForUps(1));
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(monitor->isFnKeyPressed());
    EXPECT_TRUE(log.contains(u"FnKeyMonitor: Right Control (\u2303) DOWN"_s));
    EXPECT_EQ(log.countStartingWith(u"FnKeyMonitor: Right Control (\u2303) UP (held for "_s), 1);
}

// Another modifier during the hold ends the press; its release and the
// trigger's own release owe nothing more.
TEST_F(FnKeyMonitorOverX11, anotherModifierDuringTheHoldEndsThePress) {
    keys->press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return downs == 1; }));
    keys->press(X11Key::shiftL);
    ASSERT_TRUE(waitForUps(1));
    keys->release(X11Key::shiftL);
    keys->release(X11Key::controlR);
    // A fresh press afterwards is a press of its own: nothing stayed owed.
    keys->press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return downs == 2; }));
    keys->release(X11Key::controlR);
    ASSERT_TRUE(waitForUps(2));
}

TEST_F(FnKeyMonitorOverX11, capsLockTriggerFollowsTheLockState) {
    monitor->setTriggerKey(ModifierTriggerKey::capsLock);
    ASSERT_TRUE(spinUntil([&] { return monitor->isEnabled() && monitor->lastDeferredRestartOutcome(); }));
    keys->tap(X11Key::capsLock); // on
    ASSERT_TRUE(spinUntil([&] { return downs == 1; }));
    keys->press(X11Key::shiftL); // another key changes nothing
    keys->release(X11Key::shiftL);
    keys->tap(X11Key::capsLock); // off
    ASSERT_TRUE(waitForUps(1));
    EXPECT_EQ(downs, 1);
}

// While the key is held, the layer's own typing and key strokes (released
// and pressed again around each post) never look like a release.
TEST_F(FnKeyMonitorOverX11, theLayersOwnPostsLeaveTheMonitorSilent) {
    keys->press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return downs == 1; }));
    const LogCapture log;
    ASSERT_TRUE(layer->postCharacter(u"a"_s));
    ASSERT_TRUE(layer->postKeyStroke(VirtualKeyCode::deleteKey, 0));
    ASSERT_TRUE(layer->postPasteChord(PasteChord::controlV));
    keys->release(X11Key::controlR);
    ASSERT_TRUE(waitForUps(1));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(log.countStartingWith(u"FnKeyMonitor: Right Control (\u2303) UP"_s), 1);
}

// A new key chosen while the old one is held takes effect once, after the
// release.
TEST_F(FnKeyMonitorOverX11, reKeyingWhileHeldRestartsOnceAfterTheRelease) {
    const LogCapture log;
    keys->press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return downs == 1; }));
    monitor->setTriggerKey(ModifierTriggerKey::leftShift);
    EXPECT_TRUE(log.contains(u"FnKeyMonitor: Deferring restart until key is released"_s));
    EXPECT_EQ(log.count(u"FnKeyMonitor: restart() called"_s), 0);
    keys->release(X11Key::controlR);
    ASSERT_TRUE(waitForUps(1));
    ASSERT_TRUE(spinUntil([&] { return monitor->isEnabled() && monitor->lastDeferredRestartOutcome(); }));
    EXPECT_EQ(log.count(u"FnKeyMonitor: restart() called"_s), 1);
    keys->press(X11Key::shiftL);
    ASSERT_TRUE(spinUntil([&] { return downs == 2; }));
    keys->release(X11Key::shiftL);
    ASSERT_TRUE(waitForUps(2));
}

// Without XTEST, or without a display, there is no grant, and the monitor
// refuses to start.
TEST(FnKeyMonitorWithoutTheGrant, refusesToStartWithoutXTestOrADisplay) {
    REQUIRE_TOOLS(u"Xvfb"_s);
    const PrivateXvfb withoutXTest({u"-extension"_s, u"XTEST"_s});
    struct Case {
        const char* name;
        std::optional<QString> display;
    };
    const Case cases[] = {{"no XTEST", withoutXTest.display()}, {"no display", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        FakeSystemSleepEvents sleepEvents;
        FakeRunningApplications applications;
        FnLatencyTrace latency{SystemClock::shared()};
        XcbKeyboardLayer layer(c.display);
        AccessibilityManager manager(AccessibilityManager::Services{
            layer, layer, applications, settings, QtTimerSource::shared(), ApplicationBundleInfo{}});
        FnKeyMonitor monitor(FnKeyMonitor::Services{layer, manager, sleepEvents, settings, SystemClock::shared(),
                                                    QtTimerSource::shared(), latency});
        manager.setKeyMonitor(&monitor);
        const LogCapture log;
        monitor.start();
        EXPECT_FALSE(monitor.isEnabled());
        EXPECT_TRUE(log.contains(u"FnKeyMonitor: No accessibility permission"_s));
        EXPECT_FALSE(manager.checkAccessibilityPermission());
    }
}
