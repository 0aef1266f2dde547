#include "core/SerialExecutor.h"

#include "core/Log.h"
#include "core/SerialExecutorError.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The kernel keeps at most 15 bytes of a thread's name.
void nameCurrentThread(QString name) {
    while (name.toUtf8().size() > 15)
        name.chop(1);
    ::pthread_setname_np(::pthread_self(), name.toUtf8().constData());
}

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.logDetail();
    } catch (...) {
        // Other exceptions may carry user content in what(); the type of
        // failure is all a log line gets.
        return u"unexpected exception"_s;
    }
}

// How long a worker waits for a job before it ends. Starting a thread costs
// tens of microseconds, so a queue fed every few seconds loses nothing.
constexpr std::chrono::seconds kIdleWorkerLifetime{2};

} // namespace

struct SerialExecutor::Impl {
    QString name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::unique_ptr<Job>> queue;
    bool stopping = false;
    // Started by the first job, so that an actor the run never asks for
    // costs no thread, and again by the first job after an idle worker has
    // ended; guarded by the mutex.
    std::thread worker;
    // The worker has left its loop for want of work and only needs joining;
    // guarded by the mutex.
    bool workerEnded = false;
    // Read by isCurrent() from any thread, without the mutex.
    std::atomic<std::thread::id> workerID;

    void startWorkerLocked() {
        if (stopping)
            return;
        if (worker.joinable()) {
            if (!workerEnded)
                return;
            // It set the flag under this lock on its way out and takes the
            // lock no more, so the join cannot wait on us.
            worker.join();
            workerEnded = false;
        }
        worker = std::thread([this] { loop(); });
    }

    void loop() {
        workerID.store(std::this_thread::get_id());
        nameCurrentThread(name);
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait_for(lock, kIdleWorkerLifetime, [this] { return stopping || !queue.empty(); })) {
                    workerEnded = true;
                    workerID.store(std::thread::id());
                    return;
                }
                if (stopping)
                    return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            job->run();
        }
    }
};

SerialExecutor::SerialExecutor(QString name) : m_impl(std::make_unique<Impl>()) {
    m_impl->name = std::move(name);
}

SerialExecutor::~SerialExecutor() {
    qsizetype queued = 0;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        queued = static_cast<qsizetype>(m_impl->queue.size());
    }
    m_impl->wake.notify_all();
    if (queued > 0)
        logLine(u"SerialExecutor", u"stopping queue=%1 dropped=%2"_s.arg(m_impl->name).arg(queued));
    // No job, no thread: stopping is set, so none can start from here on.
    if (m_impl->worker.joinable())
        m_impl->worker.join();
    // Taken only now, so that jobs queued by the last running job are dropped too.
    std::deque<std::unique_ptr<Job>> dropped;
    dropped.swap(m_impl->queue);
    for (const auto& job : dropped)
        job->drop(m_impl->name);
}

const QString& SerialExecutor::name() const {
    return m_impl->name;
}

void SerialExecutor::enqueue(std::unique_ptr<Job> job) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->queue.push_back(std::move(job));
        m_impl->startWorkerLocked();
    }
    m_impl->wake.notify_one();
}

std::exception_ptr SerialExecutor::stoppedError(const QString& queueName) {
    return std::make_exception_ptr(SerialExecutorError::stopped(queueName));
}

void SerialExecutor::post(std::function<void()> job) {
    class PostedJob final : public Job {
    public:
        PostedJob(std::function<void()> job, QString queueName)
            : m_job(std::move(job)), m_queueName(std::move(queueName)) {}
        void run() override {
            try {
                m_job();
            } catch (...) {
                logLine(u"SerialExecutor",
                        u"posted job failed queue=%1 error=%2"_s.arg(m_queueName, describe(std::current_exception())));
            }
        }
        void drop(const QString&) override {}

    private:
        std::function<void()> m_job;
        QString m_queueName;
    };
    enqueue(std::make_unique<PostedJob>(std::move(job), m_impl->name));
}

bool SerialExecutor::runBlocking(std::function<void()> job, std::chrono::milliseconds timeout) {
    return waitForJob(std::move(job), timeout);
}

void SerialExecutor::runAndWait(std::function<void()> job) {
    waitForJob(std::move(job), std::nullopt);
}

bool SerialExecutor::isCurrent() const {
    return std::this_thread::get_id() == m_impl->workerID.load();
}

bool SerialExecutor::waitForJob(std::function<void()> job, std::optional<std::chrono::milliseconds> timeout) {
    if (isCurrent()) {
        job();
        return true;
    }
    struct Rendezvous {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool dropped = false;
        std::exception_ptr error;
    };
    class BlockingJob final : public Job {
    public:
        BlockingJob(std::function<void()> job, std::shared_ptr<Rendezvous> rendezvous)
            : m_job(std::move(job)), m_rendezvous(std::move(rendezvous)) {}
        void run() override {
            std::exception_ptr error;
            try {
                m_job();
            } catch (...) {
                error = std::current_exception();
            }
            finish(error, false);
        }
        void drop(const QString& queueName) override { finish(stoppedError(queueName), true); }

    private:
        void finish(std::exception_ptr error, bool dropped) {
            std::lock_guard lock(m_rendezvous->mutex);
            m_rendezvous->done = true;
            m_rendezvous->dropped = dropped;
            m_rendezvous->error = error;
            m_rendezvous->finished.notify_all();
        }
        std::function<void()> m_job;
        std::shared_ptr<Rendezvous> m_rendezvous;
    };
    auto rendezvous = std::make_shared<Rendezvous>();
    enqueue(std::make_unique<BlockingJob>(std::move(job), rendezvous));
    std::unique_lock lock(rendezvous->mutex);
    const auto isDone = [&] { return rendezvous->done; };
    if (timeout) {
        if (!rendezvous->finished.wait_for(lock, *timeout, isDone))
            return false;
    } else {
        rendezvous->finished.wait(lock, isDone);
    }
    // A bounded wait reports a job that never ran as not finished; an
    // unbounded one has no such answer and gets the executor's stop error.
    if (rendezvous->dropped && timeout)
        return false;
    if (rendezvous->error)
        std::rethrow_exception(rendezvous->error);
    return true;
}
