/*
 * Races operations against deadlines, mostly on a clock that the test moves by hand, and checks
 * who wins, what the caller receives and what becomes of the loser. A test builds an operation
 * around a OneShotResult that it settles itself, wraps it in withTimeout or withTimeoutOrNone,
 * then resolves the outcome or advances the clock before it runs the task. Where the deadline
 * wins, the test settles the outcome afterwards and delivers posted events, so that the suspended
 * operation can still finish.
 */
#include "core/WithTimeout.h"

#include "core/SerialExecutor.h"

#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Unrelated to TimeoutError, so a test can tell the operation's own failure from that of the
// deadline.
class ProbeError final : public Error {
public:
    ProbeError() : Error(u"probe_failed"_s, u"probe failed"_s, u"probe failed"_s) {}
};

// An operation that finishes when the test settles its outcome.
template <typename T>
QCoro::Task<T> pending(std::shared_ptr<OneShotResult<T>> outcome) {
    // Lives in the coroutine frame, so it exists for as long as the wait that is tied to it.
    QObject anchor;
    // Returning the awaited expression directly also works for T = void, which lets one template
    // serve both kinds of outcome.
    co_return co_await outcome->wait(anchor);
}

// QCoro tasks start at the call, and this one does not suspend, so its value is there before the
// timeout function receives the task.
template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

// Records whether a task has finished, without driving it to the end.
template <typename T>
struct Watched {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Callers drop the returned task, and the coroutine runs on by itself. It takes both parameters by
// value: the frame then owns the watched task and keeps the record alive until the end.
template <typename T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<Watched<T>> watched) {
    try {
        // For an optional T, emplace fills the outer optional even when the inner one is empty, so
        // "answered with nothing" differs from "no answer yet".
        watched->value.emplace(co_await std::move(task));
    } catch (...) {
        watched->error = std::current_exception();
    }
    // Set last, after the value or the error, so a test that sees done can read the result.
    watched->done = true;
}

// Lets continuations that wait in this thread's event queue run now. Without it a settled outcome
// or a fired timer might not have reached the watching coroutine when the test looks.
void deliverPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(WithTimeout, givesTheOperationsValueWhenItFinishesFirst) {
    // The clock stands still unless advanced, so the outcome of the race does not depend on how
    // fast the test runs.
    FakeClock clock;
    auto outcome = std::make_shared<OneShotResult<int>>();
    auto task = withTimeout(clock, 5.0, pending(outcome));
    outcome->resolve(7);
    EXPECT_EQ(runTask(std::move(task)), 7);
    // The deadline went with the wait.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    // Moves past the 5 s deadline after the race is over, where a timer left behind would still
    // fire.
    clock.advance(10s);
}

TEST(WithTimeout, failsWithTimedOutAtTheDeadlineAndDropsTheLateValue) {
    FakeClock clock;
    auto outcome = std::make_shared<OneShotResult<int>>();
    auto watched = std::make_shared<Watched<int>>();
    watch(withTimeout(clock, 2.0, pending(outcome)), watched);

    // One millisecond short of the 2 s deadline. The next step makes it 2000 ms in total, so the
    // deadline counts as reached at exactly its time and not a moment later.
    clock.advance(1999ms);
    deliverPostedEvents();
    EXPECT_FALSE(watched->done);

    clock.advance(1ms);
    deliverPostedEvents();
    ASSERT_TRUE(watched->done);
    ASSERT_TRUE(watched->error);
    try {
        std::rethrow_exception(watched->error);
    } catch (const TimeoutError& error) {
        EXPECT_EQ(error.code(), u"timed_out"_s);
        EXPECT_DOUBLE_EQ(error.seconds(), 2.0);
    }

    // The operation kept running; its late value goes nowhere.
    EXPECT_TRUE(outcome->resolve(9));
    deliverPostedEvents();
    EXPECT_FALSE(watched->value.has_value());
}

TEST(WithTimeout, requestsStopOfTheOperationOnlyWhenTheDeadlineWins) {
    FakeClock clock;
    std::stop_source lateStop;
    auto late = std::make_shared<OneShotResult<int>>();
    // The deadline runs from this call, not from runTask: the clock is advanced in between and the
    // task still times out.
    auto lateTask = withTimeout(clock, 1.0, pending(late), lateStop);
    clock.advance(1s);
    EXPECT_THROW(runTask(std::move(lateTask)), TimeoutError);
    EXPECT_TRUE(lateStop.stop_requested());
    late->resolve(0);
    deliverPostedEvents();

    std::stop_source promptStop;
    EXPECT_EQ(runTask(withTimeout(clock, 1.0, ready(3), promptStop)), 3);
    // Goes well past the 1 s deadline of a race that the operation has won; the stop must not be
    // requested belatedly either.
    clock.advance(5s);
    EXPECT_FALSE(promptStop.stop_requested());
}

// An operation that is already finished wins even when no time is allowed, while a pending one
// loses as soon as the clock fires what is due.
TEST(WithTimeout, racesAZeroOrNegativeDeadlineAgainstTheOperation) {
    for (const double seconds : {0.0, -1.0}) {
        SCOPED_TRACE(seconds);
        FakeClock clock;
        EXPECT_EQ(runTask(withTimeout(clock, seconds, ready(4))), 4);

        auto outcome = std::make_shared<OneShotResult<int>>();
        auto task = withTimeout(clock, seconds, pending(outcome));
        // Moves no time; it gives the clock a turn to fire a deadline that is already due.
        clock.advance(0ms);
        EXPECT_THROW(runTask(std::move(task)), TimeoutError);
        outcome->resolve(0);
        deliverPostedEvents();
    }
}

TEST(WithTimeout, passesTheOperationsOwnExceptionThrough) {
    FakeClock clock;
    auto outcome = std::make_shared<OneShotResult<int>>();
    auto task = withTimeout(clock, 5.0, pending(outcome));
    // The failure must arrive with its own type, not wrapped in or replaced by a TimeoutError.
    outcome->fail(std::make_exception_ptr(ProbeError()));
    EXPECT_THROW(runTask(std::move(task)), ProbeError);
}

TEST(WithTimeout, waitsForAJobOfASerialExecutor) {
    FakeClock clock;
    SerialExecutor executor(u"test.timeout"_s);
    auto job = [] { return 11; };
    // The fake clock is not advanced here, so the deadline cannot win however long the job takes
    // in real time.
    EXPECT_EQ(runTask(withTimeout(clock, 5.0, executor.run(std::move(job)))), 11);
}

TEST(WithTimeout, firesTheDeadlineThroughQtTimers) {
    auto never = std::make_shared<OneShotResult<void>>();
    // The one race on real timers: with 0 seconds the deadline is due as soon as the event loop
    // runs, and the operation is still unsettled then.
    EXPECT_THROW(runTask(withTimeout(QtTimerSource::shared(), 0.0, pending(never))), TimeoutError);
    never->resolve();
    deliverPostedEvents();
}

// Here a timeout is an empty optional instead of an exception.
TEST(WithTimeoutOrNone, answersNothingWhenTheDeadlineComesFirst) {
    FakeClock clock;
    auto outcome = std::make_shared<OneShotResult<int>>();
    auto task = withTimeoutOrNone(clock, 1.5, pending(outcome));
    clock.advance(1500ms);
    EXPECT_FALSE(runTask(std::move(task)).has_value());
    outcome->resolve(0);
    deliverPostedEvents();
    EXPECT_EQ(runTask(withTimeoutOrNone(clock, 1.5, ready(8))), std::optional<int>(8));
}

TEST(WithTimeoutOrNone, keepsAnEmptyResultApartFromATimeout) {
    FakeClock clock;
    // The outer optional tells whether the operation was in time, the inner one is its own answer.
    // An in-time empty answer is therefore a filled outer with an empty inner, and a timeout is an
    // empty outer.
    const std::optional<std::optional<int>> inTime =
        runTask(withTimeoutOrNone(clock, 1.0, ready(std::optional<int>())));
    ASSERT_TRUE(inTime.has_value());
    EXPECT_FALSE(inTime->has_value());

    auto outcome = std::make_shared<OneShotResult<std::optional<int>>>();
    auto task = withTimeoutOrNone(clock, 1.0, pending(outcome));
    clock.advance(1s);
    EXPECT_FALSE(runTask(std::move(task)).has_value());
    outcome->resolve(std::nullopt);
    deliverPostedEvents();
}

// With no value to hand back, the answer is a plain true for finished in time and false for a
// timeout.
TEST(WithTimeoutOrNone, tellsWhetherAnOperationWithoutValueFinishedInTime) {
    FakeClock clock;
    auto finishes = std::make_shared<OneShotResult<void>>();
    auto inTime = withTimeoutOrNone(clock, 5.0, pending(finishes));
    finishes->resolve();
    EXPECT_TRUE(runTask(std::move(inTime)));

    auto hangs = std::make_shared<OneShotResult<void>>();
    auto late = withTimeoutOrNone(clock, 5.0, pending(hangs));
    clock.advance(5s);
    EXPECT_FALSE(runTask(std::move(late)));
    hangs->resolve();
    deliverPostedEvents();
}

namespace {

// An operation that, once its outcome is settled, leaves a mark of having
// run to its end.
QCoro::Task<int> pendingThenMark(std::shared_ptr<OneShotResult<int>> outcome, std::shared_ptr<bool> finished) {
    QObject anchor;
    const int value = co_await outcome->wait(anchor);
    *finished = true;
    co_return value;
}

} // namespace

TEST(WithTimeoutOrNone, letsALosingOperationRunToItsEnd) {
    FakeClock clock;
    auto outcome = std::make_shared<OneShotResult<int>>();
    auto finished = std::make_shared<bool>(false);
    auto task = withTimeoutOrNone(clock, 1.0, pendingThenMark(outcome, finished));
    clock.advance(1s);
    EXPECT_FALSE(runTask(std::move(task)).has_value());
    // The caller has its answer while the operation is still suspended, so the mark can be set
    // only by the later resolve.
    EXPECT_FALSE(*finished);

    EXPECT_TRUE(outcome->resolve(5));
    deliverPostedEvents();
    EXPECT_TRUE(*finished);
}

TEST(WithTimeoutOrNone, settlesConcurrentCallsEachByItsOwnRace) {
    FakeClock clock;
    auto slow = std::make_shared<OneShotResult<int>>();
    auto quick = std::make_shared<OneShotResult<int>>();
    auto shortWait = std::make_shared<Watched<std::optional<int>>>();
    auto longWait = std::make_shared<Watched<std::optional<int>>>();
    watch(withTimeoutOrNone(clock, 1.0, pending(slow)), shortWait);
    watch(withTimeoutOrNone(clock, 3.0, pending(quick)), longWait);

    clock.advance(1s);
    deliverPostedEvents();
    ASSERT_TRUE(shortWait->done);
    // Outer filled, inner empty: the watched call has answered, and its answer is a timeout.
    EXPECT_EQ(shortWait->value, std::optional<std::optional<int>>(std::optional<int>()));
    EXPECT_FALSE(longWait->done);

    // The first call's late value does not settle the second.
    slow->resolve(1);
    deliverPostedEvents();
    EXPECT_FALSE(longWait->done);

    quick->resolve(2);
    deliverPostedEvents();
    ASSERT_TRUE(longWait->done);
    EXPECT_EQ(longWait->value, std::optional<std::optional<int>>(std::optional<int>(2)));
    // Takes the clock from 1 s to 6 s, past the second call's 3 s deadline, which must not
    // overwrite the value 2 it already gave.
    clock.advance(5s);
    deliverPostedEvents();
    EXPECT_EQ(longWait->value, std::optional<std::optional<int>>(std::optional<int>(2)));
}
