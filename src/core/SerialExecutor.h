#pragma once

#include "core/OneShotResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// An actor's own serial queue: jobs run one at a time, first in first out, on
// a worker thread the executor owns and starts with its first job. A worker
// that has waited a few seconds for a job ends, and the next job starts
// another, so an actor used at launch and then left alone holds no thread.
// Jobs take values in and give values out, never touch a QObject and keep
// nothing in the worker's thread-local storage from one job to the next.
//
// Destruction waits for the job that is running and drops the queued ones:
// their awaiters resume with SerialExecutorError (code "executor_stopped"),
// posted jobs are discarded. An executor is never destroyed by its own job.
class SerialExecutor {
public:
    explicit SerialExecutor(QString name);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    const QString& name() const;

    // The awaiting coroutine resumes on its own thread, which must run a Qt
    // event loop, with the job's value or with its exception, type intact.
    template <typename F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F>>;

    // Fire and forget: an exception from the job is logged and dropped.
    void post(std::function<void()> job);

    // Only for the quit path, which must hand the local API server's shutdown
    // to its queue and wait for it. Blocks the calling thread for at most
    // `timeout`; returns false when the job has not finished by then (it still
    // runs later). Rethrows the job's exception. Called from a job of this
    // executor, it runs the job at once.
    [[nodiscard]] bool runBlocking(std::function<void()> job, std::chrono::milliseconds timeout);

    // Blocks the calling thread until the job has run, however long the queue
    // ahead of it is, and rethrows its exception; SerialExecutorError when the
    // executor went away before the job's turn. Called from a job of this
    // executor, it runs the job at once, so a job can never wait for itself.
    void runAndWait(std::function<void()> job);

    // Whether the calling code runs in a job of this executor.
    bool isCurrent() const;

private:
    class Job {
    public:
        virtual ~Job() = default;
        virtual void run() = 0;
        // The executor went away before the job's turn.
        virtual void drop(const QString& queueName) = 0;
    };

    template <typename F, typename R>
    class ResultJob;

    void enqueue(std::unique_ptr<Job> job);
    // Enqueues a job that the caller waits for; false when the time-out
    // (none: no limit) passed first.
    bool waitForJob(std::function<void()> job, std::optional<std::chrono::milliseconds> timeout);
    static std::exception_ptr stoppedError(const QString& queueName);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

template <typename F, typename R>
class SerialExecutor::ResultJob final : public SerialExecutor::Job {
public:
    ResultJob(F job, std::shared_ptr<OneShotResult<R>> result) : m_job(std::move(job)), m_result(std::move(result)) {}

    void run() override {
        try {
            if constexpr (std::is_void_v<R>) {
                std::invoke(std::move(m_job));
                m_result->resolve();
            } else {
                m_result->resolve(std::invoke(std::move(m_job)));
            }
        } catch (...) {
            m_result->fail(std::current_exception());
        }
    }

    void drop(const QString& queueName) override { m_result->fail(stoppedError(queueName)); }

private:
    F m_job;
    std::shared_ptr<OneShotResult<R>> m_result;
};

template <typename F>
auto SerialExecutor::run(F job) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    static_assert(!std::is_reference_v<R>, "a job gives a value out, not a reference into the worker");
    auto result = std::make_shared<OneShotResult<R>>();
    enqueue(std::make_unique<ResultJob<F, R>>(std::move(job), result));
    // The executor may be gone by the time the job's outcome arrives: nothing
    // below touches it.
    QObject anchor;
    co_return co_await result->wait(anchor);
}
