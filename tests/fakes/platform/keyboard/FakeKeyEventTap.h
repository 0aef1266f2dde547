#pragma once

#include "platform/keyboard/KeyEventTap.h"

#include <memory>

// Hands out taps that tests drive: `send` plays an event the tap sees,
// `disable` the system switching it off; `failCreation` refuses new taps.
class FakeKeyEventTap final : public KeyEventTap {
public:
    struct State {
        Handlers handlers;
        bool enabled = true;
        bool valid = true;
        bool alive = true;
    };

    std::unique_ptr<Tap> createListenOnlyTap(Handlers handlers) override {
        ++createdCount;
        if (failCreation)
            return nullptr;
        auto state = std::make_shared<State>();
        state->handlers = std::move(handlers);
        m_current = state;
        return std::make_unique<FakeTap>(state);
    }

    // The live tap, if one exists.
    State* current() const {
        const auto state = m_current.lock();
        return state && state->alive ? state.get() : nullptr;
    }
    // Delivered only while a live, valid and enabled tap exists.
    bool send(const KeyTapEvent& event) {
        State* state = current();
        if (!state || !state->enabled || !state->valid || !state->handlers.onEvent)
            return false;
        state->handlers.onEvent(event);
        return true;
    }
    void disable(DisabledReason reason) {
        if (State* state = current()) {
            state->enabled = false;
            if (state->handlers.onDisabled)
                state->handlers.onDisabled(reason);
        }
    }

    bool failCreation = false;
    int createdCount = 0;

private:
    class FakeTap final : public Tap {
    public:
        explicit FakeTap(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~FakeTap() override { m_state->alive = false; }
        bool isEnabled() const override { return m_state->enabled; }
        void setEnabled(bool enabled) override { m_state->enabled = enabled; }
        bool isValid() const override { return m_state->valid; }
        void invalidate() override { m_state->valid = false; }

    private:
        std::shared_ptr<State> m_state;
    };

    std::weak_ptr<State> m_current;
};
