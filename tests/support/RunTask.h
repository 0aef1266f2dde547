#pragma once

#include "support/HangBound.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// A task that did not finish within runTask's time-out.
struct RunTaskTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace runtask_detail {

// The waiter sleeps in the main thread's dispatcher; a task that ends on a
// worker thread posts nothing there, so its driver wakes the dispatcher after
// setting the flag. Waking is thread-safe and harmless when nobody waits.
inline void wakeWaiter() {
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
            dispatcher->wakeUp();
}

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done) {
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    wakeWaiter();
}

QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done);

// Sleeps in the event loop until `done` holds or `timeout` has passed, and
// says whether it held in time: each pass blocks until an event arrives (the
// task's own work, a worker's post, the driver's wake-up or the deadline's
// timer), handles what is pending and looks at the flag again. A nested
// QEventLoop would do the same but ends whenever the code under test quits
// the application's loops.
inline bool waitFor(const bool& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    QTimer alarm;
    alarm.setSingleShot(true);
    alarm.setTimerType(Qt::PreciseTimer);
    while (!done && !deadline.hasExpired()) {
        if (!alarm.isActive())
            alarm.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // A task seen finished only when the deadline's timer woke the wait
    // counts as late, so a wake-up that never came cannot pass unnoticed.
    return done && !deadline.hasExpired();
}

inline void spin(const bool& done, std::chrono::milliseconds timeout) {
    if (!waitFor(done, timeout))
        throw std::runtime_error("runTask: the task did not finish in time");
}

// What a driven task left. The driver holds it as well as the waiter, so a
// task that outlives its wait still writes into live memory.
template <typename T>
struct Outcome {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> driveShared(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->result.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    wakeWaiter();
}

QCoro::Task<> driveShared(QCoro::Task<> task, std::shared_ptr<Outcome<void>> outcome);

// How long a task that missed its time-out is still waited for: the test has
// failed by then, but the objects the task refers to (the test's locals, its
// fixture) must outlive the task, or its late end touches freed memory. Only
// a hang reaches it.
inline constexpr std::chrono::milliseconds kOverrunBound = kHangBound;

template <typename T>
T run(QCoro::Task<T> task, std::chrono::milliseconds timeout, std::chrono::milliseconds overrunBound) {
    const auto outcome = std::make_shared<Outcome<T>>();
    // Destroyed unfinished, a QCoro task runs on and frees itself at its end.
    const QCoro::Task<> driver = driveShared(std::move(task), outcome);
    if (!waitFor(outcome->done, timeout)) {
        const bool ended = waitFor(outcome->done, overrunBound) || outcome->done;
        throw RunTaskTimeout(ended ? "runTask: the task did not finish in time"
                                   : "runTask: the task did not finish in time, nor within the overrun bound, "
                                     "and is left running");
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

} // namespace runtask_detail

// Drives a task on the test's event loop until it finishes; rethrows what it
// threw, and throws RunTaskTimeout when it does not finish in time, after
// giving it up to a minute more to end (so that nothing it refers to is gone
// while it still runs).
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = kHangBound) {
    return runtask_detail::run(std::move(task), timeout, runtask_detail::kOverrunBound);
}

// A task started now and left to run on the event loop while the test goes
// on; what it gave once it has ended.
template <typename T>
struct RunningTask {
    explicit RunningTask(QCoro::Task<T> task)
        : outcome(std::make_shared<runtask_detail::Outcome<T>>()),
          driver(runtask_detail::driveShared(std::move(task), outcome)) {}
    bool done() const { return outcome->done; }
    // The task's value; rethrows what it threw. A task that has not ended
    // gives T's empty value.
    T result() const {
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return outcome->result.value_or(T{});
    }
    std::shared_ptr<runtask_detail::Outcome<T>> outcome;
    QCoro::Task<> driver;
};
