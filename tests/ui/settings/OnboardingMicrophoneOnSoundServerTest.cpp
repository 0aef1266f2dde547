/*
 * Drives the welcome's microphone step against a private PulseAudio daemon, once with a tone
 * playing into the default source and once with the daemon killed before the step is built. The
 * device list feeds the grant, the grant feeds the coordinator, and the page reads both the
 * coordinator and the level meter. Server and meter work on real time and are awaited with
 * spinUntil, while the waveform moves only when the test advances its fake clock.
 */
#include "ui/onboarding/OnboardingMicrophonePageViewModel.h"

#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "fakes/core/FakeClock.h"
#include "platform/permissions/SoundServerMicrophoneAuthorization.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulsePipeSource.h"
#include "support/SpinUntil.h"
#include "ui/onboarding/OnboardingWaveformViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Short waits of 20 ms and 200 ms between connection attempts, so a daemon started in the middle
// of a test is found soon.
constexpr PulseReconnectDelays kOnboardingQuickRetries{std::chrono::milliseconds(20), std::chrono::milliseconds(200)};

// The microphone step over a private sound server: the grant, the request,
// the level meter and its record stream are the program's own. Only the
// waveform's ticks run on fake time, so the test decides when the bars move.
struct MicrophoneOnServer {
    explicit MicrophoneOnServer(PrivatePulseAudio& daemon)
        : devices(daemon.server(), kOnboardingQuickRetries), grant(devices), coordinator(grant, QtTimerSource::shared()),
          tap(devices), levels(AudioLevelMonitor::defaultEnvironment(coordinator, tap, QtTimerSource::shared())) {}

    std::unique_ptr<OnboardingMicrophonePageViewModel> page() {
        // The continue callback captures this fixture, so the page must not outlive it.
        return std::make_unique<OnboardingMicrophonePageViewModel>(
            OnboardingMicrophonePageViewModel::Services{coordinator, levels, ticks, [this] { ++continues; }});
    }

    PulseAudioDevices devices;
    SoundServerMicrophoneAuthorization grant;
    MicrophonePermissionCoordinator coordinator;
    PulseAudioInputTap tap;
    AudioLevelMonitor levels;
    FakeClock ticks;
    int continues = 0;
};

// The waveform must have at least one bar: for an empty list max_element returns end(), which
// can't be dereferenced.
qreal tallest(const OnboardingWaveformViewModel& waveform) {
    const QList<qreal>& heights = waveform.heights();
    return *std::max_element(heights.begin(), heights.end());
}

} // namespace

TEST(OnboardingMicrophoneOnSoundServer, isGrantedAtOnceAndItsBarsRiseWithATone) {
    PrivatePulseAudio daemon({QStringLiteral("module-null-sink sink_name=speakers")});
    PulsePipeSource microphone(daemon, PulsePipeSource::Options{.name = QStringLiteral("mic"), .tone = true});
    daemon.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
    MicrophoneOnServer server(daemon);
    // The page is expected to be authorized as soon as it is made, without a wait, so the server
    // has to be reachable first.
    ASSERT_TRUE(spinUntil([&] { return server.devices.snapshot().reachable; }));

    auto page = server.page();
    EXPECT_TRUE(page->isAuthorized());
    EXPECT_TRUE(page->hintText().isEmpty());
    page->waveform()->setOnScreen(true);
    ASSERT_TRUE(spinUntil([&] { return server.levels.audioLevel() > 0.2f; })) << "the meter hears the tone";
    // The level has already passed 0.2 on real time; this single fake tick lets the bars take it
    // up.
    server.ticks.advance(OnboardingWaveformViewModel::kTickInterval);
    EXPECT_GT(tallest(*page->waveform()), 20);

    page->primaryAction();
    EXPECT_EQ(server.continues, 1);
    page->leave();
    EXPECT_FALSE(server.levels.isMonitoring());
}

// No server: the request is refused and the hint says what to start; once a
// server runs, the application's next activation grants the page.
TEST(OnboardingMicrophoneOnSoundServer, isDeniedWithoutAServerAndGrantedOnActivationOnceOneRuns) {
    PrivatePulseAudio daemon({QStringLiteral("module-null-sink sink_name=speakers")});
    // Killed before the fixture exists, so its device list starts out with no server to find.
    daemon.kill();
    MicrophoneOnServer server(daemon);
    auto page = server.page();
    EXPECT_FALSE(page->isAuthorized());
    page->primaryAction();
    ASSERT_TRUE(spinUntil([&] { return !page->isRequesting(); }));
    EXPECT_TRUE(page->isDenied());
    EXPECT_FALSE(page->hintText().isEmpty());

    daemon.start();
    // The refresh below is a single read, not a wait, so the connection must be back before it.
    ASSERT_TRUE(spinUntil([&] { return server.devices.snapshot().reachable; }));
    page->refreshAuthorization();
    EXPECT_TRUE(page->isAuthorized());
    EXPECT_FALSE(page->isDenied());
    EXPECT_TRUE(page->hintText().isEmpty());
}
