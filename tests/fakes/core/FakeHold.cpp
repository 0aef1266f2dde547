/*
 * Suspends callers on a shared result that outlives release() clearing m_result.
 */
#include "fakes/core/FakeHold.h"

QCoro::Task<> FakeHold::wait() {
    if (const std::shared_ptr<OneShotResult<void>> result = m_result) {
        ++m_waiting;
        QObject anchor;
        co_await result->wait(anchor);
        --m_waiting;
    }
}
