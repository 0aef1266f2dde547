#pragma once

#include "core/Clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// Lets the coroutines that timers resumed run their next steps; each step is
// one posted call, so a bounded number of rounds suffices.
inline void runPostedSteps() {
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Timers that fire when the test says: a sleep that ends whenever the test
// wakes it, early or not, as a resume from suspend may end one. Records the
// delay of every timer asked for.
class ManualTimers final : public TimerSource {
public:
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, QObject* context,
                                      std::function<void()> action) override {
        auto entry = std::make_shared<Entry>(Entry{context, std::move(action)});
        m_pending.push_back(entry);
        m_delays.push_back(delay);
        return std::make_unique<Handle>(entry);
    }
    std::unique_ptr<Timer> repeating(std::chrono::milliseconds, QObject*, std::function<void()>) override {
        return nullptr;
    }

    // Fires every live timer; how many fired.
    int wakeAll() {
        std::vector<std::shared_ptr<Entry>> pending;
        pending.swap(m_pending);
        int fired = 0;
        for (const auto& entry : pending) {
            if (entry->cancelled || !entry->context)
                continue;
            entry->action();
            ++fired;
        }
        return fired;
    }
    const std::vector<std::chrono::milliseconds>& delays() const { return m_delays; }

private:
    struct Entry {
        QPointer<QObject> context;
        std::function<void()> action;
        bool cancelled = false;
    };
    struct Handle final : Timer {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        ~Handle() override { entry->cancelled = true; }
        std::shared_ptr<Entry> entry;
    };
    std::vector<std::shared_ptr<Entry>> m_pending;
    std::vector<std::chrono::milliseconds> m_delays;
};
