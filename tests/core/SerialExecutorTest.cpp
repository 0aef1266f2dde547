/*
 * The tests submit jobs to a SerialExecutor through run, post, runBlocking and runAndWait, and
 * check their order, thread, results and errors. Where timing matters, a WorkerGate holds the
 * worker inside a first job: the test waits for `entered`, queues more work behind it and then
 * sets `release`. Values written by jobs are read after a later job or an awaited task has shown
 * that they ran. Thread counts come from the kernel's own list, so they show real threads rather
 * than the executor's view of itself.
 */
#include "core/SerialExecutor.h"

#include "core/Log.h"
#include "core/SerialExecutorError.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A test error of its own type, so that a rethrow that sliced or wrapped it
// would not match.
class ParseError final : public Error {
public:
    // The third argument, such as "line=3", is the part that turns up in the log line of a failed
    // posted job.
    explicit ParseError(int line) : Error(u"parse_failed"_s, u"bad input"_s, u"line=%1"_s.arg(line)), line(line) {}
    int line;
};

// Takes the tasks by value, so the coroutine frame owns them while it is suspended. The values
// come back in the order of the vector, whatever order the jobs finished in.
QCoro::Task<std::vector<int>> awaitInOrder(std::vector<QCoro::Task<int>> tasks) {
    std::vector<int> values;
    for (auto& task : tasks)
        values.push_back(co_await std::move(task));
    co_return values;
}

// Compares the thread before and after the co_await. Both pointers must stay valid until the task
// has finished, because the job writes through one of them from the worker.
QCoro::Task<bool> resumesOnCallerThread(SerialExecutor* executor, std::thread::id* jobThread) {
    QThread* const caller = QThread::currentThread();
    auto job = [jobThread] { *jobThread = std::this_thread::get_id(); };
    co_await executor->run(std::move(job));
    co_return QThread::currentThread() == caller;
}

// Blocks the executor's worker until released, so that later jobs stay queued.
struct WorkerGate {
    std::promise<void> release;
    // Initialised from `release`, so it must be declared after it. A shared_future can be copied,
    // which std::function needs of what its callable captures.
    std::shared_future<void> opened = release.get_future().share();
    std::promise<void> entered;

    // The job holds its own copy of the future but only a pointer to `entered`, so the gate must
    // outlive the job's start. Use one job per gate: a second set_value on the same promise
    // throws.
    std::function<int()> job() {
        auto openedCopy = opened;
        auto enteredPtr = &entered;
        return [openedCopy, enteredPtr] {
            enteredPtr->set_value();
            openedCopy.wait();
            return 1;
        };
    }
};

// How many of this process's threads carry the name, as the kernel lists them.
int serialExecutorThreadsNamed(const QByteArray& name) {
    int count = 0;
    const QStringList tasks = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(u"/proc/self/task/"_s + task + u"/comm"_s);
        // The kernel ends the name with a newline, hence the trim. A thread that ends between the
        // listing and the open is simply not counted.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace

// An actor that is never asked for anything costs the process no thread;
// its first job starts the one worker, and later jobs reuse it.
TEST(SerialExecutor, startsItsWorkerWithTheFirstJob) {
    // Linux keeps at most 15 characters of a thread name. "test.lazyworker" is exactly 15 long; a
    // longer name would be cut and the comparison would find nothing.
    SerialExecutor idle(u"test.lazyworker"_s);
    EXPECT_EQ(serialExecutorThreadsNamed("test.lazyworker"), 0);
    EXPECT_FALSE(idle.isCurrent());
    // Starts at -1, so a job that never ran can't be taken for one that counted no threads.
    int seen = -1;
    auto count = [] { return serialExecutorThreadsNamed("test.lazyworker"); };
    EXPECT_TRUE(idle.runBlocking([&seen, count] { seen = count(); }, std::chrono::seconds(60)));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(runTask(idle.run(count)), 1);
}

// A worker left without work ends after a while, so an actor used once at
// launch holds no thread for the rest of the run; the next job starts a new
// worker, and what was queued meanwhile runs in order on it.
TEST(SerialExecutor, anIdleWorkerEndsAndTheNextJobStartsAnother) {
    SerialExecutor executor(u"test.idleworker"_s);
    const auto count = [] { return serialExecutorThreadsNamed("test.idleworker"); };
    EXPECT_EQ(runTask(executor.run(count)), 1);
    ASSERT_TRUE(spinUntil([&] { return count() == 0; })) << "the idle worker never ended";
    EXPECT_FALSE(executor.isCurrent());

    std::vector<int> order;
    executor.post([&order] { order.push_back(1); });
    executor.post([&order] { order.push_back(2); });
    std::thread::id second;
    EXPECT_EQ(runTask(executor.run([&] {
                  second = std::this_thread::get_id();
                  order.push_back(3);
                  // One result covers two checks: it is 1 only if the job ran on the executor's
                  // worker and exactly one such thread exists; a wrong isCurrent gives -1.
                  return executor.isCurrent() ? count() : -1;
              })),
              1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // A default id means no thread, so this shows that the job stored its own. The first worker's
    // id is not compared, since an id may be reused once its thread has ended.
    EXPECT_NE(second, std::thread::id());
    EXPECT_NE(second, std::this_thread::get_id());
}

TEST(SerialExecutor, runsJobsOneAtATimeInSubmissionOrder) {
    SerialExecutor executor(u"test.order"_s);
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::vector<int> order;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 50; ++i) {
        auto job = [i, &running, &overlapped, &order] {
            // fetch_add returns the value before the addition: 0 for a job running alone, 1 or
            // more if another is still between its two counter updates. The yield below gives such
            // an overlap a better chance to show.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            std::this_thread::yield();
            running.fetch_sub(1);
            return i * 2;
        };
        tasks.push_back(executor.run(std::move(job)));
    }
    const std::vector<int> values = runTask(awaitInOrder(std::move(tasks)));
    EXPECT_FALSE(overlapped);
    // An ASSERT, because the loop below indexes up to 49 and must not run on a shorter vector.
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
        EXPECT_EQ(values[static_cast<size_t>(i)], i * 2);
    }
}

TEST(SerialExecutor, runsJobsOffTheCallerThreadAndResumesOnIt) {
    SerialExecutor executor(u"test.threads"_s);
    std::thread::id jobThread;
    EXPECT_TRUE(runTask(resumesOnCallerThread(&executor, &jobThread)));
    EXPECT_NE(jobThread, std::this_thread::get_id());
}

TEST(SerialExecutor, resumesAnAwaiterOnAnotherQThreadThere) {
    SerialExecutor executor(u"test.qthread"_s);
    QThread callerThread;
    QObject receiver;
    // A queued call runs on the thread its receiver belongs to, so moving the receiver makes
    // `start` run in callerThread's event loop.
    receiver.moveToThread(&callerThread);
    callerThread.start();
    std::thread::id jobThread;
    std::atomic<int> outcome = 0;
    auto start = [&executor, &jobThread, &outcome] {
        // Detached on purpose: it reports through `outcome`.
        [](SerialExecutor* executor, std::thread::id* jobThread, std::atomic<int>* outcome) -> QCoro::Task<> {
            // The pointers are passed as parameters, which are copied into the coroutine frame.
            // Captures would stay in the lambda object, which is gone once `start` returns while
            // the coroutine is still suspended.
            const bool sameThread = co_await resumesOnCallerThread(executor, jobThread);
            *outcome = sameThread ? 1 : 2;
        }(&executor, &jobThread, &outcome);
    };
    QMetaObject::invokeMethod(&receiver, start, Qt::QueuedConnection);
    spinUntil([&] { return outcome != 0; });
    // The thread must have finished before its QThread is destroyed; Qt aborts the program
    // otherwise. If the spin timed out, `outcome` is still 0 and the check below fails.
    callerThread.quit();
    callerThread.wait();
    EXPECT_EQ(outcome, 1);
}

TEST(SerialExecutor, rethrowsTheJobsExceptionWithItsOwnType) {
    SerialExecutor executor(u"test.errors"_s);
    auto failing = [] () -> int { throw ParseError(42); };
    try {
        runTask(executor.run(std::move(failing)));
        FAIL() << "the job's exception did not arrive";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.line, 42);
        EXPECT_EQ(error.code(), u"parse_failed"_s);
    }
    // A job that throws must not end the queue: the same executor still runs the next one.
    auto fine = [] { return 7; };
    EXPECT_EQ(runTask(executor.run(std::move(fine))), 7);
}

TEST(SerialExecutor, carriesMoveOnlyValuesInAndOut) {
    SerialExecutor executor(u"test.values"_s);
    auto input = std::make_unique<int>(20);
    // The captured pointer makes the job itself move-only, so the executor can't keep it in a
    // std::function. `mutable` lets the job move the capture out again; 20 goes in and 21 comes
    // back.
    auto job = [input = std::move(input)]() mutable {
        *input += 1;
        return std::move(input);
    };
    const std::unique_ptr<int> output = runTask(executor.run(std::move(job)));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(*output, 21);
}

TEST(SerialExecutor, logsAndDropsTheExceptionOfAPostedJob) {
    LogCapture capture;
    SerialExecutor executor(u"test.posted"_s);
    std::atomic<bool> laterRan = false;
    executor.post([] { throw ParseError(3); });
    executor.post([&laterRan] { laterRan = true; });
    // An empty job as a barrier: jobs run in order, so once it is done both posted jobs have been
    // dealt with.
    auto barrier = [] {};
    runTask(executor.run(std::move(barrier)));
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(capture.contains(u"[SerialExecutor] posted job failed queue=test.posted error=line=3"_s))
        << capture.lines().join(u'\n').toStdString();
}

// Destruction waits for the running job and drops the queued ones; their
// awaiters resume with an error instead of hanging or crashing.
TEST(SerialExecutor, destructionFinishesTheRunningJobAndDropsTheQueuedOnes) {
    auto executor = std::make_unique<SerialExecutor>(u"test.stop"_s);
    WorkerGate gate;
    QCoro::Task<int> running = executor->run(gate.job());
    // Without this wait the gate's job might still be queued when the executor is destroyed, and
    // would be dropped instead of finished.
    gate.entered.get_future().wait();
    std::atomic<bool> queuedRan = false;
    std::atomic<bool> postedRan = false;
    auto queuedJob = [&queuedRan] {
        queuedRan = true;
        return 2;
    };
    QCoro::Task<int> queued = executor->run(std::move(queuedJob));
    executor->post([&postedRan] { postedRan = true; });

    // The executor announces the stop before it waits for the running job;
    // that is the moment to let the job finish.
    LogCapture capture;
    // The observer is called from within reset(), which then waits for the gate's job. Releasing
    // the gate earlier could let the queued jobs run; not releasing it at all would leave reset()
    // waiting.
    const int token = LogSink::addObserver([&gate](const QString& line) {
        if (line.startsWith(u"[SerialExecutor] stopping queue=test.stop"))
            gate.release.set_value();
    });
    executor.reset();
    LogSink::removeObserver(token);
    EXPECT_TRUE(capture.contains(u"[SerialExecutor] stopping queue=test.stop dropped=2"_s));

    // The result outlives the executor: the finished job still delivers its 1 after the
    // destruction.
    EXPECT_EQ(runTask(std::move(running)), 1);
    try {
        runTask(std::move(queued));
        FAIL() << "a dropped job's awaiter resumed with a value";
    } catch (const SerialExecutorError& error) {
        EXPECT_EQ(error.code(), u"executor_stopped"_s);
    }
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(postedRan);
}

TEST(SerialExecutor, runBlockingWaitsForTheJobAndRethrowsItsException) {
    SerialExecutor executor(u"test.blocking"_s);
    int value = 0;
    EXPECT_TRUE(executor.runBlocking([&value] { value = 5; }, std::chrono::seconds(60)));
    EXPECT_EQ(value, 5);
    EXPECT_THROW((void)executor.runBlocking([] { throw ParseError(1); }, std::chrono::seconds(60)), ParseError);
}

TEST(SerialExecutor, runBlockingGivesUpAtItsTimeoutAndTheJobStillRuns) {
    SerialExecutor executor(u"test.bounded"_s);
    WorkerGate gate;
    QCoro::Task<int> blocker = executor.run(gate.job());
    gate.entered.get_future().wait();
    std::atomic<bool> ran = false;
    // The gate occupies the worker, so with a timeout of zero the job can't have started. It stays
    // queued and refers to `ran`, so this function may not return before it has run; the later job
    // awaited below makes sure of that.
    EXPECT_FALSE(executor.runBlocking([&ran] { ran = true; }, std::chrono::milliseconds(0)));
    gate.release.set_value();
    auto after = [] { return 0; };
    runTask(executor.run(std::move(after)));
    EXPECT_TRUE(ran);
    EXPECT_EQ(runTask(std::move(blocker)), 1);
}

TEST(SerialExecutor, runBlockingFromOneOfItsJobsRunsAtOnce) {
    SerialExecutor executor(u"test.nested"_s);
    auto outer = [&executor] {
        int inner = 0;
        // Queued behind the job that is waiting for it, the inner job could not finish within a
        // timeout of zero and the result would be -1. Getting 9 shows that it ran directly.
        const bool finished = executor.runBlocking([&inner] { inner = 9; }, std::chrono::milliseconds(0));
        return finished ? inner : -1;
    };
    EXPECT_EQ(runTask(executor.run(std::move(outer))), 9);
}

TEST(SerialExecutor, runAndWaitWaitsBehindEveryEarlierJob) {
    SerialExecutor executor(u"test.drain"_s);
    WorkerGate gate;
    QCoro::Task<int> blocker = executor.run(gate.job());
    gate.entered.get_future().wait();
    std::vector<int> order;
    executor.post([&order] { order.push_back(1); });
    // runAndWait blocks this thread, so another one has to open the gate. Whichever comes first,
    // the posted job must run before the awaited one.
    std::thread releaser([&gate] { gate.release.set_value(); });
    executor.runAndWait([&order] { order.push_back(2); });
    releaser.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(runTask(std::move(blocker)), 1);
    EXPECT_THROW(executor.runAndWait([] { throw ParseError(2); }), ParseError);
}

TEST(SerialExecutor, runAndWaitFromOneOfItsJobsRunsAtOnceAndKnowsItsQueue) {
    SerialExecutor executor(u"test.current"_s);
    SerialExecutor other(u"test.other"_s);
    EXPECT_FALSE(executor.isCurrent());
    auto outer = [&executor, &other] {
        int inner = 0;
        // There is no timeout here: a job that queued this call on its own executor and waited
        // would never return.
        executor.runAndWait([&inner] { inner = 4; });
        return inner == 4 && executor.isCurrent() && !other.isCurrent();
    };
    EXPECT_TRUE(runTask(executor.run(std::move(outer))));
}
