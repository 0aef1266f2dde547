#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace runtask_detail {

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done) {
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline void spin(const bool& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (!done)
        throw std::runtime_error("runTask: the task did not finish in time");
}

} // namespace runtask_detail

// Drives a task on the test's event loop until it finishes; rethrows what it
// threw, and throws when it does not finish in time.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = runtask_detail::drive(std::move(task), &result, &error, &done);
    runtask_detail::spin(done, timeout);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::exception_ptr error;
    bool done = false;
    auto driver = runtask_detail::driveVoid(std::move(task), &error, &done);
    runtask_detail::spin(done, timeout);
    if (error)
        std::rethrow_exception(error);
}
