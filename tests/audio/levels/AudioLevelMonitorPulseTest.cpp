// The level monitor on a private PulseAudio daemon: its own record stream on
// the default source, through the real permission layer.

#include "audio/levels/AudioLevelMonitor.h"

#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "fakes/core/FakeClock.h"
#include "platform/permissions/SoundServerMicrophoneAuthorization.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

class AudioLevelMonitorOnPulse : public ::testing::Test {
protected:
    // The client connects in the background, so the tests must wait for it. A constructor cannot
    // use ASSERT macros, hence the exception.
    AudioLevelMonitorOnPulse() {
        if (!spinUntil([&] { return devices.snapshot().reachable; }))
            throw std::runtime_error("the client did not connect to the private daemon");
    }

    // Waits until the client has seen the new default, not just the daemon; otherwise a monitor
    // started next could open the old one. The source can be null while the default is not yet
    // known.
    void useDefault(const QString& name) {
        daemon.pactl({u"set-default-source"_s, name});
        ASSERT_TRUE(spinUntil([&] {
            const AudioDeviceSnapshot snapshot = devices.snapshot();
            const AudioDeviceInfo* source = snapshot.source(snapshot.defaultSourceId);
            return source && source->serverName == name;
        }));
    }

    // The real input, with every level it delivers also noted here.
    AudioLevelMonitor::Environment observedEnvironment() {
        AudioLevelMonitor::Environment environment = AudioLevelMonitor::defaultEnvironment(permission, tap, clock);
        // Replaces only the opening step and keeps the rest of the default environment. Levels are
        // noted first and then passed on unchanged, so the monitor behaves as usual.
        environment.openInput = [this](AudioLevelMonitor::LevelCallback callback) {
            return openLevelMeterInput(tap, [this, callback](float level) {
                ++levels;
                loudest = std::max(loudest, level);
                callback(level);
            });
        };
        return environment;
    }

    // Must stay first: the device client needs the running daemon's address, and the tap and the
    // authorization need the client.
    PrivatePulseAudio daemon {{u"module-sine-source source_name=sine"_s, u"module-null-source source_name=quiet"_s}};
    PulseAudioDevices devices {daemon.server()};
    PulseAudioInputTap tap {devices};
    SoundServerMicrophoneAuthorization authorization {devices};
    FakeClock clock;
    MicrophonePermissionCoordinator permission {authorization, clock};
    int levels = 0;
    float loudest = 0;
};

} // namespace

TEST_F(AudioLevelMonitorOnPulse, aSineSourceGivesAPlausibleLevelAndFallsSilentWhenMuted) {
    useDefault(u"sine"_s);
    AudioLevelMonitor monitor(AudioLevelMonitor::defaultEnvironment(permission, tap, clock));
    EXPECT_TRUE(monitor.hasPermission());
    monitor.startMonitoring();
    ASSERT_TRUE(monitor.isMonitoring());
    EXPECT_TRUE(spinUntil([&] { return monitor.audioLevel() > 0.5f; }));

    // Muted on the server, not through the monitor, so the fall in level has to come from the
    // stream itself.
    daemon.pactl({u"set-source-mute"_s, u"sine"_s, u"1"_s});
    EXPECT_TRUE(spinUntil([&] { return monitor.audioLevel() < 0.05f; }));
    monitor.stopMonitoring();
    // Stopping resets the level to exactly zero, whereas a muted source is only expected to come
    // close.
    EXPECT_EQ(monitor.audioLevel(), 0.0f);
}

TEST_F(AudioLevelMonitorOnPulse, aNullSourceGivesNearSilence) {
    useDefault(u"quiet"_s);
    AudioLevelMonitor monitor(observedEnvironment());
    monitor.startMonitoring();
    ASSERT_TRUE(monitor.isMonitoring());
    // Waits for real readings, since loudest starts at zero and would pass the check below without
    // any.
    ASSERT_TRUE(spinUntil([&] { return levels >= 5; }));
    EXPECT_LT(loudest, 0.01f);
}

TEST_F(AudioLevelMonitorOnPulse, aMonitorDefaultIsNoInput) {
    // The null sink brings the source speakers.monitor with it.
    daemon.loadModule(u"module-null-sink"_s, {u"sink_name=speakers"_s});
    useDefault(u"speakers.monitor"_s);
    AudioLevelMonitor monitor(observedEnvironment());
    monitor.startMonitoring();
    // Starting is refused rather than metering what the speakers play, so the input delivers no
    // level.
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_EQ(levels, 0);
}
