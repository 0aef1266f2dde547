#include "RunTask.h"

#include "SpinUntil.h"

#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace {

struct TaskFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Resumes the awaiting coroutine on a thread of its own, so the rest of the
// task (and the driver's end) runs off the test's thread and posts nothing to
// its event loop.
struct ResumeOnWorker {
    std::jthread* worker;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        *worker = std::jthread([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// Never resumes: stands for a task whose awaited work never ends.
struct NeverResumes {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// Holds the awaiting coroutine until the test opens it.
struct Gate {
    std::coroutine_handle<> waiter;
    auto operator co_await() {
        struct Awaiter {
            Gate& gate;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { gate.waiter = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter {*this};
    }
    void open() { std::exchange(waiter, {}).resume(); }
};

QCoro::Task<int> afterTimer(int value) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    co_return value;
}

QCoro::Task<int> failsAfterTimer() {
    co_await afterTimer(0);
    throw TaskFailure("task failed");
}

QCoro::Task<Qt::HANDLE> endsOnWorker(std::jthread* worker) {
    co_await ResumeOnWorker{worker};
    co_return QThread::currentThreadId();
}

QCoro::Task<> neverEnds() {
    co_await NeverResumes{};
}

QCoro::Task<> endsAfter(std::chrono::milliseconds delay, bool* ended) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    *ended = true;
}

QCoro::Task<std::shared_ptr<int>> valueOnceOpened(Gate* gate, std::shared_ptr<int> value) {
    co_await *gate;
    co_return value;
}

} // namespace

TEST(RunTask, returnsResultOrRethrowsTaskErrorIntact) {
    EXPECT_EQ(runTask(afterTimer(7)), 7);
    EXPECT_THROW(runTask(failsAfterTimer()), TaskFailure);
}

// The waiter sleeps until something happens; a task that finishes on another
// thread must still wake it, long before the time-out.
TEST(RunTask, returnsWhenTaskEndsOnWorkerThread) {
    std::jthread worker;
    const Qt::HANDLE endedOn = runTask(endsOnWorker(&worker), std::chrono::seconds(60));
    worker.join();
    EXPECT_NE(endedOn, QThread::currentThreadId());
}

TEST(RunTask, failsWhenTaskDoesNotFinishInTime) {
    EXPECT_THROW(runtask_detail::run(neverEnds(), 20ms, 20ms), RunTaskTimeout);
}

// A task that misses its time-out under load still refers to the test's
// objects: the test fails, but only once the task has ended, so nothing it
// touches is gone while it runs.
TEST(RunTask, waitsForATaskThatOverrunsItsTimeOutBeforeFailing) {
    bool ended = false;
    EXPECT_THROW(runTask(endsAfter(200ms, &ended), 20ms), RunTaskTimeout);
    EXPECT_TRUE(ended);
}

// A task that does not end even then is left running; when it ends later,
// its outcome goes into memory the driver still holds, and is freed with it.
TEST(RunTask, aTaskLeftRunningEndsLaterWithoutTouchingFreedMemory) {
    Gate gate;
    auto value = std::make_shared<int>(7);
    const std::weak_ptr<int> watched = value;
    EXPECT_THROW(runtask_detail::run(valueOnceOpened(&gate, std::move(value)), 20ms, 20ms), RunTaskTimeout);
    ASSERT_TRUE(gate.waiter);
    EXPECT_FALSE(watched.expired());
    gate.open();
    EXPECT_TRUE(spinUntil([&] { return watched.expired(); }));
}
