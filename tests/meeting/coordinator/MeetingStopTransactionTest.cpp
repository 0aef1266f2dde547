/*
 * Drives MeetingStopTransaction::run with a body whose progress the tests control: a hold can keep
 * it suspended, and a flag can make it throw once it goes on. Every request gets the same
 * transaction, clock and sleep hold, so the state seen while the body waits can be set against the
 * state after its end. The hold has to be armed before the first request, or there is no running
 * stretch to look at.
 */
#include "meeting/coordinator/MeetingStopTransaction.h"

#include "fakes/audio/FakeIdleSystemSleepHold.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FakeHold.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

using Source = IdleSystemSleepHold::Source;

// Has to outlive every task started from operation(), because both the returned function and the
// coroutine keep a plain pointer to it.
struct Body {
    FakeHold hold;
    int runs = 0;
    bool throws = false;

    // Static with the body as a parameter: the pointer is copied into the coroutine frame, so a
    // suspended run does not depend on the function object that started it.
    static QCoro::Task<> run(Body* body) {
        // Counted before the wait, so a second start would show while the first is still
        // suspended.
        ++body->runs;
        co_await body->hold.wait();
        if (body->throws)
            throw std::runtime_error("body failed");
    }
    MeetingStopTransaction::Operation operation() {
        return [this] { return run(this); };
    }
};

} // namespace

// Every request of a session joins the one body; the times say it runs only
// while it runs, and the idle-sleep hold covers exactly that stretch.
TEST(MeetingStopTransaction, runsItsBodyOnceForEveryRequestAndHoldsSleepMeanwhile) {
    // Two different figures, so that a wall time and an uptime taken for each other would fail
    // below.
    FakeClock clock(5000.0, 120.0);
    FakeIdleSystemSleepHold sleep;
    auto transaction = std::make_shared<MeetingStopTransaction>(QUuid::createUuid());
    Body body;
    body.hold.arm();

    EXPECT_FALSE(transaction->isRunning());
    RunningTask<void> first(MeetingStopTransaction::run(transaction, body.operation(), clock, sleep));
    RunningTask<void> second(MeetingStopTransaction::run(transaction, body.operation(), clock, sleep));
    ASSERT_TRUE(spinUntil([&] { return body.hold.isWaiting(); }));

    EXPECT_EQ(body.runs, 1);
    EXPECT_TRUE(transaction->isRunning());
    EXPECT_EQ(transaction->startedAt(), 5000.0);
    EXPECT_EQ(transaction->startedUptime(), 120.0);
    // The hold is looked up by its source together with the address of this one transaction.
    EXPECT_TRUE(sleep.isActive(Source::meetingStop, transaction.get()));
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());

    body.hold.release();
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(body.runs, 1);
    EXPECT_TRUE(transaction->didComplete());
    // The task remains after the end, while the two start times below are gone.
    EXPECT_TRUE(transaction->hasTask());
    EXPECT_FALSE(transaction->isRunning());
    EXPECT_EQ(transaction->startedAt(), std::nullopt);
    EXPECT_EQ(transaction->startedUptime(), std::nullopt);
    EXPECT_FALSE(sleep.isActive(Source::meetingStop, transaction.get()));

    // A request that comes after the end finishes too, and the count stays at one.
    runTask(MeetingStopTransaction::run(transaction, body.operation(), clock, sleep));
    EXPECT_EQ(body.runs, 1);
}

// A failing body must still end the transaction, or every later stop and the
// quit decision would wait on it for ever.
TEST(MeetingStopTransaction, completesAndReleasesTheHoldWhenTheBodyFails) {
    FakeClock clock;
    FakeIdleSystemSleepHold sleep;
    LogCapture log;
    auto transaction = std::make_shared<MeetingStopTransaction>(QUuid::createUuid());
    Body body;
    // The hold is not armed here, so the body goes straight on to its throw.
    body.throws = true;

    runTask(MeetingStopTransaction::run(transaction, body.operation(), clock, sleep));

    EXPECT_TRUE(transaction->didComplete());
    EXPECT_FALSE(sleep.isActive(Source::meetingStop, transaction.get()));
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Stop transaction ended with an error: body failed"_s));
}
