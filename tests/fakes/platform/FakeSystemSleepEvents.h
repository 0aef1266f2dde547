/*
 * Listeners sit in a map under rising tokens, and announce() runs them synchronously in the order
 * they were added; delay holds are tallied through a counter they share with the fake.
 */
#pragma once

#include "platform/power/SystemSleepEvents.h"

#include <QStringList>

#include <map>
#include <memory>

// Sleep and wake when the test says so; counts the delay holds that exist.
class FakeSystemSleepEvents final : public SystemSleepEvents {
public:
    int addListener(Listener listener) override {
        m_listeners.emplace(m_nextToken, std::move(listener));
        // Tokens start at 1 and are not reused, so a stale one cannot remove a later listener.
        return m_nextToken++;
    }
    void removeListener(int token) override {
        // Counts calls, so an unknown or repeated token still adds one.
        ++removals;
        m_listeners.erase(token);
    }

    std::unique_ptr<DelayHold> holdSleepDelay(const QString& reason) override {
        reasons.append(reason);
        struct CountedHold final : DelayHold {
            explicit CountedHold(std::shared_ptr<int> n) : count(std::move(n)) { ++*count; }
            ~CountedHold() override { --*count; }
            std::shared_ptr<int> count;
        };
        return std::make_unique<CountedHold>(m_active);
    }

    void announce(Event event) {
        // A copy: a listener may remove itself.
        const auto listeners = m_listeners;
        // A listener removed by an earlier one during this round is still called.
        for (const auto& [token, listener] : listeners)
            listener(event);
    }

    int activeHolds() const { return *m_active; }
    int listeners() const { return int(m_listeners.size()); }
    QStringList reasons;
    int removals = 0;

private:
    std::map<int, Listener> m_listeners;
    int m_nextToken = 1;
    std::shared_ptr<int> m_active = std::make_shared<int>(0);
};
