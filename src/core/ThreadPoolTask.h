#pragma once

#include "core/OneShotResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Runs a blocking job on Qt's global thread pool and resumes the awaiting
// coroutine on its own thread with the job's value, or with its exception,
// type intact (QtConcurrent would wrap it in QUnhandledException). The job is
// not cancelled when the awaiter goes away; it runs to its end. Jobs take
// values in and give values out and never touch a QObject.
template <typename F>
auto runOnThreadPool(F job) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto result = std::make_shared<OneShotResult<R>>();
    // Qt 6.4 keeps the runnable in a std::function, which must be copyable.
    auto shared = std::make_shared<F>(std::move(job));
    QThreadPool::globalInstance()->start([result, shared] {
        try {
            if constexpr (std::is_void_v<R>) {
                std::invoke(std::move(*shared));
                result->resolve();
            } else {
                result->resolve(std::invoke(std::move(*shared)));
            }
        } catch (...) {
            result->fail(std::current_exception());
        }
    });
    QObject anchor;
    co_return co_await result->wait(anchor);
}
