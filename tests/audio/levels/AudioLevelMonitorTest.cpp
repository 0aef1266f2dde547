/*
 * Tests a level monitor that opens an audio input through an environment, takes levels from a
 * callback and publishes them on the main queue. Most tests use a scripted environment whose
 * fields withdraw access or fail an open, and whose counters show opens and closes. Time comes
 * from a fake clock, so a delayed reopen happens when a test advances it, and a level becomes
 * visible once posted Qt events are sent. Two tests swap in openLevelMeterInput over a fake tap,
 * which covers the path from device format to published level.
 */
#include "audio/levels/AudioLevelMonitor.h"

#include "audio/levels/AudioInputTapSafety.h"
#include "fakes/audio/FakeLevelMeterEnvironment.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAudioInputTap.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Relies on meterLevel calling back before it returns. The optional stays empty when no level was
// reported, which keeps "nothing to measure" apart from a measured 0.
std::optional<float> levelOf(const std::vector<float>& samples) {
    std::optional<float> level;
    meterLevel(samples.data(), static_cast<int>(samples.size()), [&](float value) { level = value; });
    return level;
}

// 440 Hz at 48000 frames per second, so the default 1024 frames hold about 9.4 periods and the RMS
// is close to amplitude / sqrt(2).
std::vector<float> sine(float amplitude, int frames = 1024) {
    std::vector<float> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0));
    return samples;
}

// Declaration order matters: the environment is built from the clock and the monitor from the
// environment, so the monitor is also destroyed first.
struct Meter {
    FakeClock clock;
    FakeLevelMeterEnvironment environment {clock};
    AudioLevelMonitor monitor {environment.environment()};
};

} // namespace

TEST(AudioLevelMonitor, meterLevelScalesTheRootMeanSquare) {
    // The RMS of this sine is about 0.707, yet the level is already 1, so the scale reaches its
    // top below an RMS of 1.
    EXPECT_FLOAT_EQ(*levelOf(sine(1.0f)), 1.0f);
    // A constant block has its own value as RMS, so 0.01 must come out as 0.25 to the power 0.7,
    // about 0.379.
    EXPECT_NEAR(*levelOf(std::vector<float>(1024, 0.01f)), std::pow(0.25, 0.7), 1e-5);
    EXPECT_FLOAT_EQ(*levelOf(std::vector<float>(1024, 0.0f)), 0.0f);
    // Silence reports 0, but an empty block or a null pointer must not call back at all, even when
    // the frame count says 1024.
    EXPECT_FALSE(levelOf({}).has_value());
    std::optional<float> fromNull;
    meterLevel(nullptr, 1024, [&](float value) { fromNull = value; });
    EXPECT_FALSE(fromNull.has_value());
}

TEST(AudioLevelMonitor, levelsArePublishedOnTheMainQueueOnlyWhileMonitoring) {
    Meter m;
    m.monitor.startMonitoring();
    ASSERT_TRUE(m.monitor.isMonitoring());
    m.environment.level(0.4f);
    // The callback has run, but the level is still queued; it changes once the posted events are
    // sent.
    EXPECT_EQ(m.monitor.audioLevel(), 0.0f);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m.monitor.audioLevel(), 0.4f);

    // A copy of the callback stands for an input that still delivers a block after the stop.
    const AudioLevelMonitor::LevelCallback late = m.environment.level;
    m.monitor.stopMonitoring();
    late(0.8f);
    QCoreApplication::sendPostedEvents();
    // Zero proves two things: the stop cleared the earlier 0.4, and the late 0.8 was dropped
    // rather than published.
    EXPECT_EQ(m.monitor.audioLevel(), 0.0f);
}

TEST(AudioLevelMonitor, startWithoutAccessOpensNothing) {
    Meter m;
    // Access goes away after the monitor was built, so startMonitoring has to ask again instead of
    // using what it read at construction.
    m.environment.authorized = false;
    LogCapture log;
    m.monitor.startMonitoring();
    EXPECT_FALSE(m.monitor.hasPermission());
    EXPECT_FALSE(m.monitor.isMonitoring());
    EXPECT_EQ(m.environment.opens, 0);
    EXPECT_TRUE(log.contains(u"[AudioLevelMonitor] No microphone permission"_s));
}

TEST(AudioLevelMonitor, twoStartsOpenOneInputAndOneStopClosesIt) {
    Meter m;
    LogCapture log;
    m.monitor.startMonitoring();
    // Starts are not counted: the second finds the input open and does nothing, so a single stop
    // is enough to close it.
    m.monitor.startMonitoring();
    EXPECT_EQ(m.environment.opens, 1);
    m.monitor.stopMonitoring();
    EXPECT_EQ(m.environment.closes, 1);
    EXPECT_FALSE(m.monitor.isMonitoring());
    EXPECT_EQ(log.count(u"[AudioLevelMonitor] Started monitoring"_s), 1);
    EXPECT_EQ(log.count(u"[AudioLevelMonitor] Stopped monitoring"_s), 1);
}

TEST(AudioLevelMonitor, deviceChangesCloseAtOnceAndReopenOnceAfterTheLast) {
    Meter m;
    m.monitor.startMonitoring();
    m.monitor.restartMonitoring();
    // The close happens inside restartMonitoring, without waiting for the delay; just the reopen
    // is deferred.
    EXPECT_EQ(m.environment.closes, 1);
    EXPECT_FALSE(m.monitor.isMonitoring());
    m.clock.advance(std::chrono::milliseconds(300));
    // The second request restarts the wait. The reopen is now due at 300 ms plus kRestartDelay, so
    // one millisecond earlier the count is still 1, although the first request's own delay has
    // already run out.
    m.monitor.restartMonitoring();
    m.clock.advance(AudioLevelMonitor::kRestartDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(m.environment.opens, 1);
    m.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m.environment.opens, 2);
    EXPECT_TRUE(m.monitor.isMonitoring());

    // Stopping cancels a pending reopen.
    m.monitor.restartMonitoring();
    m.monitor.stopMonitoring();
    m.clock.advance(AudioLevelMonitor::kRestartDelay);
    EXPECT_EQ(m.environment.opens, 2);
}

TEST(AudioLevelMonitor, restartWithoutAccessStopsWanting) {
    Meter m;
    m.monitor.startMonitoring();
    m.environment.authorized = false;
    m.monitor.restartMonitoring();
    EXPECT_FALSE(m.monitor.hasPermission());
    EXPECT_FALSE(m.monitor.isMonitoring());
    // Getting access back is not enough: the refused restart gave up the wish to monitor, so this
    // restart schedules nothing and the count stays at the 1 from the first start.
    m.environment.authorized = true;
    m.monitor.restartMonitoring();
    m.clock.advance(AudioLevelMonitor::kRestartDelay);
    EXPECT_EQ(m.environment.opens, 1);
}

TEST(AudioLevelMonitor, aFailedOpenStaysWantedAndTheNextRestartTriesAgain) {
    Meter m;
    m.environment.openFailure = u"device busy"_s;
    LogCapture log;
    m.monitor.startMonitoring();
    EXPECT_FALSE(m.monitor.isMonitoring());
    EXPECT_TRUE(log.contains(u"[AudioLevelMonitor] Level meter off: device busy"_s));

    m.environment.openFailure.reset();
    // No second startMonitoring is needed, because the failed open left the monitor wanting its
    // input.
    m.monitor.restartMonitoring();
    m.clock.advance(AudioLevelMonitor::kRestartDelay);
    EXPECT_TRUE(m.monitor.isMonitoring());
    // The counter includes the failed attempt: one refused open plus one that worked.
    EXPECT_EQ(m.environment.opens, 2);
}

TEST(AudioLevelMonitor, becomingActiveOnlyRefreshesThePermission) {
    Meter m;
    EXPECT_TRUE(m.monitor.hasPermission());
    m.environment.authorized = false;
    m.monitor.appDidBecomeActive();
    EXPECT_FALSE(m.monitor.hasPermission());
    EXPECT_EQ(m.environment.opens, 0);
    // Sets the flag directly; the environment still answers that access is missing.
    m.monitor.setHasPermission(true);
    EXPECT_TRUE(m.monitor.hasPermission());
}

TEST(AudioLevelMonitor, aLeaseThatWasNeverAcquiredDoesNotStopAnotherHoldersMeter) {
    Meter m;
    AudioLevelMeterLease holder;
    AudioLevelMeterLease bystander;
    holder.acquire(m.monitor);
    EXPECT_TRUE(holder.isHeld);
    // The lease decides from its own isHeld, not from the monitor's state, so a release without an
    // acquire leaves the running meter alone.
    bystander.release(m.monitor);
    EXPECT_TRUE(m.monitor.isMonitoring());
    holder.release(m.monitor);
    EXPECT_FALSE(holder.isHeld);
    EXPECT_FALSE(m.monitor.isMonitoring());
}

TEST(AudioLevelMonitor, unusableInputsAreReportedWithTheirReason) {
    using Input = AudioInputTap::Input;
    // What the tap reports as default input, the error it throws when opened, if any, and the log
    // line that must follow.
    struct Case {
        std::optional<Input> input;
        std::optional<AudioInputTapError::Kind> refusal;
        QString line;
    };
    // NAN has a row of its own because ordered comparisons with it are false, so a check written
    // as "rate <= 0" would let it through.
    const Case cases[] = {
        {std::nullopt, std::nullopt, u"[AudioLevelMonitor] Level meter off: Audio input unavailable"_s},
        {Input {1, u"mic"_s, u"Mic"_s, 48000, 0}, std::nullopt,
         u"[AudioLevelMonitor] Level meter off: No usable audio input (48000.0 Hz, 0 ch)"_s},
        {Input {1, u"mic"_s, u"Mic"_s, 0, 1}, std::nullopt,
         u"[AudioLevelMonitor] Level meter off: No usable audio input (0.0 Hz, 1 ch)"_s},
        {Input {1, u"mic"_s, u"Mic"_s, NAN, 2}, std::nullopt,
         u"[AudioLevelMonitor] Level meter off: No usable audio input (nan Hz, 2 ch)"_s},
        {Input {1, u"mic"_s, u"Mic"_s, 48000, 1}, AudioInputTapError::Kind::createFailed,
         u"[AudioLevelMonitor] Level meter off: installTap failed"_s},
        {Input {1, u"mic"_s, u"Mic"_s, 48000, 1}, AudioInputTapError::Kind::startFailed,
         u"[AudioLevelMonitor] Level meter off: Audio engine failed to start"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        FakeClock clock;
        FakeAudioInputTap tap;
        tap.defaultInputValue = c.input;
        tap.refuseOpen = c.refusal;
        FakeLevelMeterEnvironment scripted(clock);
        AudioLevelMonitor::Environment environment = scripted.environment();
        // Replaces just the opening step; clock and permission still come from the scripted
        // environment. The tap is captured by reference and is declared before the monitor, so it
        // outlives it.
        environment.openInput = [&tap](AudioLevelMonitor::LevelCallback callback) {
            return openLevelMeterInput(tap, std::move(callback));
        };
        AudioLevelMonitor monitor(environment);
        LogCapture log;
        monitor.startMonitoring();
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_FALSE(monitor.isMonitoring());
        EXPECT_EQ(tap.openStreams(), 0);
        // A format that cannot work never reaches the sound server.
        EXPECT_EQ(tap.opens, c.refusal ? 1 : 0);
    }
}

TEST(AudioLevelMonitor, theDefaultInputIsMeteredInBlocksOf1024Frames) {
    FakeClock clock;
    FakeAudioInputTap tap;
    FakeLevelMeterEnvironment scripted(clock);
    AudioLevelMonitor::Environment environment = scripted.environment();
    environment.openInput = [&tap](AudioLevelMonitor::LevelCallback callback) {
        return openLevelMeterInput(tap, std::move(callback));
    };
    AudioLevelMonitor monitor(environment);
    monitor.startMonitoring();
    ASSERT_TRUE(monitor.isMonitoring());
    EXPECT_EQ(tap.lastBlockFrames, 1024);
    EXPECT_EQ(tap.lastInput.serverName, u"mic"_s);

    // Same block as in the meterLevel test, so the published level must again be about 0.379 after
    // passing through the tap and the main queue.
    tap.deliver(std::vector<float>(1024, 0.01f));
    QCoreApplication::sendPostedEvents();
    EXPECT_NEAR(monitor.audioLevel(), std::pow(0.25, 0.7), 1e-5);

    monitor.stopMonitoring();
    EXPECT_EQ(tap.openStreams(), 0);
    EXPECT_EQ(monitor.audioLevel(), 0.0f);
}

TEST(AudioInputTapSafety, describesDoublesAsTheirUsualText) {
    // Whole numbers keep a trailing ".0", which is why the log lines above read "48000.0 Hz" and
    // "0.0 Hz".
    EXPECT_EQ(doubleDescription(0), u"0.0"_s);
    EXPECT_EQ(doubleDescription(44100), u"44100.0"_s);
    EXPECT_EQ(doubleDescription(0.5), u"0.5"_s);
    EXPECT_EQ(doubleDescription(-INFINITY), u"-inf"_s);
}
