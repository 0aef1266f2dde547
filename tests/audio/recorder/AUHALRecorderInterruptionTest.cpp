// Recordings that end without a stop, and the observers that keep the
// prepared stream valid between recordings, over the fake sound layer.

#include "audio/recorder/RecorderRig.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts how often the recorder reports each kind of interruption. The handlers capture this, so
// the object must not move while they are installed.
struct Interruptions {
    explicit Interruptions(AUHALRecorder& recorder) {
        recorder.setOnDeviceInterrupted([this] { ++device; });
        recorder.setOnSleepInterrupted([this] { ++sleep; });
    }
    int device = 0;
    int sleep = 0;
};

} // namespace

TEST(AUHALRecorderInterruptions, aVanishedDeviceEndsTheRecordingWithTheAudioSoFar) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    Interruptions told(*rig.recorder);
    rig.start();
    rig.run(1.0);
    FakeAudioRecordStreams::Stream* stream = rig.streams.current();
    // The last slice before the device went is still saved.
    stream->deliver(std::vector<qint16>(480, 1000));
    LogCapture log;
    stream->end();
    rig.settle();
    EXPECT_EQ(told.device, 1);
    EXPECT_EQ(told.sleep, 0);
    EXPECT_EQ(log.count(u"AUHALRecorder: Device 1 died — saving partial audio"_s), 1);
    EXPECT_TRUE(rig.files.last().closed);
    // The slice handed straight to the stream is not part of rig.delivered, so its 480 samples are
    // added by hand.
    EXPECT_EQ(rig.files.last().samples.size(), rig.delivered + 480);
    EXPECT_EQ(rig.streams.openStreams(), 0);
    // The sleep hold and the timers must be gone through the interruption alone, before any stop
    // is called.
    EXPECT_EQ(rig.sleep.activeHolds(), 0);
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
    // A stop after the interruption finds nothing to finish and must not report the device a
    // second time.
    rig.stop();
    EXPECT_EQ(told.device, 1);
}

TEST(AUHALRecorderInterruptions, anEndNoticeOfAnotherOrAnIdleStreamDoesNothing) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    Interruptions told(*rig.recorder);
    rig.complete(rig.recorder->prewarm());
    // Idle: no listener yet.
    EXPECT_FALSE(rig.streams.current()->hasEndedHandler());
    rig.start();
    rig.run(0.3);
    rig.stop();
    // The stream outlives the stop, ready for the next recording, but its end handler is taken
    // off, so the end() below cannot count as an interruption.
    EXPECT_FALSE(rig.streams.current()->hasEndedHandler());
    LogCapture log;
    rig.streams.current()->end();
    rig.settle();
    EXPECT_EQ(told.device, 0);
    EXPECT_TRUE(log.lines().filter(u"died"_s).isEmpty());
}

// A prepared stream whose device went while idle and came back under the
// same id (a replugged microphone, a restarted sound server) is replaced,
// never started.
TEST(AUHALRecorderInterruptions, aPreparedStreamThatEndedWhileIdleIsReplaced) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.complete(rig.recorder->prewarm());
    ASSERT_EQ(rig.streams.opened.size(), 1u);
    // Ends the stream while no recording runs; nothing is reopened until the next prewarm or start
    // looks at it.
    rig.streams.current()->end();
    rig.settle();

    rig.complete(rig.recorder->prewarm());
    EXPECT_EQ(rig.streams.opened.size(), 2u) << "the prewarm prepares a new stream";
    rig.streams.current()->end();
    rig.settle();

    rig.start();
    EXPECT_EQ(rig.streams.opened.size(), 3u) << "the start sets up a new stream";
    ASSERT_NE(rig.streams.current(), nullptr);
    EXPECT_TRUE(rig.streams.current()->running);
    // A count of 1 rules out a start that first failed and was then repeated.
    EXPECT_EQ(rig.streams.current()->starts, 1) << "started at the first try";
    rig.run(0.5);
    rig.stop();
    EXPECT_EQ(rig.files.last().samples.size(), rig.delivered);
}

TEST(AUHALRecorderInterruptions, sleepFinishesTheRecordingBeforeReleasingTheDelayAndWakePreparesAgain) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    Interruptions told(*rig.recorder);
    rig.start();
    EXPECT_EQ(rig.sleep.activeHolds(), 1);
    rig.run(0.5);
    // Starts at -1 so that a handler that never ran cannot pass for one that saw 0 holds.
    int holdsWhenClosed = -1;
    // Takes the place of the handler that Interruptions installed, so it has to raise told.sleep
    // itself.
    rig.recorder->setOnSleepInterrupted([&] {
        ++told.sleep;
        holdsWhenClosed = rig.sleep.activeHolds();
        EXPECT_TRUE(rig.files.last().closed);
    });
    LogCapture log;
    rig.sleep.announce(SystemSleepEvents::Event::willSleep);
    rig.settle();
    EXPECT_EQ(told.sleep, 1);
    EXPECT_EQ(told.device, 0);
    // When the owner hears of the interruption, the file is closed and the sleep delay already
    // given back.
    EXPECT_EQ(holdsWhenClosed, 0);
    EXPECT_TRUE(log.contains(u"AUHALRecorder: System will sleep — finalizing active recording"_s));
    EXPECT_EQ(rig.files.last().samples.size(), rig.delivered);
    EXPECT_EQ(rig.streams.openStreams(), 0);

    rig.sleep.announce(SystemSleepEvents::Event::didWake);
    rig.settle();
    EXPECT_TRUE(log.contains(u"AUHALRecorder: System woke — re-prewarming AudioUnit"_s));
    EXPECT_EQ(rig.streams.openStreams(), 1);
    // Waking prepares a stream but does not resume the recording that sleep ended.
    EXPECT_FALSE(rig.streams.current()->running);
    // A second wake without a sleep does nothing.
    rig.sleep.announce(SystemSleepEvents::Event::didWake);
    rig.settle();
    EXPECT_EQ(log.count(u"AUHALRecorder: System woke — re-prewarming AudioUnit"_s), 1);
}

TEST(AUHALRecorderInterruptions, sleepWhileIdleDropsThePreparedStreamAndWakeRestoresIt) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.complete(rig.recorder->prewarm());
    LogCapture log;
    rig.sleep.announce(SystemSleepEvents::Event::willSleep);
    rig.settle();
    EXPECT_TRUE(log.contains(u"AUHALRecorder: System will sleep — invalidating prewarmed AU"_s));
    EXPECT_EQ(rig.streams.openStreams(), 0);
    rig.sleep.announce(SystemSleepEvents::Event::didWake);
    rig.settle();
    EXPECT_EQ(rig.streams.openStreams(), 1);
    // The count is a running total: one stream from the prewarm, dropped at sleep, and one opened
    // on waking.
    EXPECT_EQ(rig.streams.opened.size(), 2u);
}

TEST(AUHALRecorderInterruptions, aBurstOfDeviceChangesPreparesOnce250MillisecondsAfterTheLast) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.complete(rig.recorder->prewarm());
    // The registry's own notice of the new device comes and goes first.
    rig.run(1.0);
    LogCapture log;
    // The device stays the same, so preparing again opens no stream; this log line is what shows
    // that a preparation ran.
    const QString prepared = u"AUHALRecorder: Already prewarmed for device 1"_s;
    // Changes come at 0, 100, 200, 300 and 400 ms, and the loop ends at 500, which is 100 ms after
    // the last. The step of 140 reaches 240 ms, still too early, and the step of 20 reaches 260
    // ms, past the 250.
    for (int i = 0; i < 5; ++i) {
        Q_EMIT rig.microphones->bestInputDeviceDidChange();
        rig.step(100);
    }
    EXPECT_EQ(log.count(prepared), 0);
    rig.step(140);
    EXPECT_EQ(log.count(prepared), 0);
    rig.step(20);
    EXPECT_EQ(log.count(prepared), 1);
    rig.run(1.0);
    EXPECT_EQ(log.count(prepared), 1);
}

TEST(AUHALRecorderInterruptions, aDeviceChangeDuringARecordingPreparesNothing) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.complete(rig.recorder->prewarm());
    rig.start();
    rig.addDevice(u"other"_s, kTransportUSB);
    Q_EMIT rig.microphones->bestInputDeviceDidChange();
    // Much longer than the 250 ms wait, so a preparation that had been scheduled would have run by
    // now.
    rig.run(1.0);
    // The one stream is the prewarmed one, which the start took over.
    EXPECT_EQ(rig.streams.opened.size(), 1u);
    rig.stop();
}

TEST(AUHALRecorderInterruptions, aBluetoothInputIsNeverKeptOpenBetweenRecordings) {
    RecorderRig rig;
    rig.addDevice(u"headset"_s, kTransportBluetooth);
    LogCapture log;
    rig.complete(rig.recorder->prewarm());
    // Nothing is opened ahead of time, so the start below has to open the stream itself.
    EXPECT_EQ(rig.streams.opened.size(), 0u);
    EXPECT_TRUE(log.contains(u"AUHALRecorder: Skipping prewarm for Bluetooth device 1"_s));
    rig.start();
    rig.run(0.3);
    rig.stop();
    EXPECT_TRUE(log.contains(u"AUHALRecorder: Released Bluetooth AudioUnit after stop (dropping HFP claim)"_s));
    // A USB stream stays open after a stop; the Bluetooth one must be closed.
    EXPECT_EQ(rig.streams.openStreams(), 0);
}

TEST(AUHALRecorderInterruptions, aPrewarmDuringARecordingOnlySaysSo) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.start();
    // Capturing begins after the start, so the comparison with the whole log sees what the prewarm
    // wrote and nothing else.
    LogCapture log;
    rig.complete(rig.recorder->prewarm());
    EXPECT_EQ(log.lines(), QStringList {u"AUHALRecorder: Skipping prewarm — a recording start is in progress"_s});
    rig.stop();
}

// The application shuts the recorder down before the services it was built
// on go, as a detached task may still hold it; its last release then touches
// none of them.
TEST(AUHALRecorderInterruptions, aShutDownRecorderHasLetGoOfEverythingAndItsDestructionTouchesNothing) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.start();
    rig.run(0.3);
    // Makes the later check for 0 meaningful: the recorder did listen before it was shut down.
    ASSERT_GT(rig.sleep.listeners(), 0);

    rig.recorder->shutdown();
    EXPECT_EQ(rig.sleep.listeners(), 0);
    EXPECT_EQ(rig.streams.openStreams(), 0);
    EXPECT_TRUE(rig.files.last().closed);
    EXPECT_EQ(rig.sleep.activeHolds(), 0);

    // Taken after the first shutdown. Neither the second shutdown nor the destructor may remove a
    // listener again, so the number has to stay the same.
    const int removals = rig.sleep.removals;
    rig.recorder->shutdown();
    rig.recorder.reset();
    EXPECT_EQ(rig.sleep.removals, removals);
}
