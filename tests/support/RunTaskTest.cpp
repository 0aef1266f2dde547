#include "RunTask.h"

#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>
#include <thread>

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
    EXPECT_THROW(runTask(neverEnds(), std::chrono::milliseconds(20)), std::runtime_error);
}
