#pragma once

#include <QString>

#include <functional>
#include <memory>

// The system going to sleep and waking, and a way to make it wait: while a
// delay hold exists, the system announces its sleep and waits (a few
// seconds at most) until the hold is released, so that work in progress can
// be finished first. Listeners run on the thread that created the object;
// holds may be taken and dropped on any thread that runs an event loop.
class SystemSleepEvents {
public:
    enum class Event { willSleep, didWake };
    using Listener = std::function<void(Event event)>;

    class DelayHold {
    public:
        // Released by destruction, so every exit path releases it.
        virtual ~DelayHold() = default;
    };

    virtual ~SystemSleepEvents() = default;
    virtual int addListener(Listener listener) = 0;
    virtual void removeListener(int token) = 0;
    virtual std::unique_ptr<DelayHold> holdSleepDelay(const QString& reason) = 0;
};
