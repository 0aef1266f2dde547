/*
 * Each hold shares one counter with the fake, raising it when made and lowering it when destroyed,
 * so a test reads the live count while the reasons only grow.
 */
#pragma once

#include "platform/power/SleepInhibitor.h"

#include <QStringList>

#include <memory>

// Counts the holds that are alive and records the reasons asked for.
class FakeSleepInhibitor final : public SleepInhibitor {
public:
    int activeHolds() const { return *m_active; }
    int acquisitions() const { return static_cast<int>(m_reasons.size()); }
    const QStringList& reasons() const { return m_reasons; }

    std::unique_ptr<Hold> acquire(const QString& reason) override {
        struct CountedHold final : Hold {
            explicit CountedHold(std::shared_ptr<int> n) : count(std::move(n)) { ++*count; }
            ~CountedHold() override { --*count; }
            std::shared_ptr<int> count;
        };
        m_reasons.append(reason);
        return std::make_unique<CountedHold>(m_active);
    }

private:
    // Shared with the holds, so one that outlives the fake still decrements a live integer.
    std::shared_ptr<int> m_active = std::make_shared<int>(0);
    QStringList m_reasons;
};
