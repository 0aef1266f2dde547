#pragma once

#include "audio/IdleSystemSleepHold.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/OneShotResult.h"
#include "recognition/dispatch/TranscriptionGateOperation.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

namespace gate_detail {

template <typename Task>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

// What the body of a scoped hold gave: its value or its error.
template <typename T>
struct BodyOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;

    T deliver() {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }
};

} // namespace gate_detail

// One-at-a-time admission of engine work. A caller asks for the gate for one
// operation and gets a lease when it is its turn; callers that find it held
// wait first come first served, whatever their operation, each with its own
// wait time-out counted in awake time; a release hands the lease straight to
// the first waiter, so the gate is never free while someone waits. A gate
// given an idle-sleep hold keeps the machine from idle sleep from the first
// grant until it falls free. GUI thread only: the cancellation of a waiting
// caller may come from any thread and only posts to the gate's thread.
class TranscriptionOperationGate {
public:
    // The grant of the gate; its id is the id of the request it came from.
    struct Lease {
        QUuid id;
        TranscriptionGateOperation operation = TranscriptionGateOperation::fileTranscription;
        // Wall-clock seconds since 1970.
        double queuedAt = 0;
        double acquiredAt = 0;
        bool operator==(const Lease&) const = default;
    };

    // One queued request. The continuation resumes the requester exactly
    // once, with its lease or with the error that ended its wait.
    struct Waiter {
        QUuid id;
        TranscriptionGateOperation operation = TranscriptionGateOperation::fileTranscription;
        double queuedAt = 0;
        std::shared_ptr<OneShotResult<Lease>> continuation;
    };

    // Held by the long-held check, which logs once after this many seconds.
    static constexpr double kLongHeldSeconds = 90;

    // Without a hold (the model-switch gate) idle sleep is never touched.
    TranscriptionOperationGate(const Clock& clock, TimerSource& timers, IdleSystemSleepHold* idleSleepHold);
    // Waiters still queued end as cancelled.
    virtual ~TranscriptionOperationGate();
    TranscriptionOperationGate(const TranscriptionOperationGate&) = delete;
    TranscriptionOperationGate& operator=(const TranscriptionOperationGate&) = delete;

    // The lease held now; none while the gate is free.
    std::optional<Lease> activeLease() const { return m_activeLease; }
    int queuedCount() const { return static_cast<int>(m_waiters.size()); }

    // The lease for `operation`, at once on a free gate, else when every
    // earlier waiter had its turn. Fails with CancelledError when `stop` is
    // triggered before or while it waits, and with
    // TranscriptionOperationGateError::waitTimedOut when `waitTimeoutSeconds`
    // of awake time (greater than 0) pass first.
    QCoro::Task<Lease> acquire(TranscriptionGateOperation operation, double waitTimeoutSeconds,
                               std::stop_token stop = {});
    // Gives the lease back, to the first waiter if there is one; any lease
    // but the active one changes nothing and is logged.
    void release(const Lease& lease);

    // The form every caller uses: runs `body` (a callable returning a
    // QCoro::Task) while holding a lease and answers what it answers. Fails
    // as acquire does, with CancelledError when `stop` came between the grant
    // and the start of the body, or with the body's error. Once granted, the
    // lease is given back on every path; a hold longer than 90 s is logged once.
    template <typename Body>
    std::invoke_result_t<Body&> acquireTranscriptionGate(TranscriptionGateOperation operation,
                                                         double waitTimeoutSeconds, Body body,
                                                         std::stop_token stop = {});

private:
    void admit(const Waiter& waiter, double waitTimeoutSeconds, const std::stop_token& stop);
    void removeWaiter(const QUuid& id, std::exception_ptr error, QStringView reason);
    void setActiveLease(std::optional<Lease> lease);
    QCoro::Task<> watchWaitTimeout(QUuid id, TranscriptionGateOperation operation, double seconds,
                                   std::stop_token stop);
    QCoro::Task<> watchLongHold(Lease lease, std::stop_token stop);
    // The acquired line and the long-held check; answers the check's stop.
    std::shared_ptr<std::stop_source> beginScopedHold(const Lease& lease);
    // Ends the check, gives the lease back and writes the released line.
    void endScopedHold(const Lease& lease, const std::shared_ptr<std::stop_source>& longHeldCheck);
    qint64 millisecondsSince(double wallSeconds) const;

    const Clock& m_clock;
    TimerSource& m_timers;
    IdleSystemSleepHold* m_idleSleepHold;
    // The gate's tasks and posted calls hold it weakly through this object.
    QObject m_context;
    std::optional<Lease> m_activeLease;
    std::deque<Waiter> m_waiters;
    QHash<QUuid, std::stop_source> m_timeoutTasks;
};

template <typename Body>
std::invoke_result_t<Body&> TranscriptionOperationGate::acquireTranscriptionGate(TranscriptionGateOperation operation,
                                                                                 double waitTimeoutSeconds, Body body,
                                                                                 std::stop_token stop) {
    using T = typename gate_detail::TaskValue<std::invoke_result_t<Body&>>::type;
    QCoro::Task<Lease> acquiring = acquire(operation, waitTimeoutSeconds, stop);
    const Lease lease = co_await std::move(acquiring);
    const std::shared_ptr<std::stop_source> longHeldCheck = beginScopedHold(lease);
    gate_detail::BodyOutcome<T> outcome;
    if (stop.stop_requested()) {
        outcome.error = std::make_exception_ptr(CancelledError());
    } else {
        try {
            QCoro::Task<T> running = body();
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                outcome.value.emplace();
            } else {
                outcome.value.emplace(co_await std::move(running));
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
    }
    endScopedHold(lease, longHeldCheck);
    co_return outcome.deliver();
}
