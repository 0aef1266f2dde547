/*
 * Runs the welcome's key step against a private X server, with settings, sleep events and running
 * applications faked. The fixture builds the key layer on the server's display, sets the
 * accessibility manager and the key monitor on that layer, and makes the page over them when
 * open() is called. One test follows a key press through the layer to the page; the other starts
 * the server without XTEST and looks at the ungranted path. Time is real here, so states that
 * arrive later are awaited with spinUntil.
 */
#include "ui/onboarding/OnboardingFnKeyPageViewModel.h"

#include "core/Clock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeSystemSleepEvents.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "support/LogCapture.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyboard.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/FnLatencyTrace.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The key step over the real key layer of a private X server, on real time.
struct KeyStepOnX11 {
    explicit KeyStepOnX11(const QStringList& serverArguments = {})
        : server(serverArguments), layer(server.display()),
          manager(AccessibilityManager::Services{layer, layer, applications, settings, QtTimerSource::shared(),
                                                 ApplicationBundleInfo{}}),
          monitor(FnKeyMonitor::Services{layer, manager, sleepEvents, settings, SystemClock::shared(),
                                         QtTimerSource::shared(), latency}) {
        // The monitor takes the manager in its constructor, so the manager can be told of the
        // monitor only here, once both exist.
        manager.setKeyMonitor(&monitor);
    }
    ~KeyStepOnX11() {
        // The page was given the monitor and the layer, so it goes first; the monitor then stops
        // while the layer and its server still stand.
        page.reset();
        monitor.stop();
    }

    void open() {
        page = std::make_unique<OnboardingFnKeyPageViewModel>(OnboardingFnKeyPageViewModel::Services{
            .settings = settings,
            .timers = QtTimerSource::shared(),
            .accessibility = manager,
            .monitor = monitor,
            .trust = layer,
            .bundle = {},
            .isReviewMode = false,
            .installFnKeyHandlers = [this] { ++handlerInstalls; },
            .fnKeyDictationSettingChanged = {},
            .onContinue = {},
        });
    }

    FakeSettingsStore settings;
    FakeSystemSleepEvents sleepEvents;
    FakeRunningApplications applications;
    FnLatencyTrace latency{SystemClock::shared()};
    // The order of these members matters: the layer needs the server's display, the manager needs
    // the layer, and the monitor needs both. Destruction runs the other way.
    PrivateXvfb server;
    XcbKeyboardLayer layer;
    AccessibilityManager manager;
    FnKeyMonitor monitor;
    std::unique_ptr<OnboardingFnKeyPageViewModel> page;
    int handlerInstalls = 0;
};

} // namespace

TEST(OnboardingFnKeyOnX11, withXTestTheStepIsReadyAtOnceAndRightControlPressesTheKeycap) {
    REQUIRE_TOOLS(QStringLiteral("Xvfb"));
    KeyStepOnX11 step;
    step.open();
    // The fallback is false, so true can only come from a stored value.
    EXPECT_TRUE(step.settings.boolValue(QStringLiteral("fnKeyDictationEnabled"), false));
    EXPECT_EQ(step.handlerInstalls, 1);
    EXPECT_TRUE(step.monitor.isEnabled());
    ASSERT_TRUE(spinUntil([&] { return step.page->isGranted(); }));
    EXPECT_EQ(step.page->keyLabel(), modifierTriggerKeyName(ModifierTriggerKey::rightControl));

    XTestKeyboard keys(step.server.display());
    keys.press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return step.page->isKeyPressed(); }));
    keys.release(X11Key::controlR);
    EXPECT_TRUE(spinUntil([&] { return !step.page->isKeyPressed(); }));
}

// Without XTEST there is no keyboard grant: the request only logs that a
// reset and a prompt do not apply, and the poll ends with the step.
TEST(OnboardingFnKeyOnX11, withoutXTestTheRequestIsNotApplicableAndThePollEndsWithTheStep) {
    REQUIRE_TOOLS(QStringLiteral("Xvfb"));
    // Xvfb reads this pair of arguments as an order to start with XTEST disabled.
    KeyStepOnX11 step({QStringLiteral("-extension"), QStringLiteral("XTEST")});
    step.open();
    EXPECT_FALSE(step.page->isGranted());
    EXPECT_FALSE(step.monitor.isEnabled());
    // Capturing starts after open(), so the counts below cover the request alone.
    const LogCapture log;
    step.page->primaryAction();
    // The reset and the prompt.
    EXPECT_EQ(log.linesContainingAny({QStringLiteral("not applicable")}).size(), 2);
    EXPECT_EQ(log.linesContainingAny({QStringLiteral("TCCReset: tccutil reset Accessibility")}).size(), 1);
    EXPECT_TRUE(step.page->isPolling());
    step.page->leave();
    EXPECT_FALSE(step.page->isPolling());
    EXPECT_FALSE(step.settings.boolValue(QStringLiteral("fnKeyDictationEnabled"), false));
}
