/*
 * Runs a backend call under a watchdog and turns its end into one result: the value, the call's
 * own error or the no-progress timeout. Both wrappers start the watchdog, await the call through
 * capture, which stores a thrown error instead of passing it on, then stop the watchdog and let
 * deliver choose what the caller gets. Stopping comes before delivering, because deliver may
 * throw.
 */
#pragma once

// The definitions of the app-wide state's watchdog wrappers around a backend
// call. Include this where a backend call is run under the watchdog.
#include "state/VirevidState.h"
#include "core/TaskHandle.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace watchdog_detail {

// A void call stores std::monostate, so a filled optional means the call returned, whatever its
// type.
template <typename T>
using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// What the call gave; a watchdog that fired overrides either.
template <typename T>
struct Outcome {
    std::optional<Value<T>> value;
    std::exception_ptr error;

    // Call it once: the value is moved out. capture fills either value or error, so past the error
    // check the optional holds a value. A call that returns a text just as the watchdog fires
    // still ends in the timeout error.
    T deliver(bool watchdogFired) {
        if (watchdogFired)
            throw TranscriptionBackendWatchdogError::noProgressTimeout();
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.value.emplace();
        } else {
            outcome.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace watchdog_detail

template <typename T>
QCoro::Task<T> VirevidState::awaitTaskUnderWatchdog(QCoro::Task<T> task, std::shared_ptr<TaskHandle> taskHandle,
                                                    ASRBackend backend, double timeoutSeconds, bool useDefaultTimeout,
                                                    std::stop_token awaitingStop) {
    // Guards the use of the state after the await, when it may already be destroyed;
    // finishBackendWatchdog tests it before touching a member.
    QPointer<VirevidState> self(this);
    const std::shared_ptr<TranscriptionBackendWatchdog> watchdog =
        startBackendWatchdog(backend, timeoutSeconds, useDefaultTimeout);
    // The awaited engine task stops with the side that awaits it.
    std::optional<std::stop_callback<std::function<void()>>> forwardStop;
    // Without a handle no stop is forwarded. If the stop was requested earlier, the callback runs
    // inside emplace and cancels the handle before the await.
    if (taskHandle)
        forwardStop.emplace(awaitingStop, std::function<void()>([taskHandle] { taskHandle->cancel(); }));
    QCoro::Task<watchdog_detail::Outcome<T>> capturing = watchdog_detail::capture(std::move(task));
    watchdog_detail::Outcome<T> outcome = co_await std::move(capturing);
    // Unregisters the callback, so a stop requested from here on no longer reaches the finished
    // task's handle.
    forwardStop.reset();
    const bool fired = finishBackendWatchdog(self, watchdog);
    co_return outcome.deliver(fired);
}

template <typename T>
QCoro::Task<T> VirevidState::runUnderWatchdog(ASRBackend backend, double timeoutSeconds, bool useDefaultTimeout,
                                              std::function<QCoro::Task<T>()> operation) {
    QPointer<VirevidState> self(this);
    const std::shared_ptr<TranscriptionBackendWatchdog> watchdog =
        startBackendWatchdog(backend, timeoutSeconds, useDefaultTimeout);
    // operation is a by-value parameter kept in this coroutine's frame, so the captures of a
    // lambda that is itself a coroutine stay valid across the await.
    QCoro::Task<watchdog_detail::Outcome<T>> capturing = watchdog_detail::capture(operation());
    watchdog_detail::Outcome<T> outcome = co_await std::move(capturing);
    const bool fired = finishBackendWatchdog(self, watchdog);
    co_return outcome.deliver(fired);
}
