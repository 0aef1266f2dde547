#pragma once

#include "core/Clock.h"
#include "core/OneShotResult.h"
#include "core/TimeoutError.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

// Races an operation against a deadline of `seconds` (0 or less: due at
// once); the first to finish decides, on the caller's thread. The operation
// is never cancelled by the race itself: it keeps running, and a result that
// arrives after the deadline is dropped. When a stop source is given, the
// deadline requests a stop so that an operation watching its stop token can
// end early. The caller's thread must run a Qt event loop.

namespace withtimeout_detail {

template <typename T>
using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Empty when the deadline came first.
template <typename T>
using Outcome = std::optional<Value<T>>;

// The one record that settles the race, shared by the operation and the
// deadline; whichever resolves it first wins.
template <typename T>
using TimeoutResolution = OneShotResult<Outcome<T>>;

inline std::chrono::milliseconds delayFor(double seconds) {
    // Also catches NaN; the cap keeps the conversion in range.
    if (!(seconds > 0.0))
        return std::chrono::milliseconds(0);
    const double capped = std::min(seconds, 1e9);
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(capped));
}

template <typename T>
QCoro::Task<> settleWithOperation(QCoro::Task<T> operation, std::shared_ptr<TimeoutResolution<T>> resolution) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            resolution->resolve(Outcome<T>(std::in_place));
        } else {
            resolution->resolve(Outcome<T>(std::in_place, co_await std::move(operation)));
        }
    } catch (...) {
        resolution->fail(std::current_exception());
    }
}

template <typename T>
QCoro::Task<Outcome<T>> race(TimerSource& timers, double seconds, QCoro::Task<T> operation, std::stop_source stop) {
    auto resolution = std::make_shared<TimeoutResolution<T>>();
    // Lives on the caller's thread for as long as the caller waits.
    QObject anchor;
    // Detached: its frame ends by itself when the operation does.
    settleWithOperation(std::move(operation), resolution);
    const auto onDeadline = [resolution, stop]() mutable {
        if (resolution->resolve(std::nullopt) && stop.stop_possible())
            stop.request_stop();
    };
    const std::unique_ptr<TimerSource::Timer> deadline = timers.singleShot(delayFor(seconds), &anchor, onDeadline);
    co_return co_await resolution->wait(anchor);
}

} // namespace withtimeout_detail

// Throws TimeoutError (code "timed_out") when the deadline comes first; the
// operation's own exception arrives as it was thrown.
template <typename T>
QCoro::Task<T> withTimeout(TimerSource& timers, double seconds, QCoro::Task<T> operation,
                           std::stop_source stop = std::stop_source(std::nostopstate)) {
    auto racing = withtimeout_detail::race(timers, seconds, std::move(operation), std::move(stop));
    auto outcome = co_await std::move(racing);
    if (!outcome)
        throw TimeoutError(seconds);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome);
}

// The form that answers nothing instead of failing: empty when the deadline
// came first (an operation of optional type keeps its own empty value apart),
// and for an operation without a value whether it finished in time.
template <typename T>
auto withTimeoutOrNone(TimerSource& timers, double seconds, QCoro::Task<T> operation,
                       std::stop_source stop = std::stop_source(std::nostopstate))
    -> QCoro::Task<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> {
    auto racing = withtimeout_detail::race(timers, seconds, std::move(operation), std::move(stop));
    auto outcome = co_await std::move(racing);
    if constexpr (std::is_void_v<T>)
        co_return outcome.has_value();
    else
        co_return outcome;
}
