/*
 * Keeps a set of source and owner pairs, so holds of different owners stay apart.
 */
#pragma once

#include "audio/IdleSystemSleepHold.h"

#include <QSet>

#include <utility>

// Remembers which holds are on.
class FakeIdleSystemSleepHold final : public IdleSystemSleepHold {
public:
    void setActive(bool active, Source source, const void* owner) override {
        // Switching the same pair on twice leaves one entry, so a single off ends it. The owner is
        // compared by address only.
        const auto hold = std::make_pair(static_cast<int>(source), owner);
        if (active)
            m_active.insert(hold);
        else
            m_active.remove(hold);
        // Counts repeated and ineffective switches too.
        ++calls;
    }

    bool isActive(Source source, const void* owner) const {
        return m_active.contains(std::make_pair(static_cast<int>(source), owner));
    }

    int calls = 0;

private:
    QSet<std::pair<int, const void*>> m_active;
};
