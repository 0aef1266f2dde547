#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ParakeetContext;

// How a load of the Parakeet model, started as a fallback, ended for the
// caller that waited for it.
class ParakeetFallbackLoadOutcome {
public:
    enum class Kind { loaded, failed, timedOut, cancelled };

    static ParakeetFallbackLoadOutcome loaded(std::shared_ptr<ParakeetContext> context);
    // For example "parakeet_load_not_started".
    static ParakeetFallbackLoadOutcome failed(QString reason);
    static ParakeetFallbackLoadOutcome timedOut();
    static ParakeetFallbackLoadOutcome cancelled();

    Kind kind() const noexcept { return m_kind; }
    // Only for loaded.
    const std::shared_ptr<ParakeetContext>& context() const noexcept { return m_context; }
    // Only for failed.
    const QString& reason() const noexcept { return m_reason; }

private:
    ParakeetFallbackLoadOutcome(Kind kind, std::shared_ptr<ParakeetContext> context, QString reason);

    Kind m_kind;
    std::shared_ptr<ParakeetContext> m_context;
    QString m_reason;
};

// The one-shot meeting point of a fallback load, its cancellation, its
// time-out and the caller waiting for it: the first outcome recorded wins.
// Shared by reference between those parties, any thread. The continuation is
// resumed at most once and never under the lock, so it may touch the race
// again.
class ParakeetFallbackLoadRace {
public:
    using Continuation = std::function<void(const ParakeetFallbackLoadOutcome&)>;

    // Resumes at once when an outcome is recorded; otherwise keeps the
    // continuation until one is. One waiter per race.
    void wait(Continuation continuation);
    // Ignored once an outcome is recorded.
    void resolve(const ParakeetFallbackLoadOutcome& outcome);

private:
    std::mutex m_lock;
    Continuation m_continuation;
    std::optional<ParakeetFallbackLoadOutcome> m_outcome;
};
