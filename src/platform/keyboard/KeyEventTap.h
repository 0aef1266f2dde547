#pragma once

#include "platform/keyboard/KeyboardEvents.h"

#include <functional>
#include <memory>

// A listen-only tap on the keyboard of the whole login session: it sees key
// events, and never consumes, delays or changes them. Events and the
// disabled notice arrive on the thread that created the tap (the GUI
// thread), never for this process's own posted events.
class KeyEventTap {
public:
    enum class DisabledReason { timeout, userInput };

    class Tap {
    public:
        // Destruction removes the tap.
        virtual ~Tap() = default;
        virtual bool isEnabled() const = 0;
        virtual void setEnabled(bool enabled) = 0;
        // The tap is still served (its connection lives and still listens).
        virtual bool isValid() const = 0;
        // Ends the tap for good: it is no longer valid and delivers nothing.
        virtual void invalidate() = 0;
    };

    struct Handlers {
        std::function<void(const KeyTapEvent&)> onEvent;
        // The tap stopped delivering (it stays, disabled, until re-enabled).
        std::function<void(DisabledReason)> onDisabled;
    };

    virtual ~KeyEventTap() = default;
    // An enabled tap; none when none can be made (no display, no extension).
    virtual std::unique_ptr<Tap> createListenOnlyTap(Handlers handlers) = 0;
};
