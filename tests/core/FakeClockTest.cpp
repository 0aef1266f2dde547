/*
 * Checks a clock that a test moves by hand and that also serves as the timer source. Timers fire
 * inside advance, in order of their due times, and each action sees the clock at its own due time.
 * A timer lives only as long as its handle and, if it was given one, its context object.
 */
#include "fakes/core/FakeClock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Rounds, because sums of fractional seconds are inexact and cutting off could turn 300 into 299.
long long elapsedMs(const FakeClock& clock) {
    return std::llround(clock.monotonicSeconds() * 1000.0);
}

} // namespace

TEST(FakeClock, advanceMovesWallAndMonotonicTimeTogether) {
    FakeClock clock(100.0, 5.0);
    clock.advance(1.5);
    clock.advance(250ms);
    EXPECT_DOUBLE_EQ(clock.nowSeconds(), 101.75);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 6.75);
    // Setting the wall time must leave the monotonic time at 5 + 1.5 + 0.25 = 6.75.
    clock.setNowSeconds(50.0);
    EXPECT_DOUBLE_EQ(clock.nowSeconds(), 50.0);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 6.75);
}

TEST(FakeClock, firesDueTimersInTimeOrderAtTheirDueTime) {
    FakeClock clock(0.0, 0.0);
    QObject context;
    std::vector<std::string> fired;
    const auto late = clock.singleShot(300ms, &context, [&] { fired.push_back("late@" + std::to_string(elapsedMs(clock))); });
    const auto tick = clock.repeating(100ms, &context, [&] { fired.push_back("tick@" + std::to_string(elapsedMs(clock))); });
    const auto tie = clock.singleShot(100ms, &context, [&] { fired.push_back("tie@" + std::to_string(elapsedMs(clock))); });

    clock.advance(50ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(300ms);
    // Two timers are due at 100 and two at 300; in both pairs the one started first fires first.
    EXPECT_EQ(fired, (std::vector<std::string>{"tick@100", "tie@100", "tick@200", "late@300", "tick@300"}));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 0.35);
}

TEST(FakeClock, skipsTimersWhoseHandleOrContextIsGone) {
    FakeClock clock;
    QObject keptContext;
    auto context = std::make_unique<QObject>();
    int fired = 0;
    auto dropped = clock.singleShot(10ms, &keptContext, [&] { ++fired; });
    const auto orphaned = clock.repeating(10ms, context.get(), [&] { ++fired; });
    // Adds 100 where the others add 1, so a total of exactly 100 shows that this one fired once
    // and the others did not.
    const auto contextFree = clock.singleShot(10ms, nullptr, [&] { fired += 100; });
    dropped.reset();
    context.reset();
    clock.advance(1s);
    EXPECT_EQ(fired, 100);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(FakeClock, firesTimersStartedByAnActionWithinTheSameAdvance) {
    FakeClock clock(0.0, 0.0);
    QObject context;
    std::unique_ptr<TimerSource::Timer> follower;
    std::vector<long long> firedAt;
    std::unique_ptr<TimerSource::Timer> first;
    first = clock.singleShot(100ms, &context, [&] {
        firedAt.push_back(elapsedMs(clock));
        // Drops the handle while its own action is running, which the clock must withstand.
        first.reset();
        // Due at 100 + 50 = 150, counted from the firing time and not from the 200 at which the
        // advance ends.
        follower = clock.singleShot(50ms, &context, [&] { firedAt.push_back(elapsedMs(clock)); });
    });
    clock.advance(200ms);
    EXPECT_EQ(firedAt, (std::vector<long long>{100, 150}));
}
