/*
 * Admits one operation at a time and queues the rest in arrival order. A request becomes a waiter
 * that is either granted at once or queued with its own time-out task; grant, time-out and
 * cancellation then compete for it, and whichever takes it out of the queue first settles its
 * continuation. A release passes the lease to the front waiter directly. The scoped functions wrap
 * a granted lease with log lines and a check for long holds.
 */
#include "recognition/dispatch/TranscriptionOperationGate.h"

#include "audio/power/AwakeTime.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "recognition/dispatch/TranscriptionOperationGateError.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTranscriptionOperationGateTag = u"TranscriptionGate";

QString rawText(TranscriptionGateOperation operation) {
    return transcriptionGateOperationRawText(operation);
}

// Whole milliseconds between two wall-clock dates, never negative.
qint64 wholeMilliseconds(double from, double to) {
    const double seconds = to - from;
    // Covers a wall clock that was set back while waiting or holding; written as a negation so
    // that NaN gives 0 too. From 100.0 to 102.5 gives 2500.
    if (!(seconds > 0))
        return 0;
    return static_cast<qint64>(std::trunc(seconds * 1000.0));
}

} // namespace

TranscriptionOperationGate::TranscriptionOperationGate(const Clock& clock, TimerSource& timers,
                                                       IdleSystemSleepHold* idleSleepHold)
    : m_clock(clock), m_timers(timers), m_idleSleepHold(idleSleepHold) {}

// The time-out tasks are stopped first, and the queue is moved out before the first waiter fails,
// so the member queue is already empty while the continuations are being settled.
TranscriptionOperationGate::~TranscriptionOperationGate() {
    for (std::stop_source& timeout : m_timeoutTasks)
        timeout.request_stop();
    m_timeoutTasks.clear();
    // Nobody will hand these a lease any more; each still hears exactly once.
    for (const Waiter& waiter : std::exchange(m_waiters, {}))
        waiter.continuation->fail(std::make_exception_ptr(CancelledError()));
}

QCoro::Task<TranscriptionOperationGate::Lease> TranscriptionOperationGate::acquire(TranscriptionGateOperation operation,
                                                                                   double waitTimeoutSeconds,
                                                                                   std::stop_token stop) {
    if (stop.stop_requested())
        throw CancelledError();
    // The queueing time is taken before admission, so the wait logged later covers the whole time
    // from the request to the grant.
    const Waiter waiter{QUuid::createUuid(), operation, m_clock.nowSeconds(),
                        std::make_shared<OneShotResult<Lease>>()};
    // The handler may run on any thread, so it only posts the removal to the
    // gate's thread; a gate that is gone by then drops the posted call.
    const QPointer<QObject> context(&m_context);
    const QUuid id = waiter.id;
    // Registered before admission so that no cancellation falls in between. If the stop comes
    // during registration, the removal is merely posted, admit sees the stop itself and fails the
    // waiter, and the posted call later finds no entry. The same holds for a waiter that was
    // granted before the posted call ran.
    const std::stop_callback onCancel(stop, [this, context, id] {
        if (QObject* target = context.data()) {
            QMetaObject::invokeMethod(
                target, [this, id] { removeWaiter(id, std::make_exception_ptr(CancelledError()), u"cancelled"); },
                Qt::QueuedConnection);
        }
    });
    admit(waiter, waitTimeoutSeconds, stop);
    QObject anchor;
    const std::shared_ptr<OneShotResult<Lease>> continuation = waiter.continuation;
    Lease lease = co_await continuation->wait(anchor);
    co_return lease;
}

// Settles the request on the spot when it is cancelled or the gate is free; otherwise it joins the
// end of the queue. In all three cases acquire goes on to await the same continuation.
void TranscriptionOperationGate::admit(const Waiter& waiter, double waitTimeoutSeconds, const std::stop_token& stop) {
    if (stop.stop_requested()) {
        waiter.continuation->fail(std::make_exception_ptr(CancelledError()));
        return;
    }
    if (!m_activeLease) {
        const Lease lease{waiter.id, waiter.operation, waiter.queuedAt, m_clock.nowSeconds()};
        // The lease becomes active before the requester hears of it, so a release that follows
        // immediately is recognised as coming from the holder.
        setActiveLease(lease);
        waiter.continuation->resolve(lease);
        return;
    }
    m_waiters.push_back(waiter);
    logLine(kTranscriptionOperationGateTag, u"queued operation=%1 position=%2"_s.arg(rawText(waiter.operation)).arg(m_waiters.size()));
    std::stop_source timeout;
    // Stored under the waiter's id before the task starts, so that removeWaiter and release can
    // stop the countdown.
    m_timeoutTasks.insert(waiter.id, timeout);
    // Detached: the task ends by itself once its sleep ends or is stopped.
    watchWaitTimeout(waiter.id, waiter.operation, waitTimeoutSeconds, timeout.get_token());
}

QCoro::Task<> TranscriptionOperationGate::watchWaitTimeout(QUuid id, TranscriptionGateOperation operation,
                                                           double seconds, std::stop_token stop) {
    const QPointer<QObject> context(&m_context);
    QCoro::Task<bool> sleeping = sleepForAwakeTime(AwakeClock{m_clock, m_timers}, seconds, stop);
    const bool passed = co_await std::move(sleeping);
    // The weak pointer is tested before removeWaiter is called, because the gate may have been
    // destroyed during the sleep.
    if (!passed || stop.stop_requested() || !context)
        co_return;
    // A waiter that was granted meanwhile is not found, and nothing happens.
    removeWaiter(id, std::make_exception_ptr(TranscriptionOperationGateError::waitTimedOut(operation, seconds)),
                 u"timeout");
}

void TranscriptionOperationGate::removeWaiter(const QUuid& id, std::exception_ptr error, QStringView reason) {
    const auto found = std::find_if(m_waiters.begin(), m_waiters.end(), [&id](const Waiter& w) { return w.id == id; });
    // This is what keeps a continuation from being settled twice: a waiter already granted, timed
    // out or cancelled is no longer in the queue.
    if (found == m_waiters.end())
        return;
    // Copied because erasing invalidates the iterator, while the operation, the queueing time and
    // the continuation are still needed below.
    const Waiter waiter = *found;
    m_waiters.erase(found);
    if (auto timeout = m_timeoutTasks.find(id); timeout != m_timeoutTasks.end()) {
        // When the time-out itself brought us here its sleep is already over, and the stop has no
        // further effect; after a cancellation it ends the sleep early.
        timeout->request_stop();
        m_timeoutTasks.erase(timeout);
    }
    logLine(kTranscriptionOperationGateTag, u"removed operation=%1 reason=%2 wait_ms=%3 queued=%4"_s.arg(rawText(waiter.operation))
                      .arg(reason)
                      .arg(millisecondsSince(waiter.queuedAt))
                      .arg(m_waiters.size()));
    // Left until last, when the queue and the time-outs are consistent again, in case the
    // requester resumes within this call.
    waiter.continuation->fail(std::move(error));
}

void TranscriptionOperationGate::release(const Lease& lease) {
    // Ids are compared, so releasing the same lease twice cannot take the gate from the waiter
    // that received it after the first release.
    if (!m_activeLease || m_activeLease->id != lease.id) {
        logLine(kTranscriptionOperationGateTag, u"ignored stale release operation="_s + rawText(lease.operation));
        return;
    }
    if (m_waiters.empty()) {
        setActiveLease(std::nullopt);
        return;
    }
    // With A holding and B and C queued, releasing A makes B active and leaves C queued. The
    // active lease is never empty in between, so a newcomer D finds the gate held and lines up
    // behind C.
    const Waiter next = m_waiters.front();
    m_waiters.pop_front();
    if (auto timeout = m_timeoutTasks.find(next.id); timeout != m_timeoutTasks.end()) {
        // Without this the countdown would sleep on after the grant, though its removal would then
        // find nothing.
        timeout->request_stop();
        m_timeoutTasks.erase(timeout);
    }
    const Lease handedOver{next.id, next.operation, next.queuedAt, m_clock.nowSeconds()};
    setActiveLease(handedOver);
    next.continuation->resolve(handedOver);
}

void TranscriptionOperationGate::setActiveLease(std::optional<Lease> lease) {
    m_activeLease = std::move(lease);
    // On a handover this reports active again without an inactive step in between, so the hold is
    // not let go between two operations.
    if (m_idleSleepHold)
        m_idleSleepHold->setActive(m_activeLease.has_value(), IdleSystemSleepHold::Source::transcriptionGate, this);
}

// Called once the lease is granted, before the body starts. The returned stop source must reach
// endScopedHold, which ends the check with it.
std::shared_ptr<std::stop_source> TranscriptionOperationGate::beginScopedHold(const Lease& lease) {
    logLine(kTranscriptionOperationGateTag, u"acquired operation=%1 wait_ms=%2 queued=%3"_s.arg(rawText(lease.operation))
                      .arg(wholeMilliseconds(lease.queuedAt, lease.acquiredAt))
                      .arg(m_waiters.size()));
    auto check = std::make_shared<std::stop_source>();
    // Detached: it ends after its sleep, or at once when the hold ends first.
    watchLongHold(lease, check->get_token());
    return check;
}

QCoro::Task<> TranscriptionOperationGate::watchLongHold(Lease lease, std::stop_token stop) {
    const QPointer<QObject> context(&m_context);
    // A plain sleep: the hold is reported by how long it looked held.
    QCoro::Task<> sleeping =
        sleepOnTimer(m_timers, std::chrono::milliseconds(static_cast<qint64>(kLongHeldSeconds * 1000)), stop);
    co_await std::move(sleeping);
    // By now the lease may have been given back and another one granted, so the id is compared and
    // not just the presence of a lease. The gate's own members are read only after the weak
    // pointer has been tested.
    if (stop.stop_requested() || !context || !m_activeLease || m_activeLease->id != lease.id)
        co_return;
    logLine(kTranscriptionOperationGateTag, u"long-held operation=%1 held_ms=%2 queued=%3"_s.arg(rawText(lease.operation))
                      .arg(millisecondsSince(lease.acquiredAt))
                      .arg(m_waiters.size()));
}

void TranscriptionOperationGate::endScopedHold(const Lease& lease,
                                               const std::shared_ptr<std::stop_source>& longHeldCheck) {
    longHeldCheck->request_stop();
    // Measured before the release, so that work set off by handing the lease on is not counted as
    // holding time.
    const qint64 held = millisecondsSince(lease.acquiredAt);
    release(lease);
    // The queue length is read after the release, so a waiter that has just been given the lease
    // is no longer included.
    logLine(kTranscriptionOperationGateTag, u"released operation=%1 held_ms=%2 queued=%3"_s.arg(rawText(lease.operation))
                      .arg(held)
                      .arg(m_waiters.size()));
}

// Uses the wall clock, unlike the wait time-out, so time spent suspended counts in the logged
// durations.
qint64 TranscriptionOperationGate::millisecondsSince(double wallSeconds) const {
    return wholeMilliseconds(wallSeconds, m_clock.nowSeconds());
}
