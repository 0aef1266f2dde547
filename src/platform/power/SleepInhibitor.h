#pragma once

#include <QString>

#include <memory>

// Keeps the system from sleeping while the machine is idle; the user's own
// suspend still works. GUI thread.
class SleepInhibitor {
public:
    // Released by destruction, so every exit path releases it.
    class Hold {
    public:
        virtual ~Hold() = default;
    };
    virtual ~SleepInhibitor() = default;
    virtual std::unique_ptr<Hold> acquire(const QString& reason) = 0;
};
