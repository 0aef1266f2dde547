/*
 * Drives a whole microphone recovery episode against scripted streams and a fake clock, then
 * checks the start times, receipt, log lines and recovery state it leaves behind. A test sets the
 * host's device snapshot and a script of stream steps and calls run(), which raises the problem,
 * starts the coroutine and moves the clock in 50 ms steps until the coroutine ends. The fake host
 * collects requested episodes and receipts, and the fake streams collect starts and teardowns, so
 * the expectations are read once run() has returned. The recovery and the episode are both given
 * generation 1, and a different number in the host stands for a stopped capture.
 */
#include "meeting/capture/MeetingMicrophoneRecoveryEpisodeRun.h"

#include "core/TimerSleep.h"
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingMicrophoneEpisodeStreams.h"
#include "fakes/meeting/FakeMeetingMicrophoneRouteHost.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace micepisoderun_test {

using namespace std::chrono_literals;
using Reason = MeetingMicrophoneRestartReason;
using Outcome = MeetingMicrophoneRestartOutcome;
using Category = MeetingMicrophoneRouteCategory;
using Step = FakeMeetingMicrophoneEpisodeStreams::Step;

constexpr AudioDeviceId kHeadset = 11;
constexpr AudioDeviceId kBuiltIn = 12;
constexpr AudioDeviceId kDock = 13;
const QString kHeadsetUid = QStringLiteral("alsa_input.usb-headset");

// A stream that starts without an error but brings no audio, so the episode spends its full 2 s
// wait on it. A step with startFails set costs no such wait, which is why the two kinds lead to
// different start offsets.
Step silent(std::optional<AudioDeviceId> connectedTo = std::nullopt, Category category = Category::usb) {
    Step step;
    step.delivers = false;
    step.connectedTo = connectedTo;
    step.effectiveCategory = category;
    return step;
}
// The 44100 Hz mono format differs on purpose from the adopted 48000 Hz stereo one: a receipt that
// shows 44100 and 1 can only have taken them from the new stream. The values are positional, with
// startFails first and delivers second.
Step delivering(AudioDeviceId connectedTo, Category category, double padSeconds = 0) {
    return {false, true, connectedTo, category, 44100, 1,
            MeetingMicrophoneRestartPolicy::silencePad(padSeconds)};
}

// One capture whose headset stream feeds the track, an episode driven on a
// fake clock in 50 ms steps, and what the episode reported.
class EpisodeRunTest : public ::testing::Test {
protected:
    EpisodeRunTest() {
        host.times.segmentStartUptime = clock.monotonicSeconds();
        host.snapshot.automaticDeviceId = kHeadset;
        host.snapshot.resolvedDeviceId = kHeadset;
        streams.oldDevice = kHeadset;
        streams.categories = {{kHeadset, Category::usb}, {kBuiltIn, Category::builtIn}, {kDock, Category::usb}};
        recovery.resetForStart(std::nullopt);
        // The 48000 Hz and two channels adopted here are the previous format that streams.oldRate
        // is held against: 48000.4 still counts as the same format, 48001 does not. The last
        // argument is the generation, and run() has to pass the same 1.
        EXPECT_TRUE(recovery.adoptEngine({kHeadset, kHeadset, 48000, 2, Category::usb}, 1));
    }

    // Delivers posted events in several passes, so that a resumed coroutine which posts more work
    // gets that done too before the clock moves on. No real time has to pass for it.
    static void settle() {
        for (int pass = 0; pass < 12; ++pass)
            QCoreApplication::sendPostedEvents();
    }

    // Raises the problem and runs the episode it begins to its end.
    void run(Reason reason, double atMostSeconds = 60) {
        // This only makes the host note the requested episode; the coroutine is started by hand
        // below. A failed ASSERT here leaves run() but not the calling test, whose own
        // expectations still execute.
        recovery.routeProblemDetected(reason, 1);
        ASSERT_EQ(host.episodes.size(), 1u);
        // Raised while the first episode counts as in flight, so it has to wait as the pending
        // problem instead of requesting a second episode at once.
        if (pendingBeforeRun)
            recovery.routeProblemDetected(*pendingBeforeRun, 1);
        // Taken before the coroutine is created, because a QCoro task runs at once up to its first
        // suspension. Offsets and stopAt are both measured from this reading.
        start = clock.monotonicSeconds();
        QCoro::Task<> episode = runMeetingMicrophoneRecoveryEpisode(
            recovery, host, streams, clock,
            [this](std::chrono::milliseconds delay) { return sleepOnTimer(clock, delay); }, reason, 1);
        // Twenty steps make one fake second, so the default limit of 60 s is 1200 steps. Events
        // are settled before each advance, so that timers for the present moment have been handled
        // and the next sleep is armed at the right time. An episode that never ends runs out of
        // steps and fails the assertion below.
        for (long step = 0; step < std::lround(atMostSeconds * 20) && !episode.isReady(); ++step) {
            settle();
            // The episode was started for generation 1, so a host at 2 tells it that its capture
            // is gone. The change comes before the clock advances, and the episode sees it when it
            // next resumes.
            if (stopAt && clock.monotonicSeconds() - start >= *stopAt)
                host.generation = 2;
            clock.advance(50ms);
        }
        settle();
        ASSERT_TRUE(episode.isReady());
    }

    // Rounded to hundredths because the clock readings are doubles: the difference may be off in
    // its last bits, while 230 / 100 equals the literal 2.3 exactly. An in-place restart of the
    // old stream does not appear among the starts.
    std::vector<double> startOffsets() const {
        std::vector<double> offsets;
        for (const auto& call : streams.starts)
            offsets.push_back(std::round((call.at - start) * 100) / 100);
        return offsets;
    }

    // Checks the count as well, so an episode that reports twice fails in each test that reads its
    // receipt through here.
    const MeetingMicrophoneRestartReceipt& onlyReceipt() const {
        EXPECT_EQ(host.reports.size(), 1u);
        return host.reports.front().receipt;
    }

    // The order of these members matters: streams is built from clock and host.generation, and
    // recovery from host and clock, so both must come after them.
    FakeClock clock;
    FakeMeetingMicrophoneRouteHost host;
    FakeMeetingMicrophoneEpisodeStreams streams{clock, host.generation};
    MeetingMicrophoneRouteRecovery recovery{host, clock, clock};
    LogCapture log;
    double start = 0;
    std::optional<double> stopAt;
    // A problem raised while the episode runs.
    std::optional<Reason> pendingBeforeRun;
};

// The 0.4 Hz difference is within what counts as the same format, so the old stream is restarted
// and nothing is torn down or newly started. The in-place restart still counts as one attempt, and
// the report carries the clock reading from the episode's beginning.
TEST_F(EpisodeRunTest, AConfigurationChangeOfTheSameFormatRestartsTheSameStream) {
    streams.oldRate = 48000.4;
    streams.oldRestart = delivering(kHeadset, Category::usb);
    run(Reason::configurationChange);
    const MeetingMicrophoneRestartReceipt& receipt = onlyReceipt();
    EXPECT_EQ(receipt.outcome, Outcome::restarted);
    EXPECT_EQ(receipt.attempts, 1);
    EXPECT_EQ(receipt.restartedInPlace, true);
    EXPECT_EQ(receipt.newCategory, Category::usb);
    EXPECT_TRUE(streams.starts.empty());
    EXPECT_TRUE(streams.tornDown.empty());
    EXPECT_EQ(host.reports.front().uptime, start);
    EXPECT_FALSE(recovery.state().episodeInFlight);
}

// The failed in-place restart is the first attempt and the rebuild the second. Only now is the old
// stream torn down, since the in-place try still needed it.
TEST_F(EpisodeRunTest, AnInPlaceRestartWithoutAudioRebuilds) {
    streams.oldRestart = silent(kHeadset);
    streams.script = {delivering(kHeadset, Category::usb)};
    run(Reason::configurationChange);
    EXPECT_TRUE(
        log.contains(QStringLiteral("[MicCapture] ⚠️ In-place restart delivered no audio — rebuilding the engine")));
    EXPECT_EQ(streams.tornDown, std::vector<qint64>{0});
    const MeetingMicrophoneRestartReceipt& receipt = onlyReceipt();
    EXPECT_EQ(receipt.attempts, 2);
    EXPECT_FALSE(receipt.restartedInPlace);
    // 2 s of waiting for audio, then the 0.3 s settle.
    EXPECT_EQ(startOffsets(), std::vector<double>{2.3});
}

// A full hertz is already another format, so the in-place step is skipped even though oldRestart
// would deliver. That leaves one attempt, started right after the 0.3 s settle, without the 2 s
// wait of the previous test.
TEST_F(EpisodeRunTest, ARateChangeOfOneHertzGoesStraightToARebuild) {
    streams.oldRate = 48001;
    streams.oldRestart = delivering(kHeadset, Category::usb);
    streams.script = {delivering(kHeadset, Category::usb)};
    run(Reason::configurationChange);
    const MeetingMicrophoneRestartReceipt& receipt = onlyReceipt();
    EXPECT_EQ(receipt.outcome, Outcome::restarted);
    EXPECT_EQ(receipt.attempts, 1);
    EXPECT_FALSE(receipt.restartedInPlace);
    EXPECT_EQ(streams.tornDown, std::vector<qint64>{0});
    EXPECT_EQ(startOffsets(), std::vector<double>{0.3});
}

// No source was chosen by the user here, so moving from the headset to the dock is no
// substitution. The pad travels from the scripted step through the episode into the receipt
// unchanged.
TEST_F(EpisodeRunTest, ADeadSourceIsReplacedByTheAutomaticOneAndTheGapPadded) {
    host.snapshot.automaticDeviceId = kDock;
    host.snapshot.resolvedDeviceId = kDock;
    streams.script = {delivering(kDock, Category::usb, 0.35)};
    run(Reason::deviceDied);
    const MeetingMicrophoneRestartReceipt& receipt = onlyReceipt();
    EXPECT_EQ(receipt.outcome, Outcome::restarted);
    EXPECT_EQ(receipt.paddedSilenceSeconds, 0.35);
    EXPECT_EQ(receipt.padTruncated, false);
    EXPECT_EQ(receipt.newSampleRate, 44100.0);
    EXPECT_EQ(receipt.newChannelCount, 1);
    EXPECT_FALSE(receipt.substitutedForSelectedDevice);
    EXPECT_EQ(recovery.state().effectiveDeviceId, kDock);
    ASSERT_EQ(streams.starts.size(), 1u);
    EXPECT_EQ(streams.starts.front().target, kDock);
}

// The teardown that times out neither counts as an attempt nor delays the first start, which still
// comes at 0.3 s. The refused start does count, so the receipt shows two.
TEST_F(EpisodeRunTest, AHungTeardownAndAStartErrorAreLoggedAndTheEpisodeGoesOn) {
    streams.teardownTimesOut = true;
    Step refused;
    refused.startFails = true;
    streams.script = {refused, delivering(kHeadset, Category::usb)};
    run(Reason::deviceDied);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[MicCapture] ⚠️ Old engine teardown timed out during route recovery — building a new one anyway")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[MicCapture] ⚠️ Route recovery attempt 1 failed category=usb: The source refused the stream")));
    const MeetingMicrophoneRestartReceipt& receipt = onlyReceipt();
    EXPECT_EQ(receipt.outcome, Outcome::restarted);
    EXPECT_EQ(receipt.attempts, 2);
    // A start error costs no wait for audio: 0.3 s settle, then 0.6 s.
    EXPECT_EQ(startOffsets(), (std::vector<double>{0.3, 0.9}));
}

// The choice has no attached device, hence the empty second value in the snapshot. The dock feeds
// the track, but the chosen headset is still carried along as the intent.
TEST_F(EpisodeRunTest, AnUnpluggedChoiceIsSubstitutedByTheAutomaticSource) {
    recovery.resetForStart(kHeadsetUid);
    host.snapshot = {kHeadsetUid, std::nullopt, kDock, kDock, true};
    streams.script = {delivering(kDock, Category::usb)};
    run(Reason::deviceDied);
    EXPECT_EQ(onlyReceipt().substitutedForSelectedDevice, true);
    EXPECT_EQ(host.carriedIntents.front(), kHeadsetUid);
}

// The starts hold the expected offsets and, by their number, the expected attempts: three for the
// rebuilds alone, four when the built-in source is tried as well.
struct GiveUpCase {
    const char* name;
    bool chosenStillAttached;
    std::optional<AudioDeviceId> builtIn;
    AudioDeviceId failing;
    Category failingCategory;
    bool builtInDelivers;
    Outcome outcome;
    std::vector<double> starts;
    const char* cause; // empty when the episode did not give up
};

class EpisodeEndTest : public EpisodeRunTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(EpisodeEndTest, ThreeFailedRebuildsEndAsTheDevicesAllow) {
    const GiveUpCase& c = GetParam();
    if (c.chosenStillAttached) {
        recovery.resetForStart(kHeadsetUid);
        host.snapshot = {kHeadsetUid, kHeadset, kDock, kHeadset, false};
    } else {
        host.snapshot.resolvedDeviceId = c.failing;
    }
    streams.builtIn = c.builtIn;
    // The fourth step is used only if the episode turns to the built-in source; in the cases that
    // give up after three rebuilds it stays unused.
    streams.script = {silent(c.failing, c.failingCategory), silent(c.failing, c.failingCategory),
                      silent(c.failing, c.failingCategory),
                      c.builtInDelivers ? delivering(kBuiltIn, Category::builtIn)
                                        : silent(kBuiltIn, Category::builtIn)};
    run(Reason::stalled);

    EXPECT_EQ(startOffsets(), c.starts);
    const MeetingMicrophoneRestartReceipt& receipt = onlyReceipt();
    EXPECT_EQ(receipt.outcome, c.outcome);
    EXPECT_EQ(receipt.attempts, qint64(c.starts.size()));
    EXPECT_FALSE(receipt.substitutedForSelectedDevice);
    const MeetingMicrophoneRouteRecovery::State state = recovery.state();
    EXPECT_EQ(state.hasGivenUp, c.outcome == Outcome::failed);
    // Neither a fall-back nor a failure forgets the source that failed.
    EXPECT_EQ(state.lastFailedDeviceId, c.builtInDelivers ? c.failing : streams.starts.back().target);
    if (*c.cause)
        EXPECT_EQ(log.countStartingWith(QStringLiteral("[MicCapture] ⚠️ Route recovery gave up reason=stalled cause=")
                                        + QString::fromLatin1(c.cause) + QStringLiteral(" attempts=")),
                  1);
    else
        EXPECT_EQ(log.countStartingWith(QStringLiteral("[MicCapture] ⚠️ Route recovery gave up")), 0);
}

// Attempts begin 0.3 s after the teardown; each waits 2 s for audio, then
// 0.6 s and 1.2 s pass before the next rebuild and 2.4 s before the built-in one.
INSTANTIATE_TEST_SUITE_P(
    Causes, EpisodeEndTest,
    ::testing::Values(
        GiveUpCase{"ExplicitDeviceStillPresent", true, kBuiltIn, kHeadset, Category::usb, false, Outcome::failed,
                   {0.3, 2.9, 6.1}, "explicit_device_still_present"},
        GiveUpCase{"FailingDeviceIsTheBuiltIn", false, kBuiltIn, kBuiltIn, Category::builtIn, false,
                   Outcome::failed, {0.3, 2.9, 6.1}, "built_in_already_tried"},
        GiveUpCase{"NoBuiltIn", false, std::nullopt, kDock, Category::usb, false, Outcome::failed,
                   {0.3, 2.9, 6.1}, "built_in_unavailable"},
        GiveUpCase{"BuiltInSilentToo", false, kBuiltIn, kDock, Category::usb, false, Outcome::failed,
                   {0.3, 2.9, 6.1, 10.5}, "built_in_already_tried"},
        GiveUpCase{"BuiltInDelivers", false, kBuiltIn, kDock, Category::usb, true, Outcome::fellBackToBuiltIn,
                   {0.3, 2.9, 6.1, 10.5}, ""}),
    [](const ::testing::TestParamInfo<GiveUpCase>& info) { return std::string(info.param.name); });

// The first rebuild is due at 0.3 s, so a stop at 1.0 s falls after it and long before the retries
// are used up. Being stopped is logged but yields no receipt.
TEST_F(EpisodeRunTest, StoppingTheCaptureEndsTheEpisodeWithoutAReceipt) {
    stopAt = 1.0;
    run(Reason::deviceDied);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(
        log.countStartingWith(QStringLiteral("[MicCapture] 🔁 Route recovery abandoned by stop reason=device_died")),
        1);
}

// With no scripted stream the episode fails. Its waiting stall then becomes a topology request
// instead of another stall episode; the fake host only notes that request, and it is not run here.
TEST_F(EpisodeRunTest, AStallWaitingBehindAFailureAsksForATopologyEpisode) {
    pendingBeforeRun = Reason::stalled;
    run(Reason::deviceDied);
    EXPECT_EQ(onlyReceipt().outcome, Outcome::failed);
    EXPECT_EQ(host.episodes, (std::vector<Reason>{Reason::deviceDied, Reason::topologyChangedAfterFailure}));
}

// The stall belonged to the stream that has just been replaced, so a running new stream makes it
// obsolete. The pending reason must be cleared too, or it could set off an episode later.
TEST_F(EpisodeRunTest, AStallWaitingBehindARestartWhoseStreamRunsIsDropped) {
    pendingBeforeRun = Reason::stalled;
    streams.script = {delivering(kHeadset, Category::usb)};
    run(Reason::deviceDied);
    EXPECT_EQ(onlyReceipt().outcome, Outcome::restarted);
    EXPECT_EQ(host.episodes, std::vector<Reason>{Reason::deviceDied});
    EXPECT_FALSE(recovery.state().pendingEpisodeReason);
}

} // namespace micepisoderun_test
