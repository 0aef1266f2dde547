/*
 * These tests run QtTimerSource timers on the real event loop: spinUntil waits for a condition,
 * and counters or flags captured by reference show whether the action ran. For a check that
 * nothing more happens, letPendingTimersRun first gives leftover timers time to fire. The returned
 * handle controls the timer's life, so the tests keep it in a local even where it is not used
 * again.
 */
#include "core/Clock.h"

#include "support/SpinUntil.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A zero-delay timer started after the one under test: once it fired, the
// earlier one had its chance.
void letPendingTimersRun() {
    QObject context;
    bool fired = false;
    // The one-millisecond delay makes this due after the zero-delay timers under test. The handle
    // must stay alive during the spin, since dropping it cancels the timer.
    const auto sentinel = QtTimerSource::shared().singleShot(std::chrono::milliseconds(1), &context, [&] { fired = true; });
    // A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
    ASSERT_TRUE(spinUntil([&] { return fired; }));
}

} // namespace

TEST(QtTimerSource, firesSingleShotOnceOnTheContextThread) {
    QObject context;
    int fired = 0;
    bool onContextThread = false;
    const auto timer = QtTimerSource::shared().singleShot(std::chrono::milliseconds(0), &context, [&] {
        ++fired;
        onContextThread = QThread::currentThread() == context.thread();
    });
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    letPendingTimersRun();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(onContextThread);
}

TEST(QtTimerSource, repeatsUntilItsHandleIsDestroyed) {
    QObject context;
    int fired = 0;
    auto timer = QtTimerSource::shared().repeating(std::chrono::milliseconds(0), &context, [&] { ++fired; });
    ASSERT_TRUE(spinUntil([&] { return fired >= 3; }));
    timer.reset();
    const int firedBeforeReset = fired;
    letPendingTimersRun();
    EXPECT_EQ(fired, firedBeforeReset);
}

TEST(QtTimerSource, neverFiresAfterHandleOrContextIsGone) {
    QObject keptContext;
    bool firedAfterHandleGone = false;
    auto dropped = QtTimerSource::shared().singleShot(std::chrono::milliseconds(0), &keptContext,
                                                      [&] { firedAfterHandleGone = true; });
    dropped.reset();

    auto context = std::make_unique<QObject>();
    bool firedAfterContextGone = false;
    const auto orphaned = QtTimerSource::shared().singleShot(std::chrono::milliseconds(0), context.get(),
                                                             [&] { firedAfterContextGone = true; });
    context.reset();

    letPendingTimersRun();
    EXPECT_FALSE(firedAfterHandleGone);
    EXPECT_FALSE(firedAfterContextGone);
}

TEST(QtTimerSource, allowsTheActionToDestroyItsOwnHandle) {
    QObject context;
    std::unique_ptr<TimerSource::Timer> timer;
    int fired = 0;
    // The handle is declared before the action so that the action can reset it. The reset destroys
    // the timer while its own callback is still running, and the count must then stay at 1.
    timer = QtTimerSource::shared().repeating(std::chrono::milliseconds(0), &context, [&] {
        ++fired;
        timer.reset();
    });
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    letPendingTimersRun();
    EXPECT_EQ(fired, 1);
}

TEST(QtTimerSource, runsWithoutContextUntilHandleGoes) {
    bool fired = false;
    const auto timer = QtTimerSource::shared().singleShot(std::chrono::milliseconds(0), nullptr, [&] { fired = true; });
    EXPECT_TRUE(spinUntil([&] { return fired; }));
}
