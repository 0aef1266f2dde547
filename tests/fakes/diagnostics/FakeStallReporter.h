/*
 * Stores what a watchdog passes in, for a test to compare afterwards. Ticks go into a
 * mutex-guarded list; the other calls update plain public members without the lock.
 */
#pragma once

#include "diagnostics/DiagnosticsHooks.h"

#include <QList>
#include <QStringList>

#include <mutex>

// Records what the watchdog hands the stall reporter; ticks may come from the
// watchdog thread.
class FakeStallReporter final : public StallReporter {
public:
    struct Tick {
        bool quitRequested = false;
        bool enforcementSuspended = false;
        double monotonicSeconds = 0.0;
        bool operator==(const Tick&) const = default;
    };

    void setActivityProvider(ActivityProvider provider) override {
        activityProvider = std::move(provider);
        ++activityProviderSets;
    }
    void attachMainThread() override { ++attachCalls; }
    void setMonitorState(const QString& state) override { monitorStates.append(state); }
    void tick(bool quitRequested, bool enforcementSuspended, double monotonicSeconds) override {
        std::lock_guard lock(m_mutex);
        m_ticks.append({quitRequested, enforcementSuspended, monotonicSeconds});
    }

    // Returns a copy made under the lock, so a test can walk through it while further ticks
    // arrive.
    QList<Tick> ticks() const {
        std::lock_guard lock(m_mutex);
        return m_ticks;
    }

    // Holds the latest provider; the counter beside it also rises when an empty or repeated one is
    // set.
    ActivityProvider activityProvider;
    int activityProviderSets = 0;
    int attachCalls = 0;
    QStringList monitorStates;

private:
    mutable std::mutex m_mutex;
    QList<Tick> m_ticks;
};
