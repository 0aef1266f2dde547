/*
 * Drives the route recovery's decisions by hand: tests report device events and finish episodes,
 * while a fake host records the episodes, carried intents and reports that come out. Time moves
 * when a test advances the fake clock, which fires the delayed device check and the stall check
 * without real waiting. Calls carry the generation of the capture they belong to, and those of
 * another generation must have no effect. An episode stays in flight until finishEpisode(), so a
 * test that wants a second one has to finish the first.
 */
#include "meeting/capture/MeetingMicrophoneRouteRecovery.h"

#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMeetingMicrophoneRouteHost.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace microuterecovery_test {

using Reason = MeetingMicrophoneRestartReason;
using Outcome = MeetingMicrophoneRestartOutcome;
using Category = MeetingMicrophoneRouteCategory;

constexpr AudioDeviceId kHeadset = 11;
constexpr AudioDeviceId kBuiltIn = 12;
constexpr AudioDeviceId kDock = 13;

class RouteRecoveryTest : public ::testing::Test {
protected:
    // Tests begin with a headset engine adopted for generation 1, no chosen source and the
    // listeners installed. The segment starts at the clock's current time, from which the stall
    // limit counts. The check on adoptEngine() is an EXPECT because fatal googletest assertions
    // cannot be used in a constructor.
    RouteRecoveryTest() {
        host.times.segmentStartUptime = clock.monotonicSeconds();
        recovery.resetForStart(std::nullopt);
        EXPECT_TRUE(recovery.adoptEngine({kHeadset, kHeadset, 48000, 2, Category::usb}, 1));
        recovery.installRouteListeners(1);
    }

    // A buffer arrives now, as the capture's tap would stamp it.
    void deliverBuffer() { host.times.lastBufferUptime = clock.monotonicSeconds(); }

    FakeClock clock;
    FakeMeetingMicrophoneRouteHost host;
    // Declared after the host and the clock, so both exist before it is built and outlive it. The
    // one fake clock fills both remaining arguments, which keeps time and timers in step.
    MeetingMicrophoneRouteRecovery recovery{host, clock, clock};
};

TEST_F(RouteRecoveryTest, AdoptingRecordsTheEngineAndAStaleGenerationChangesNothing) {
    MeetingMicrophoneRouteRecovery::State state = recovery.state();
    EXPECT_TRUE(state.hasEngine);
    EXPECT_EQ(state.effectiveDeviceId, kHeadset);
    EXPECT_EQ(state.segmentSampleRate, 48000.0);
    EXPECT_EQ(state.segmentChannelCount, 2);

    // The whole state is compared, so a refused engine that still altered a single field would be
    // noticed.
    const MeetingMicrophoneRouteRecovery::State before = recovery.state();
    EXPECT_FALSE(recovery.adoptEngine({kDock, kDock, 44100, 1, Category::external}, 0));
    EXPECT_EQ(recovery.state(), before);

    // The connected source counts over the requested one; a zero format is no format.
    EXPECT_TRUE(recovery.adoptEngine({std::nullopt, kDock, 0, 0, Category::external}, 1));
    state = recovery.state();
    EXPECT_EQ(state.effectiveDeviceId, kDock);
    EXPECT_FALSE(state.segmentSampleRate);
    EXPECT_FALSE(state.segmentChannelCount);
}

TEST_F(RouteRecoveryTest, ADeadSourceStartsAnEpisodeAndTheFirstLaterProblemWaits) {
    LogCapture log;
    recovery.deviceAliveChanged(true, 1);
    EXPECT_TRUE(host.episodes.empty());

    recovery.deviceAliveChanged(false, 1);
    ASSERT_EQ(host.episodes, std::vector<Reason>{Reason::deviceDied});
    EXPECT_TRUE(log.contains(QStringLiteral("[MicCapture] 🔁 Route problem detected reason=device_died episode=1")));

    // Both events arrive while the first episode is in flight. The configuration change takes the
    // single pending place, and the event after it neither replaces it nor starts an episode.
    recovery.configurationChanged(1);
    recovery.deviceAliveChanged(std::nullopt, 1);
    EXPECT_EQ(host.episodes.size(), 1u);
    EXPECT_EQ(recovery.state().pendingEpisodeReason, Reason::configurationChange);

    // Finishing hands the pending reason to the caller and clears it from the state, so it cannot
    // be acted on twice.
    const auto end = recovery.finishEpisode(Outcome::restarted, 1);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->pendingReason, Reason::configurationChange);
    EXPECT_FALSE(recovery.state().pendingEpisodeReason);
    EXPECT_FALSE(recovery.state().episodeInFlight);
}

TEST_F(RouteRecoveryTest, ProblemsOfAStoppedCaptureDoNothing) {
    // The host has moved on to generation 2, so everything reported below for generation 1 is
    // stale.
    host.generation = 2;
    recovery.deviceAliveChanged(false, 1);
    recovery.deviceListChanged(1);
    // Five seconds outlast both the half second of the device check and the three seconds of the
    // stall limit, so a timer that ignored the generation would show.
    clock.advance(5.0);
    EXPECT_TRUE(host.episodes.empty());
    EXPECT_TRUE(host.carriedIntents.empty());
    EXPECT_FALSE(recovery.finishEpisode(Outcome::failed, 1));
}

TEST_F(RouteRecoveryTest, ABurstOfDeviceEventsEndsInOneCheckHalfASecondAfterTheLast) {
    // The default differs from the current headset, so the check has a reason to raise an episode
    // when it runs.
    host.snapshot.automaticDeviceId = kDock;
    // Both kinds of event restart the same half second. With events at 0, 0.4 and 0.8 s the check
    // is due at 1.3 s: nothing has run at 1.29 s, and one check has run at 1.30 s.
    recovery.defaultInputChanged(1);
    clock.advance(0.4);
    recovery.deviceListChanged(1);
    clock.advance(0.4);
    recovery.defaultInputChanged(1);
    clock.advance(0.49);
    EXPECT_TRUE(host.carriedIntents.empty());
    clock.advance(0.01);
    EXPECT_EQ(host.carriedIntents.size(), 1u);
    EXPECT_EQ(host.episodes, std::vector<Reason>{Reason::defaultInputChanged});
    clock.advance(2.0);
    EXPECT_EQ(host.carriedIntents.size(), 1u);
}

TEST_F(RouteRecoveryTest, RemovingTheListenersCancelsThePendingCheckAndTheStallTimer) {
    // With the dock as the default, a check that survived the removal would raise an episode;
    // otherwise the silence below would prove nothing.
    host.snapshot.automaticDeviceId = kDock;
    recovery.deviceListChanged(1);
    recovery.removeRouteListeners();
    clock.advance(10.0);
    EXPECT_TRUE(host.carriedIntents.empty());
    EXPECT_TRUE(host.episodes.empty());
}

// One arrangement of devices and the episode it must cause. An empty explicit device means that
// the chosen source is not there, and an empty expected reason means that no episode may start.
// The name becomes part of the test's name, so it has to be made of letters and digits.
struct TopologyCase {
    const char* name;
    bool givenUp;
    std::optional<QString> intent;
    std::optional<AudioDeviceId> explicitDevice;
    std::optional<AudioDeviceId> automaticDevice;
    std::optional<AudioDeviceId> lastFailed;
    bool deviceListChanged;
    std::optional<Reason> expected;
};

class TopologyTest : public RouteRecoveryTest, public ::testing::WithParamInterface<TopologyCase> {};

TEST_P(TopologyTest, TheDebouncedCheckRaisesWhatTheDevicesCallFor) {
    const TopologyCase& c = GetParam();
    // Giving up is reached the ordinary way, through an episode that ends as failed. Its record is
    // then cleared so that the comparison below sees just what the check raised.
    if (c.givenUp) {
        recovery.routeProblemDetected(Reason::stalled, 1);
        recovery.finishEpisode(Outcome::failed, 1);
        host.episodes.clear();
    }
    // Has to come before the event: a device list change forgets the failed source, which one of
    // the rows relies on.
    recovery.recordFailedDevice(c.lastFailed, 1);
    host.snapshot = {c.intent, c.explicitDevice, c.automaticDevice, c.automaticDevice, false};
    if (c.deviceListChanged)
        recovery.deviceListChanged(1);
    else
        recovery.defaultInputChanged(1);
    // Just long enough for the check, and too short for the stall check to add an episode of its
    // own.
    clock.advance(0.5);
    if (c.expected)
        EXPECT_EQ(host.episodes, std::vector<Reason>{*c.expected});
    else
        EXPECT_TRUE(host.episodes.empty());
    // The check also takes over the chosen source's uid from the host's snapshot, whether or not
    // it raised anything.
    EXPECT_EQ(recovery.state().explicitIntentUid, c.intent);
}

// The snapshot says which device id this uid stands for, so rows may pair it with another id, such
// as kBuiltIn.
const QString kHeadsetUid = QStringLiteral("alsa_input.usb-headset");

// The current source is kHeadset (11) throughout. With no chosen source, or one that is missing,
// the default decides: 13 raises an episode, 11 does not, nor does 13 if it failed last. A chosen
// source that is present decides alone: 12 raises selectedDeviceReturned, while 11 raises nothing
// although the default is 13. After giving up, even the unchanged 11 is worth another try.
INSTANTIATE_TEST_SUITE_P(
    Devices, TopologyTest,
    ::testing::Values(
        TopologyCase{"NewAutomaticDefault", false, std::nullopt, std::nullopt, kDock, std::nullopt, false,
                     Reason::defaultInputChanged},
        TopologyCase{"AutomaticIsTheCurrentSource", false, std::nullopt, std::nullopt, kHeadset, std::nullopt, false,
                     std::nullopt},
        TopologyCase{"NoAutomaticSource", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                     std::nullopt},
        TopologyCase{"AutomaticIsTheLastFailed", false, std::nullopt, std::nullopt, kDock, kDock, false,
                     std::nullopt},
        TopologyCase{"DeviceListClearsTheLastFailed", false, std::nullopt, std::nullopt, kDock, kDock, true,
                     Reason::defaultInputChanged},
        TopologyCase{"ChosenSourceReturned", false, kHeadsetUid, kBuiltIn, kDock, std::nullopt, true,
                     Reason::selectedDeviceReturned},
        TopologyCase{"ChosenSourceIsTheCurrent", false, kHeadsetUid, kHeadset, kDock, std::nullopt, true,
                     std::nullopt},
        TopologyCase{"ChosenSourceStillMissing", false, kHeadsetUid, std::nullopt, kDock, std::nullopt, false,
                     Reason::defaultInputChanged},
        TopologyCase{"AfterGivingUpAnyChange", true, std::nullopt, std::nullopt, kHeadset, std::nullopt, false,
                     Reason::topologyChangedAfterFailure}),
    [](const ::testing::TestParamInfo<TopologyCase>& info) { return std::string(info.param.name); });

TEST_F(RouteRecoveryTest, TheStoredIntentIsCarriedIntoTheCheck) {
    // A second reset puts a chosen source in place of the fixture's empty one, and the check must
    // pass exactly that uid to the host.
    recovery.resetForStart(kHeadsetUid);
    recovery.deviceListChanged(1);
    clock.advance(0.5);
    ASSERT_EQ(host.carriedIntents.size(), 1u);
    EXPECT_EQ(host.carriedIntents.front(), kHeadsetUid);
}

TEST_F(RouteRecoveryTest, ARunningSegmentWithoutBuffersForThreeSecondsStalls) {
    clock.advance(0.5);
    deliverBuffer();
    clock.advance(3.0); // ticks at 1, 2, 3 s: the last buffer is 2.5 s old
    EXPECT_TRUE(host.episodes.empty());
    // The tick at 4 s finds the buffer of 0.5 s to be 3.5 s old. The limit was passed at 3.5 s,
    // but a stall is noticed at the next whole tick.
    clock.advance(1.0);
    EXPECT_EQ(host.episodes, std::vector<Reason>{Reason::stalled});
}

TEST_F(RouteRecoveryTest, AFreshSegmentHasThreeSecondsFromItsStart) {
    // A buffer of the previous segment is older than the new segment's start.
    host.times.lastBufferUptime = clock.monotonicSeconds() - 10.0;
    // Age counts from the later of segment start and last buffer. Counted from the old buffer it
    // would be 11 s at the first tick and stall at once; counted from the start it reaches the
    // limit at the 3 s tick, where exactly three seconds already suffice.
    clock.advance(2.0);
    EXPECT_TRUE(host.episodes.empty());
    clock.advance(1.0);
    EXPECT_EQ(host.episodes, std::vector<Reason>{Reason::stalled});
}

TEST_F(RouteRecoveryTest, NoStallDuringAnEpisodeOrAfterGivingUp) {
    recovery.configurationChanged(1);
    host.episodes.clear();
    // Long enough for a stall. With an episode in flight it must not even be kept as pending, or
    // it would start a needless episode afterwards.
    clock.advance(5.0);
    EXPECT_FALSE(recovery.state().pendingEpisodeReason);

    recovery.finishEpisode(Outcome::failed, 1);
    clock.advance(5.0);
    EXPECT_TRUE(host.episodes.empty());
    EXPECT_TRUE(recovery.state().hasGivenUp);

    // An adopted engine clears the give-up and the stall check runs again.
    host.times.segmentStartUptime = clock.monotonicSeconds();
    ASSERT_TRUE(recovery.adoptEngine({kDock, kDock, 16000, 1, Category::external}, 1));
    EXPECT_FALSE(recovery.state().hasGivenUp);
    // The segment's start was renewed above, so the three seconds count from the new engine and
    // not from the fixture's start.
    clock.advance(3.0);
    EXPECT_EQ(host.episodes, std::vector<Reason>{Reason::stalled});
}

// Runs 30 episodes to their end so that the next problem meets the budget.
void spendTheBudget(MeetingMicrophoneRouteRecovery& recovery) {
    for (int i = 0; i < 30; ++i) {
        recovery.routeProblemDetected(Reason::deviceDied, 1);
        // Without this the next problem would wait as pending instead of using up an episode.
        // Ending as restarted spends the budget without giving up.
        recovery.finishEpisode(Outcome::restarted, 1);
    }
}

TEST_F(RouteRecoveryTest, The31stProblemSendsTheBudgetReceiptOnce) {
    spendTheBudget(recovery);
    ASSERT_EQ(host.episodes.size(), 30u);
    LogCapture log;
    // The first problem past the budget gives up and sends the receipt; the second must add
    // neither an episode nor another receipt.
    recovery.routeProblemDetected(Reason::stalled, 1);
    recovery.routeProblemDetected(Reason::deviceDied, 1);
    EXPECT_EQ(host.episodes.size(), 30u);
    EXPECT_TRUE(recovery.state().hasGivenUp);
    ASSERT_EQ(host.reports.size(), 1u);
    // No episode ran, so attempts, elapsed time and the optional fields keep their defaults. The
    // previous category comes from the engine the fixture adopted.
    MeetingMicrophoneRestartReceipt expected;
    expected.reason = Reason::stalled;
    expected.outcome = Outcome::budgetExhausted;
    expected.previousCategory = Category::usb;
    EXPECT_EQ(host.reports.front().receipt, expected);
    EXPECT_EQ(host.reports.front().uptime, clock.monotonicSeconds());
    EXPECT_EQ(log.count(QStringLiteral(
                  "[MicCapture] ⚠️ Route recovery stopped reason=stalled cause=episode_budget_exhausted(30)")),
              1);
}

TEST_F(RouteRecoveryTest, The31stTopologyProblemWithARunningEngineIsSkippedEachTime) {
    spendTheBudget(recovery);
    LogCapture log;
    // A changed default or a returned source does not mean that the running engine has failed.
    // With the budget spent such a problem is passed over and recording goes on, and unlike the
    // budget receipt the log line is written again for each one.
    recovery.routeProblemDetected(Reason::defaultInputChanged, 1);
    recovery.routeProblemDetected(Reason::selectedDeviceReturned, 1);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_FALSE(recovery.state().hasGivenUp);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("[MicCapture] Route recovery skipped reason=")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("[MicCapture] Route recovery skipped reason=default_input_changed "
                                            "cause=episode_budget_exhausted engine_running=true")));

    // With the stream no longer running the same problem ends the recovery.
    host.running = false;
    recovery.routeProblemDetected(Reason::defaultInputChanged, 1);
    EXPECT_EQ(host.reports.size(), 1u);
    EXPECT_TRUE(recovery.state().hasGivenUp);
}

TEST_F(RouteRecoveryTest, AStartResetsTheBudgetAndTheEpisodeFields) {
    // A spent budget, one problem beyond it and a failed source give the reset something to clear
    // in the fields checked below.
    spendTheBudget(recovery);
    recovery.routeProblemDetected(Reason::stalled, 1);
    recovery.recordFailedDevice(kDock, 1);
    recovery.resetForStart(kHeadsetUid);
    const MeetingMicrophoneRouteRecovery::State state = recovery.state();
    EXPECT_EQ(state.episodeCount, 0);
    EXPECT_FALSE(state.hasGivenUp);
    EXPECT_FALSE(state.budgetExhaustionReported);
    EXPECT_FALSE(state.lastFailedDeviceId);
    EXPECT_EQ(state.explicitIntentUid, kHeadsetUid);
}

TEST_F(RouteRecoveryTest, FinishingKeepsTheLastFailedSourceUnlessRestarted) {
    // The order matters for the last round: it begins with the give-up that the failed outcome
    // left behind, and must end without it.
    for (const Outcome outcome : {Outcome::fellBackToBuiltIn, Outcome::failed, Outcome::restarted}) {
        recovery.routeProblemDetected(Reason::deviceDied, 1);
        recovery.recordFailedDevice(kDock, 1);
        recovery.finishEpisode(outcome, 1);
        // A kept source is what stops the device check from going straight back to a default that
        // has just failed; a successful restart makes that memory obsolete.
        EXPECT_EQ(recovery.state().lastFailedDeviceId.has_value(), outcome != Outcome::restarted)
            << rawText(outcome).toStdString();
        EXPECT_EQ(recovery.state().hasGivenUp, outcome == Outcome::failed);
    }
}

TEST_F(RouteRecoveryTest, AnEpisodeTakesTheEngineAndDetachesOnlyItsOwn) {
    // Taking moves the engine out of the state and hands back its device, format and category,
    // which are no longer to be had from the state afterwards.
    const auto beginning = recovery.takeEngineForEpisode(1);
    ASSERT_TRUE(beginning);
    EXPECT_TRUE(beginning->hadEngine);
    EXPECT_EQ(beginning->previousDeviceId, kHeadset);
    EXPECT_EQ(beginning->previousSampleRate, 48000.0);
    EXPECT_EQ(beginning->previousCategory, Category::usb);
    EXPECT_FALSE(recovery.state().hasEngine);
    // The episode already holds the engine, so there is nothing left to detach, and a stale
    // generation gets no beginning at all.
    EXPECT_FALSE(recovery.detachEngine(1));
    EXPECT_FALSE(recovery.takeEngineForEpisode(0));
}

} // namespace microuterecovery_test
