// The Screen Recording answer of Linux against a private PulseAudio daemon.

#include "platform/screencapture/SoundServerScreenCaptureAccess.h"

#include "platform/pulse/PulseAudioDevices.h"
#include "support/LogCapture.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Short delays of 20 ms and 200 ms, shared by the tests that connect to a daemon.
constexpr PulseReconnectDelays kCaptureAccessRetries {std::chrono::milliseconds(20), std::chrono::milliseconds(200)};

TEST(SoundServerScreenCaptureAccess, allowsCaptureOnlyWhileTheDefaultSinkHasAMonitor) {
    PrivatePulseAudio daemon;
    // The returned module handle is kept because unloading the sink later needs it.
    const QString sink = daemon.loadModule(u"module-null-sink"_s, {u"sink_name=speakers"_s});
    daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
    PulseAudioDevices devices(daemon.server(), kCaptureAccessRetries);
    const SoundServerScreenCaptureAccess access(devices);

    // The device list follows the daemon from outside this thread of steps, so the answer is
    // polled for after each change instead of being read once.
    EXPECT_TRUE(spinUntil([&] { return access.preflight(); }));

    // Without a sink there is no monitor to record the desktop's sound from,
    // although the server itself is still there.
    daemon.unloadModule(sink);
    EXPECT_TRUE(spinUntil([&] { return !access.preflight(); }));
    // An unreachable server would also refuse capture, so this shows that the refusal above came
    // from the missing sink.
    EXPECT_TRUE(devices.snapshot().reachable);

    daemon.loadModule(u"module-null-sink"_s, {u"sink_name=again"_s});
    daemon.pactl({u"set-default-sink"_s, u"again"_s});
    EXPECT_TRUE(spinUntil([&] { return access.preflight(); }));

    daemon.kill();
    // Waiting for the lost connection to show in the snapshot first lets the next line ask just
    // once.
    EXPECT_TRUE(spinUntil([&] { return !devices.snapshot().reachable; }));
    EXPECT_FALSE(access.preflight());
}

// Uses hand-made snapshots and the static check, so no daemon is needed. The default sink is 1
// while the only monitor belongs to sink 2, which must not count.
TEST(SoundServerScreenCaptureAccess, aMonitorOfAnotherSinkDoesNotCount) {
    AudioDeviceSnapshot snapshot;
    snapshot.reachable = true;
    snapshot.defaultSinkId = 1;
    AudioDeviceInfo speakers;
    speakers.id = 1;
    AudioDeviceInfo otherMonitor;
    otherMonitor.id = 3;
    otherMonitor.isMonitor = true;
    otherMonitor.monitorOfSinkId = 2;
    snapshot.sinks = {speakers};
    snapshot.sources = {otherMonitor};
    EXPECT_FALSE(SoundServerScreenCaptureAccess::allowsCapture(snapshot));

    otherMonitor.monitorOfSinkId = 1;
    // The list holds its own copy of the monitor, so the changed entry has to be put in again.
    snapshot.sources = {otherMonitor};
    EXPECT_TRUE(SoundServerScreenCaptureAccess::allowsCapture(snapshot));
    // The monitor now matches the default sink, leaving reachability as the sole reason to refuse.
    snapshot.reachable = false;
    EXPECT_FALSE(SoundServerScreenCaptureAccess::allowsCapture(snapshot));
}

TEST(SoundServerScreenCaptureAccess, requestAndSettingsLinkOnlySayTheyDoNotApply) {
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s}};
    PulseAudioDevices devices(daemon.server(), kCaptureAccessRetries);
    const SoundServerScreenCaptureAccess access(devices);
    ASSERT_TRUE(access.waitForSoundServer(std::chrono::seconds(10)));
    // The log line expected below says allowed=true, so capture must already be allowed before the
    // request is made.
    ASSERT_TRUE(spinUntil([&] { return access.preflight(); }));

    LogCapture log;
    EXPECT_TRUE(access.request());
    EXPECT_FALSE(access.openSettings());
    EXPECT_EQ(log.lines(), (QStringList {u"[ScreenRecordingAccess] access request not applicable allowed=true"_s,
                                         u"[ScreenRecordingAccess] Screen Recording settings link cannot open on this system"_s}));
}

TEST(SoundServerScreenCaptureAccess, aServerThatIsNotThereEndsTheWaitUnanswered) {
    PrivatePulseAudio daemon;
    // The address is read while the daemon still runs; the devices are then pointed at a server
    // that has gone.
    const QString server = daemon.server();
    daemon.kill();
    PulseAudioDevices devices(server, kCaptureAccessRetries);
    const SoundServerScreenCaptureAccess access(devices);
    // With nobody to answer, the wait has to give up at its 200 ms limit and report false.
    EXPECT_FALSE(access.waitForSoundServer(std::chrono::milliseconds(200)));
    EXPECT_FALSE(access.preflight());
}

} // namespace
