/*
 * Runs a stop body once and lets callers wait for its end. The first call to run() records the
 * start times, switches the sleep hold on and launches the body, then waits in the same way as
 * later calls. When the body ends, with or without an exception, finish() marks completion,
 * releases the hold and resumes the waiters.
 */
#include "meeting/coordinator/MeetingStopTransaction.h"

#include "audio/IdleSystemSleepHold.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/OneShotResult.h"

#include <QObject>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

MeetingStopTransaction::MeetingStopTransaction(const QUuid& sessionID) : m_sessionID(sessionID) {}

MeetingStopTransaction::~MeetingStopTransaction() = default;

QCoro::Task<> MeetingStopTransaction::run(std::shared_ptr<MeetingStopTransaction> self, Operation operation,
                                          const Clock& clock, IdleSystemSleepHold& sleepHold) {
    if (self->m_didComplete)
        co_return;
    if (!self->m_hasTask) {
        // Up to the start of the body nothing suspends, so every later
        // request finds the task and joins it instead of starting another.
        self->m_startedAt = clock.nowSeconds();
        self->m_startedUptime = clock.monotonicSeconds();
        self->m_hasTask = true;
        sleepHold.setActive(true, IdleSystemSleepHold::Source::meetingStop, self.get());
        // Not awaited here: the body runs on by itself even when this
        // request's own awaiter goes away.
        [[maybe_unused]] QCoro::Task<> body = runBody(self, std::move(operation), &sleepHold);
    }
    // A body that ended without suspending has already set m_didComplete, so this returns without
    // queuing a waiter that nobody would resolve.
    co_await self->waitForEnd();
}

// Taking `self` by value keeps the transaction alive in the coroutine frame until finish(), even
// when its callers are gone. sleepHold is a plain pointer and must outlive the body.
QCoro::Task<> MeetingStopTransaction::runBody(std::shared_ptr<MeetingStopTransaction> self, Operation operation,
                                              IdleSystemSleepHold* sleepHold) {
    try {
        if (operation)
            co_await operation();
    } catch (const std::exception& error) {
        logLine(u"MeetingCoordinator", u"Stop transaction ended with an error: %1"_s.arg(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(u"MeetingCoordinator", u"Stop transaction ended with an unknown error"_s);
    }
    self->finish(*sleepHold);
}

QCoro::Task<> MeetingStopTransaction::waitForEnd() {
    if (m_didComplete)
        co_return;
    auto waiter = std::make_shared<OneShotResult<void>>();
    m_waiters.push_back(waiter);
    QObject anchor;
    co_await waiter->wait(anchor);
}

void MeetingStopTransaction::finish(IdleSystemSleepHold& sleepHold) {
    // Set before the waiters resume, so a resumed caller that enters run() again returns at once.
    m_didComplete = true;
    m_startedAt.reset();
    m_startedUptime.reset();
    sleepHold.setActive(false, IdleSystemSleepHold::Source::meetingStop, this);
    // Detaching the list first keeps the loop valid if a resumed waiter leads back to m_waiters.
    for (const std::shared_ptr<OneShotResult<void>>& waiter : std::exchange(m_waiters, {}))
        waiter->resolve();
}
