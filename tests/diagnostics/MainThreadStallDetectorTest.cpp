/*
 * Feeds made-up times to the stall detector and checks when it sends a ping and which events it
 * reports. A small run object plays the watchdog: a tick hands the detector the last pong and
 * heartbeat, then collects the pings and events that come back. Pongs and heartbeats set between
 * ticks take effect at the next tick, so the tests control both when something happened and when
 * it was noticed.
 */
#include "diagnostics/MainThreadStallDetector.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using Event = MainThreadStallDetector::Event;
using Kind = MainThreadStallDetector::EventKind;

} // namespace

// Kept out of the unnamed namespace: gtest finds it by argument-dependent lookup, which searches
// the namespace around the detector class and would not see it in there.
void PrintTo(const MainThreadStallDetector::Event& event, std::ostream* out) {
    // Indexed by the number of the event kind, so the order must match the enum.
    static const char* const kNames[] = {"none", "stallBegan", "stillStalled", "recovered"};
    *out << kNames[static_cast<int>(event.kind)] << "(" << event.seconds << ")";
}

namespace {

// The watchdog's view: every tick evaluates the last pong the GUI thread
// stored, and the test decides when a ping is answered.
struct StallDetectorRun {
    MainThreadStallDetector detector;
    std::optional<quint64> pong;
    double pongAt = 0;
    std::optional<double> heartbeatAt;
    std::optional<quint64> lastPing;
    std::vector<double> pingTimes;
    std::vector<Event> events;

    MainThreadStallDetector::Step tick(double now) {
        // The same pong is passed again on later ticks until a new answer replaces it, so the
        // detector has to tell old pongs from new ones.
        const MainThreadStallDetector::Step step = detector.evaluate(pong, pongAt, heartbeatAt, now);
        if (step.ping) {
            lastPing = step.ping;
            pingTimes.push_back(now);
        }
        if (step.event.kind != Kind::none)
            events.push_back(step.event);
        return step;
    }
    void answer(double at) {
        pong = lastPing;
        pongAt = at;
    }
    // Ticks every half second from `from` to `to`, both included.
    void tickEveryHalfSecond(double from, double to) {
        for (double now = from; now <= to + 1e-9; now += 0.5)
            tick(now);
    }
};

// The ping of 100.0 is answered at 100.01. The tick at 100.5 sees that answer but sends nothing,
// as a second has not passed since the ping; the tick at 101.0 sends the next one. From 100 to 110
// that makes 11 pings, and their numbers start at 1.
TEST(MainThreadStallDetector, pongsWithinEachTickGiveOnePingPerSecondAndNoEvent) {
    StallDetectorRun run;
    for (double now = 100.0; now <= 110.0; now += 0.5) {
        run.tick(now);
        run.answer(now + 0.01);
    }
    EXPECT_EQ(run.pingTimes, (std::vector<double>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
    EXPECT_EQ(run.lastPing, quint64(11));
    EXPECT_TRUE(run.events.empty());
}

// Exactly the threshold is no stall; beyond it the stall starts at the ping.
TEST(MainThreadStallDetector, declaresAStallOnlyBeyondFiveSecondsAndDatesItFromThePing) {
    struct Case {
        double firstLook;
        std::vector<Event> expected;
    };
    const Case cases[] = {
        {5.0, {}},
        {5.25, {{Kind::stallBegan, 5.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLook);
        StallDetectorRun run;
        run.tick(100.0);
        run.tick(100.0 + c.firstLook);
        EXPECT_EQ(run.events, c.expected);
    }

    StallDetectorRun run;
    run.tick(100.0);
    run.tick(105.5);
    // The recovery is noticed at 107.5 but dated by the pong: 107.0 - 100.0 gives 7.0 seconds.
    run.answer(107.0);
    run.tick(107.5);
    run.tick(108.0);
    EXPECT_EQ(run.events, (std::vector<Event>{{Kind::stallBegan, 5.5}, {Kind::recovered, 7.0}}));
    // The tick that reports the recovery sends nothing; the next one pings.
    EXPECT_EQ(run.pingTimes, (std::vector<double>{100.0, 108.0}));
}

TEST(MainThreadStallDetector, logsProgressAtDoublingCheckpointsEvenWhenTicksComeLate) {
    struct Case {
        const char* name;
        std::vector<double> ticks;
        std::vector<Event> expected;
    };
    auto halfSeconds = [](double from, double to) {
        std::vector<double> times;
        for (double now = from; now <= to + 1e-9; now += 0.5)
            times.push_back(now);
        return times;
    };
    auto joined = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Progress is due at 10, 20, 40 and 80 seconds. A late tick reports its real time, but the row
    // does not shift: after the line at 25 the next comes at 40, not at 50. A stall first seen at
    // 12 has already passed the 10 mark, so its next line is due at 20.
    const Case cases[] = {
        {"first seen at 5.5 s",
         halfSeconds(0, 90),
         {{Kind::stallBegan, 5.5}, {Kind::stillStalled, 10}, {Kind::stillStalled, 20}, {Kind::stillStalled, 40},
          {Kind::stillStalled, 80}}},
        {"a late tick at 25 s after the 10 s line",
         joined(halfSeconds(0, 10), halfSeconds(25, 45)),
         {{Kind::stallBegan, 5.5}, {Kind::stillStalled, 10}, {Kind::stillStalled, 25}, {Kind::stillStalled, 40}}},
        {"first seen at 12 s", joined({0}, halfSeconds(12, 30)), {{Kind::stallBegan, 12}, {Kind::stillStalled, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallDetectorRun run;
        for (double now : c.ticks)
            run.tick(now);
        EXPECT_EQ(run.events, c.expected);
        EXPECT_EQ(run.pingTimes, (std::vector<double>{0}));
    }
}

TEST(MainThreadStallDetector, heartbeatsWhileThePingWaitsKeepItFromStalling) {
    StallDetectorRun run;
    for (double now = 0; now <= 30; now += 0.5) {
        // Silence counts from the later of ping and heartbeat, so 30 seconds without a pong are no
        // stall. The open ping also holds back further pings.
        run.heartbeatAt = now;
        run.tick(now);
    }
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(run.pingTimes, (std::vector<double>{0}));
}

TEST(MainThreadStallDetector, aHeartbeatAfterTheStallBeganEndsItAndANewStallCanFollow) {
    StallDetectorRun run;
    run.tickEveryHalfSecond(0, 6);
    // Ends the first stall at 7.0 - 0 = 7 seconds. The second is declared at 12.5, when 12.5 - 7.0
    // = 5.5 passes the threshold; at 12.0 it is exactly 5 and not yet a stall.
    run.heartbeatAt = 7.0;
    run.tick(7.5);
    EXPECT_FALSE(run.detector.isStalled());
    // The ping is still unanswered: once the heartbeats stop, a new stall
    // counts from the last one.
    run.tickEveryHalfSecond(8, 12.5);
    EXPECT_EQ(run.events, (std::vector<Event>{{Kind::stallBegan, 5.5}, {Kind::recovered, 7.0}, {Kind::stallBegan, 5.5}}));
    EXPECT_EQ(run.pingTimes, (std::vector<double>{0}));
}

TEST(MainThreadStallDetector, recoveryByPongLastsFromTheStallStartAndIsNeverNegative) {
    struct Case {
        double pongAt;
        double expected;
    };
    // The stall counts from the heartbeat at 3 s, later than the ping.
    const Case cases[] = {{9.0, 6.0}, {1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pongAt);
        StallDetectorRun run;
        run.tick(0);
        run.heartbeatAt = 3.0;
        run.tick(8.5);
        // A pong at 9.0 gives 9.0 - 3.0 = 6.0. One at 1.0, before the stall start, would give -2.0
        // and is reported as 0.
        run.answer(c.pongAt);
        run.tick(9.5);
        EXPECT_EQ(run.events, (std::vector<Event>{{Kind::stallBegan, 5.5}, {Kind::recovered, c.expected}}));
    }
}

TEST(MainThreadStallDetector, anAnswerToAnEarlierPingDoesNotEndTheWait) {
    StallDetectorRun run;
    run.tick(0);
    run.answer(0.1);
    // Sends ping 2, so the stall is due at 6.5, 5.5 seconds later. If the old pong counted as its
    // answer, no event would come.
    run.tick(1.0);
    // The pong of ping 1 again, while ping 2 waits.
    run.tickEveryHalfSecond(1.5, 6.5);
    EXPECT_EQ(run.events, (std::vector<Event>{{Kind::stallBegan, 5.5}}));
}

} // namespace
