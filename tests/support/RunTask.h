#pragma once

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
#include <optional>
#include <stdexcept>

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

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    wakeWaiter();
}

// Sleeps in the event loop until `done` holds: each pass blocks until an event
// arrives (the task's own work, a worker's post, the driver's wake-up or the
// deadline's timer), handles what is pending and looks at the flag again. A
// nested QEventLoop would do the same but ends whenever the code under test
// quits the application's loops.
inline void spin(const bool& done, std::chrono::milliseconds timeout) {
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
    if (!done || deadline.hasExpired())
        throw std::runtime_error("runTask: the task did not finish in time");
}

} // namespace runtask_detail

// Drives a task on the test's event loop until it finishes; rethrows what it
// threw, and throws when it does not finish in time.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = runtask_detail::drive(std::move(task), &result, &error, &done);
    runtask_detail::spin(done, timeout);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::exception_ptr error;
    bool done = false;
    auto driver = runtask_detail::driveVoid(std::move(task), &error, &done);
    runtask_detail::spin(done, timeout);
    if (error)
        std::rethrow_exception(error);
}
