#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// An outcome that is settled once, from any thread, and awaited by one
// coroutine. The first resolve() or fail() wins; later ones are dropped. The
// awaiting coroutine is resumed through its own thread's event loop (the
// anchor's thread), never on the thread that settled, and never inside the
// settling call, so a settler may safely be torn down by what the awaiter
// does next. Held by std::shared_ptr by everyone who may settle it.
template <typename T>
class OneShotResult {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // Returns whether this call settled the outcome.
    bool resolve(Value value = {}) { return settle(Outcome(std::in_place_index<0>, std::move(value))); }
    bool fail(std::exception_ptr error) { return settle(Outcome(std::in_place_index<1>, std::move(error))); }

    bool isSettled() const {
        std::lock_guard lock(m_mutex);
        return m_outcome.has_value();
    }

    class Awaiter {
    public:
        Awaiter(OneShotResult& result, QObject& anchor) : m_result(result), m_anchor(anchor) {}

        bool await_ready() const { return m_result.isSettled(); }

        bool await_suspend(std::coroutine_handle<> waiter) {
            std::lock_guard lock(m_result.m_mutex);
            if (m_result.m_outcome)
                return false;
            m_result.m_waiter = waiter;
            m_result.m_anchor = &m_anchor;
            return true;
        }

        T await_resume() { return m_result.take(); }

    private:
        OneShotResult& m_result;
        QObject& m_anchor;
    };

    // The anchor is a QObject of the awaiting thread that outlives the wait
    // (a local of the awaiting coroutine).
    Awaiter wait(QObject& anchor) { return Awaiter(*this, anchor); }

private:
    using Outcome = std::variant<Value, std::exception_ptr>;

    bool settle(Outcome outcome) {
        std::coroutine_handle<> waiter;
        QObject* anchor = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_outcome)
                return false;
            m_outcome.emplace(std::move(outcome));
            waiter = std::exchange(m_waiter, {});
            anchor = std::exchange(m_anchor, nullptr);
        }
        // A suspended waiter is resumed by nobody else, so its anchor is alive
        // until this posted call has run.
        if (waiter)
            QMetaObject::invokeMethod(anchor, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        return true;
    }

    T take() {
        Outcome outcome = [this] {
            std::lock_guard lock(m_mutex);
            return std::move(*m_outcome);
        }();
        if (outcome.index() == 1)
            std::rethrow_exception(std::get<1>(outcome));
        if constexpr (!std::is_void_v<T>)
            return std::move(std::get<0>(outcome));
    }

    mutable std::mutex m_mutex;
    std::optional<Outcome> m_outcome;
    std::coroutine_handle<> m_waiter;
    QObject* m_anchor = nullptr;
};
