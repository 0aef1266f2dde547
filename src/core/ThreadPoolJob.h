#pragma once

#include "core/OneShotResult.h"

#include <QObject>
#include <QThreadPool>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Runs `job` on Qt's global thread pool and resumes the awaiting coroutine on
// its own thread with the job's value, or rethrows what the job threw. The
// job takes values in and gives a value out; it must not touch QObjects.
template <typename F>
auto runOnThreadPool(F job) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto result = std::make_shared<OneShotResult<R>>();
    auto shared = std::make_shared<F>(std::move(job));
    QThreadPool::globalInstance()->start([shared, result] {
        try {
            if constexpr (std::is_void_v<R>) {
                (*shared)();
                result->resolve();
            } else {
                result->resolve((*shared)());
            }
        } catch (...) {
            result->fail(std::current_exception());
        }
    });
    QObject anchor;
    co_return co_await result->wait(anchor);
}
