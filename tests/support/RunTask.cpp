/*
 * Drives tasks without a value, keeping only a thrown exception and the done flag.
 */
#include "support/RunTask.h"

namespace runtask_detail {

QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    wakeWaiter();
}

QCoro::Task<> driveShared(QCoro::Task<> task, std::shared_ptr<Outcome<void>> outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    // Woken before the flag was set, the waiter could go back to sleep.
    wakeWaiter();
}

} // namespace runtask_detail
