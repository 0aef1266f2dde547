// The sound-server layer against a private PulseAudio daemon.

#include "platform/pulse/PulseAudioDevices.h"

#include "platform/permissions/SoundServerMicrophoneAuthorization.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <pulse/def.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Restarts in these tests take milliseconds; so do their retries.
constexpr PulseReconnectDelays kQuickRetries {std::chrono::milliseconds(20), std::chrono::milliseconds(200)};

// The result points into the given vector, so it lasts no longer than that list. Tests that look a
// device up straight in devices.snapshot() copy the id or the whole info within the same
// expression; those that keep the pointer search a snapshot held in a local. Null means no device
// has that server name, which the waits for a removed device rely on.
const AudioDeviceInfo* named(const std::vector<AudioDeviceInfo>& devices, const QString& serverName) {
    for (const AudioDeviceInfo& device : devices) {
        if (device.serverName == serverName)
            return &device;
    }
    return nullptr;
}

class PulseAudioDevicesOnDaemon : public ::testing::Test {
protected:
    // The listener goes in before the wait, so the event for the first connection lands in the
    // list too. A fatal gtest assertion cannot stand in a constructor, so a failed wait throws and
    // the test body does not run.
    PulseAudioDevicesOnDaemon() {
        devices.addListener([this](const AudioDeviceEvent& event) { events.push_back(event); });
        if (!spinUntil([&] { return devices.snapshot().reachable; }))
            throw std::runtime_error("the client did not connect to the private daemon");
    }

    // Waits until the snapshot shows the change, then delivers its queued events.
    void settle(const std::function<bool(const AudioDeviceSnapshot&)>& done) {
        ASSERT_TRUE(spinUntil([&] { return done(devices.snapshot()); }));
        // The snapshot can show a change while its event still sits in Qt's queue. Without this
        // delivery a sawEvent right after the wait could miss it, and a check that no event came
        // would prove nothing.
        QCoreApplication::sendPostedEvents();
    }

    // Compares kind, direction and id together, over what has gathered since the fixture started
    // or the list was last cleared. A test that expects the same event a second time has to clear
    // the list first.
    bool sawEvent(const AudioDeviceEvent& expected) const {
        return std::find(events.begin(), events.end(), expected) != events.end();
    }

    // The remap source takes speakers.monitor as its master, so the null sink that brings that
    // monitor stands ahead of it. Together they make one sink and three sources: speakers.monitor,
    // sine and loop.
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s, u"module-sine-source source_name=sine"_s,
                               u"module-remap-source source_name=loop master=speakers.monitor"_s}};
    // Declared after the daemon because it is built from the daemon's address; members are also
    // destroyed in reverse, so the client goes before its server.
    PulseAudioDevices devices {daemon.server(), kQuickRetries};
    std::vector<AudioDeviceEvent> events;
};

} // namespace

TEST_F(PulseAudioDevicesOnDaemon, describesSourcesAndSinksWithNonZeroIdentifiers) {
    QCoreApplication::sendPostedEvents();
    // Exact equality, not a search: devices already there at connection time bring no added events
    // of their own. An event about the server as a whole carries id 0, which is why no device may
    // have that id.
    EXPECT_EQ(events, (std::vector<AudioDeviceEvent> {{AudioDeviceEventKind::connected, AudioDeviceDirection::input, 0}}));

    const AudioDeviceSnapshot snapshot = devices.snapshot();
    ASSERT_EQ(snapshot.sources.size(), 3u);
    ASSERT_EQ(snapshot.sinks.size(), 1u);
    std::set<AudioDeviceId> ids;
    for (const auto* list : {&snapshot.sources, &snapshot.sinks}) {
        for (const AudioDeviceInfo& device : *list) {
            EXPECT_NE(device.id, 0u);
            ids.insert(device.id);
        }
    }
    // Three sources and one sink. A set merges equal values, so a source sharing its id with the
    // sink would leave three here.
    EXPECT_EQ(ids.size(), 4u);

    const AudioDeviceInfo* speakers = named(snapshot.sinks, u"speakers"_s);
    const AudioDeviceInfo* monitor = named(snapshot.sources, u"speakers.monitor"_s);
    const AudioDeviceInfo* sine = named(snapshot.sources, u"sine"_s);
    const AudioDeviceInfo* loop = named(snapshot.sources, u"loop"_s);
    ASSERT_TRUE(speakers && monitor && sine && loop);
    EXPECT_TRUE(monitor->isMonitor);
    EXPECT_EQ(monitor->monitorOfSinkId, speakers->id);
    EXPECT_FALSE(sine->isMonitor);
    EXPECT_EQ(sine->uid, u"sine"_s);
    EXPECT_EQ(sine->transportType, kTransportVirtual);
    EXPECT_FALSE(sine->hasOutputStreams);
    EXPECT_EQ(sine->channelCount, 1);
    EXPECT_GT(sine->sampleRate, 0);
    EXPECT_EQ(sine->volume, 1.0);
    // A remap of a monitor carries what the sink plays.
    EXPECT_EQ(loop->transportType, kTransportVirtual);
    EXPECT_TRUE(loop->hasOutputStreams);
    EXPECT_EQ(snapshot.defaultSinkId, speakers->id);
    // Of the three sources the sink's own monitor is left out. The remap still counts as an input
    // although it carries what the sink plays.
    EXPECT_EQ(snapshot.inputSources().size(), 2u);
}

// PulseAudio gives a reloaded source a new index, so the identifier must rest on something that
// outlives the source itself. The same name is loaded, unloaded and loaded again to show it.
TEST_F(PulseAudioDevicesOnDaemon, aDeviceThatComesBackKeepsItsIdentifier) {
    const QString module = daemon.loadModule(u"module-null-source"_s, {u"source_name=quiet"_s});
    settle([](const AudioDeviceSnapshot& s) { return named(s.sources, u"quiet"_s) != nullptr; });
    const AudioDeviceId quiet = named(devices.snapshot().sources, u"quiet"_s)->id;
    EXPECT_TRUE(sawEvent({AudioDeviceEventKind::added, AudioDeviceDirection::input, quiet}));

    daemon.unloadModule(module);
    settle([](const AudioDeviceSnapshot& s) { return named(s.sources, u"quiet"_s) == nullptr; });
    EXPECT_TRUE(sawEvent({AudioDeviceEventKind::removed, AudioDeviceDirection::input, quiet}));

    // The second added event equals the first, id included. Left in the list, the first would
    // satisfy the last check by itself.
    events.clear();
    daemon.loadModule(u"module-null-source"_s, {u"source_name=quiet"_s});
    settle([](const AudioDeviceSnapshot& s) { return named(s.sources, u"quiet"_s) != nullptr; });
    EXPECT_EQ(named(devices.snapshot().sources, u"quiet"_s)->id, quiet);
    EXPECT_TRUE(sawEvent({AudioDeviceEventKind::added, AudioDeviceDirection::input, quiet}));
}

TEST_F(PulseAudioDevicesOnDaemon, reportsDefaultChangesButNotVolumeOrMute) {
    const AudioDeviceId loop = named(devices.snapshot().sources, u"loop"_s)->id;
    daemon.pactl({u"set-default-source"_s, u"loop"_s});
    settle([&](const AudioDeviceSnapshot& s) { return s.defaultSourceId == loop; });
    EXPECT_TRUE(sawEvent({AudioDeviceEventKind::defaultChanged, AudioDeviceDirection::input, loop}));
    EXPECT_EQ(devices.snapshot().defaultInputId(), loop);

    // A monitor as the default source is no input.
    daemon.pactl({u"set-default-source"_s, u"speakers.monitor"_s});
    settle([&](const AudioDeviceSnapshot& s) { return s.defaultSourceId != loop; });
    // Zero stands for no default input; the server's default source is set all the same, it is
    // just not offered as an input.
    EXPECT_EQ(devices.snapshot().defaultInputId(), 0u);

    const AudioDeviceId sine = named(devices.snapshot().sources, u"sine"_s)->id;
    events.clear();
    daemon.pactl({u"set-source-volume"_s, u"sine"_s, u"0"_s});
    daemon.pactl({u"set-source-mute"_s, u"sine"_s, u"1"_s});
    // Volume and mute are set by two separate commands, so the wait asks for both. It then
    // delivers the queue, which makes the empty list below mean that neither change raised an
    // event.
    settle([&](const AudioDeviceSnapshot& s) { return s.source(sine)->volume == 0.0 && s.source(sine)->muted; });
    EXPECT_TRUE(events.empty());

}

// The authorization follows the connection: authorized while the server is reachable, undetermined
// once it is gone, with no prompt to settle it.
TEST_F(PulseAudioDevicesOnDaemon, aServerThatGoesAwayIsReportedAndNoLongerAuthorizes) {
    SoundServerMicrophoneAuthorization authorization(devices);
    EXPECT_EQ(authorization.status(), MicrophoneAuthorizationStatus::authorized);
    LogCapture log;
    daemon.kill();
    settle([](const AudioDeviceSnapshot& s) { return !s.reachable; });
    EXPECT_TRUE(sawEvent({AudioDeviceEventKind::serverGone, AudioDeviceDirection::input, 0}));
    const AudioDeviceSnapshot snapshot = devices.snapshot();
    EXPECT_TRUE(snapshot.sources.empty());
    EXPECT_NE(snapshot.errorCode, 0);
    // The client goes on retrying at short intervals after the loss, yet the loss itself is logged
    // once.
    EXPECT_EQ(log.countStartingWith(u"[PulseAudio] sound server gone error="_s), 1);

    EXPECT_EQ(authorization.status(), MicrophoneAuthorizationStatus::notDetermined);
    std::optional<bool> answer;
    authorization.requestAccess([&](bool granted) { answer = granted; });
    // Checked with no wait in between, so the callback has to run inside requestAccess. An answer
    // that had not come would be an empty optional, which does not equal false.
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(log.contains(u"[MicrophoneAuthorization] prompt not applicable status=notDetermined"_s));
}

// A restarted sound server (or one that starts after the program) is
// connected again, and new streams use the new connection.
TEST_F(PulseAudioDevicesOnDaemon, aServerThatComesBackIsConnectedAgain) {
    const AudioDeviceId sineBefore = named(devices.snapshot().sources, u"sine"_s)->id;
    LogCapture log;
    daemon.kill();
    settle([](const AudioDeviceSnapshot& s) { return !s.reachable; });
    {
        // A second client, born while the server is down, beside the fixture's one that lost its
        // connection. The wait for its log line puts the daemon's start after a first failed
        // attempt.
        PulseAudioDevices late(daemon.server(), kQuickRetries);
        ASSERT_TRUE(
            spinUntil([&] { return log.countStartingWith(u"[PulseAudio] sound server not reachable"_s) == 1; }));
        daemon.start();
        EXPECT_TRUE(spinUntil([&] { return late.snapshot().reachable; })) << "a server that started after us";
    }
    settle([](const AudioDeviceSnapshot& s) { return s.reachable && named(s.sources, u"sine"_s) != nullptr; });
    EXPECT_TRUE(sawEvent({AudioDeviceEventKind::connected, AudioDeviceDirection::input, 0}));
    EXPECT_EQ(named(devices.snapshot().sources, u"sine"_s)->id, sineBefore) << "the same device, the same id";
    // The capture spans both clients since before the kill, so a line from each, or one per retry,
    // would raise the count above one.
    EXPECT_EQ(log.countStartingWith(u"[PulseAudio] sound server not reachable"_s), 1) << "retries are quiet";

    // Copied whole, since the info is used in later statements than the lookup.
    const AudioDeviceInfo sine = *named(devices.snapshot().sources, u"sine"_s);
    PulseAudioInputTap tap(devices);
    int blocks = 0;
    auto stream = tap.open({sine.id, sine.serverName, sine.name, sine.sampleRate, sine.channelCount}, 1024,
                           [&](const float*, int) { ++blocks; });
    EXPECT_TRUE(spinUntil([&] { return blocks >= 2; }));

    // Drops the line of the first loss; otherwise the count after this second kill would be two.
    log.clear();
    daemon.kill();
    settle([](const AudioDeviceSnapshot& s) { return !s.reachable; });
    EXPECT_EQ(log.countStartingWith(u"[PulseAudio] sound server gone error="_s), 1)
        << "a second loss is reported like the first";
}

// Runs without the fixture, on a socket path in a temporary directory where no server listens. The
// error code is read after the log line, when the first attempt has already failed.
TEST(PulseAudioDevices, aServerThatIsNotThereIsNeverReachable) {
    TempDir nowhere;
    LogCapture log;
    PulseAudioDevices devices(u"unix:"_s + nowhere.file(u"native"_s), kQuickRetries);
    ASSERT_TRUE(spinUntil([&] { return log.countStartingWith(u"[PulseAudio] sound server not reachable"_s) == 1; }));
    EXPECT_FALSE(devices.snapshot().reachable);
    EXPECT_EQ(devices.snapshot().errorCode, PA_ERR_CONNECTIONREFUSED) << "the server's own answer";
    PulseAudioInputTap tap(devices);
    EXPECT_EQ(tap.defaultInput(), std::nullopt);
}

TEST_F(PulseAudioDevicesOnDaemon, aRecordStreamDeliversFullBlocksAndEndsWithItsDevice) {
    const QString module = daemon.loadModule(u"module-sine-source"_s, {u"source_name=tone"_s});
    settle([](const AudioDeviceSnapshot& s) { return named(s.sources, u"tone"_s) != nullptr; });
    const AudioDeviceInfo tone = *named(devices.snapshot().sources, u"tone"_s);

    PulseAudioInputTap tap(devices);
    int blocks = 0;
    int badSizes = 0;
    float loudest = 0;
    auto stream = tap.open({tone.id, tone.serverName, tone.name, tone.sampleRate, tone.channelCount}, 1024,
                           [&](const float* samples, int frames) {
                               ++blocks;
                               // Counts odd sizes instead of asserting in the callback, so one
                               // check after the wait covers the blocks so far, however the server
                               // cuts its own deliveries.
                               badSizes += frames == 1024 ? 0 : 1;
                               for (int i = 0; i < frames; ++i)
                                   loudest = std::max(loudest, std::abs(samples[i]));
                           });
    ASSERT_TRUE(spinUntil([&] { return blocks >= 3; }));
    EXPECT_EQ(badSizes, 0);
    // Full blocks could still be silence; a peak above 0.05 shows that the sine's samples arrive.
    EXPECT_GT(loudest, 0.05f);

    // The stream does not move to another source when its own goes.
    LogCapture log;
    daemon.unloadModule(module);
    // "Entity killed" is PulseAudio's own text for a stream ended from the server's side, here
    // because its source was unloaded.
    EXPECT_TRUE(spinUntil([&] { return log.contains(u"[PulseAudio] record stream ended device=tone error=Entity killed"_s); }))
        << log.lines().join(u'\n').toStdString();
}

// The recorder's form of a stream: one channel at a rate of its choosing, a
// start and an end it is told of, and a cork that stops its device reading.
TEST_F(PulseAudioDevicesOnDaemon, aRecordStreamAtAChosenRateReportsItsStartItsEndAndItsCork) {
    // The source runs at 48 kHz and the stream asks for 16 kHz, so the rate the server lists below
    // can come only from the request.
    const QString module = daemon.loadModule(u"module-sine-source"_s, {u"source_name=tone"_s, u"rate=48000"_s});
    settle([](const AudioDeviceSnapshot& s) { return named(s.sources, u"tone"_s) != nullptr; });
    const AudioDeviceInfo tone = *named(devices.snapshot().sources, u"tone"_s);

    PulseAudioInputTap tap(devices);
    AudioInputTap::Options options;
    // At 16 kHz a block of 512 frames lasts 32 ms. Two seconds are 32,000 frames, or 62.5 blocks,
    // and a ring of 256 blocks holds 131,072 frames, about 8.2 seconds, so such a burst fits
    // without a dropped block.
    options.blockFrames = 512;
    // Room for the test source, which delivers up to two seconds at once.
    options.ringBlocks = 256;
    options.streamName = u"Recording"_s;
    int blocks = 0;
    bool started = false;
    std::optional<QString> ended;
    auto stream = tap.open({tone.id, tone.serverName, tone.name, 16'000, 1}, options,
                           [&](const float*, int) { ++blocks; },
                           {[&] { started = true; }, [&](const QString& detail) { ended = detail; }});
    ASSERT_TRUE(spinUntil([&] { return started && blocks >= 2; }));
    EXPECT_TRUE(stream->isRunning());
    const QString outputs = daemon.pactl({u"list"_s, u"source-outputs"_s});
    EXPECT_TRUE(outputs.contains(u"Sample Specification: float32le 1ch 16000Hz"_s)) << outputs.toStdString();
    EXPECT_TRUE(outputs.contains(u"media.name = \"Recording\""_s)) << outputs.toStdString();

    stream->setCorked(true);
    // The server takes up the cork some time after the call, so its own list is polled until it
    // says so. The same holds for the uncork.
    ASSERT_TRUE(spinUntil([&] { return daemon.pactl({u"list"_s, u"source-outputs"_s}).contains(u"Corked: yes"_s); }));
    stream->setCorked(false);
    ASSERT_TRUE(spinUntil([&] { return daemon.pactl({u"list"_s, u"source-outputs"_s}).contains(u"Corked: no"_s); }));
    // Taken once the server reports the stream uncorked, so a higher count shows that delivery
    // resumed.
    const int before = blocks;
    ASSERT_TRUE(spinUntil([&] { return blocks > before; }));

    daemon.unloadModule(module);
    // The optional tells an end that was not reported from one reported with an empty text.
    ASSERT_TRUE(spinUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, u"Entity killed"_s);
    EXPECT_FALSE(stream->isRunning());
    EXPECT_EQ(stream->droppedBlocks(), 0u);
}

// A mute is answered by the server before the call returns, and the
// snapshot shows it at once; a sink that is not there is refused.
TEST_F(PulseAudioDevicesOnDaemon, mutesASinkAndShowsItInTheSnapshotAtOnce) {
    const AudioDeviceInfo speakers = *named(devices.snapshot().sinks, u"speakers"_s);
    ASSERT_FALSE(speakers.muted);
    EXPECT_TRUE(devices.hasMuteControl(speakers.id));

    EXPECT_EQ(devices.setSinkMute(speakers.id, true), 0);
    // No wait stands between the call and this check on purpose of the contract: the snapshot must
    // already be current when setSinkMute returns. The pactl line then asks the server itself, so
    // a snapshot changed on the client's side alone would not pass.
    EXPECT_TRUE(devices.snapshot().sink(speakers.id)->muted);
    EXPECT_EQ(daemon.pactl({u"get-sink-mute"_s, u"speakers"_s}), u"Mute: yes"_s);

    EXPECT_EQ(devices.setSinkMute(speakers.id, false), 0);
    EXPECT_FALSE(devices.snapshot().sink(speakers.id)->muted);
    EXPECT_EQ(daemon.pactl({u"get-sink-mute"_s, u"speakers"_s}), u"Mute: no"_s);

    // A source's id is a valid device id but names no sink, so there is no mute control and the
    // call returns an error instead of 0.
    const AudioDeviceId source = named(devices.snapshot().sources, u"sine"_s)->id;
    EXPECT_FALSE(devices.hasMuteControl(source));
    EXPECT_NE(devices.setSinkMute(source, true), 0);
    daemon.kill();
    settle([](const AudioDeviceSnapshot& s) { return !s.reachable; });
    // The id that worked above is refused once the server is gone, and the call returns an error
    // even for an unmute.
    EXPECT_FALSE(devices.hasMuteControl(speakers.id));
    EXPECT_NE(devices.setSinkMute(speakers.id, false), 0);
}
