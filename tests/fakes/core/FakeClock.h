#pragma once

#include "core/Clock.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Time that moves only when the test says so. advance() moves the wall and
// the monotonic clock together and fires the timers that fall due, in time
// order (creation order for equal due times), each at its due time; a timer
// whose handle was destroyed or whose context died is skipped.
class FakeClock final : public Clock, public TimerSource {
public:
    explicit FakeClock(double wallSeconds = 1'700'000'000.0, double monotonicSeconds = 1000.0)
        : m_wall(wallSeconds), m_monotonic(monotonicSeconds) {}

    double nowSeconds() const override { return m_wall.at(m_elapsed); }
    double monotonicSeconds() const override { return m_monotonic.at(m_elapsed); }
    void setNowSeconds(double seconds) { m_wall = {seconds, m_elapsed}; }
    void setMonotonicSeconds(double seconds) { m_monotonic = {seconds, m_elapsed}; }

    void advance(double seconds) {
        advance(std::chrono::milliseconds(std::llround(seconds * 1000.0)));
    }

    void advance(std::chrono::milliseconds step) {
        const std::chrono::milliseconds target = m_elapsed + std::max(step, std::chrono::milliseconds(0));
        while (const std::shared_ptr<Entry> next = nextDue(target)) {
            moveTo(next->due);
            if (next->repeating)
                next->due += next->interval;
            else
                next->finished = true;
            // A copy keeps the action alive should it destroy its own handle.
            const std::function<void()> action = next->action;
            action();
            prune();
        }
        moveTo(target);
    }

    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, QObject* context,
                                      std::function<void()> action) override {
        return add(delay, false, context, std::move(action));
    }

    std::unique_ptr<Timer> repeating(std::chrono::milliseconds interval, QObject* context,
                                     std::function<void()> action) override {
        return add(interval, true, context, std::move(action));
    }

    // Timers that could still fire.
    int pendingTimerCount() const {
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [](const std::shared_ptr<Entry>& entry) { return entry->isLive(); }));
    }

private:
    struct Entry {
        std::chrono::milliseconds due {};
        std::chrono::milliseconds interval {};
        unsigned long long sequence = 0;
        bool repeating = false;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> action;
        bool cancelled = false;
        bool finished = false;

        bool isLive() const { return !cancelled && !finished && (!hasContext || context); }
    };

    class Handle final : public Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~Handle() override { m_entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    std::unique_ptr<Timer> add(std::chrono::milliseconds delay, bool repeating, QObject* context,
                               std::function<void()> action) {
        auto entry = std::make_shared<Entry>();
        delay = std::max(delay, std::chrono::milliseconds(0));
        entry->due = m_elapsed + delay;
        // A zero-interval repeating timer would fire forever within one advance.
        entry->interval = std::max(delay, std::chrono::milliseconds(1));
        entry->sequence = m_nextSequence++;
        entry->repeating = repeating;
        entry->hasContext = context != nullptr;
        entry->context = context;
        entry->action = std::move(action);
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    std::shared_ptr<Entry> nextDue(std::chrono::milliseconds target) const {
        std::shared_ptr<Entry> best;
        for (const auto& entry : m_entries) {
            if (!entry->isLive() || entry->due > target)
                continue;
            if (!best || entry->due < best->due || (entry->due == best->due && entry->sequence < best->sequence))
                best = entry;
        }
        return best;
    }

    void prune() {
        std::erase_if(m_entries, [](const std::shared_ptr<Entry>& entry) { return !entry->isLive(); });
    }

    void moveTo(std::chrono::milliseconds elapsed) {
        if (elapsed <= m_elapsed)
            return;
        m_elapsed = elapsed;
    }

    // A reading is its origin plus the time moved since, worked out at each
    // reading: adding every step to a wall time near 1.7e9 s would round
    // each one to a quarter microsecond, and a test's thousand steps would
    // drift by as many quarters.
    struct Reading {
        double origin;
        std::chrono::milliseconds since {0};
        double at(std::chrono::milliseconds elapsed) const {
            return origin + std::chrono::duration<double>(elapsed - since).count();
        }
    };
    Reading m_wall;
    Reading m_monotonic;
    std::chrono::milliseconds m_elapsed {0};
    unsigned long long m_nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
