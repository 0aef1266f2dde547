/*
 * Settles one outcome between code that resolves and code that waits, in either order. If resolve
 * comes first, the outcome is stored and a later wait runs its continuation at once on the waiting
 * thread; if wait comes first, the continuation is parked and resolve runs it on the resolving
 * thread.
 */
#include "state/ParakeetFallbackLoadRace.h"

#include <utility>

ParakeetFallbackLoadOutcome::ParakeetFallbackLoadOutcome(Kind kind, std::shared_ptr<ParakeetContext> context,
                                                         QString reason)
    : m_kind(kind), m_context(std::move(context)), m_reason(std::move(reason)) {}

ParakeetFallbackLoadOutcome ParakeetFallbackLoadOutcome::loaded(std::shared_ptr<ParakeetContext> context) {
    return ParakeetFallbackLoadOutcome(Kind::loaded, std::move(context), QString());
}

ParakeetFallbackLoadOutcome ParakeetFallbackLoadOutcome::failed(QString reason) {
    return ParakeetFallbackLoadOutcome(Kind::failed, nullptr, std::move(reason));
}

ParakeetFallbackLoadOutcome ParakeetFallbackLoadOutcome::timedOut() {
    return ParakeetFallbackLoadOutcome(Kind::timedOut, nullptr, QString());
}

ParakeetFallbackLoadOutcome ParakeetFallbackLoadOutcome::cancelled() {
    return ParakeetFallbackLoadOutcome(Kind::cancelled, nullptr, QString());
}

void ParakeetFallbackLoadRace::wait(Continuation continuation) {
    std::unique_lock lock(m_lock);
    if (!m_outcome) {
        m_continuation = std::move(continuation);
        return;
    }
    // Copied while the lock is held, so the continuation reads its own outcome after unlocking.
    const ParakeetFallbackLoadOutcome outcome = *m_outcome;
    lock.unlock();
    continuation(outcome);
}

void ParakeetFallbackLoadRace::resolve(const ParakeetFallbackLoadOutcome& outcome) {
    Continuation continuation;
    {
        std::lock_guard lock(m_lock);
        if (m_outcome)
            return;
        m_outcome = outcome;
        // Exchanging with an empty function leaves nothing parked, whereas a moved-from
        // std::function has an unspecified state.
        continuation = std::exchange(m_continuation, {});
    }
    if (continuation)
        continuation(outcome);
}
