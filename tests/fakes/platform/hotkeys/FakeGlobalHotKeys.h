/*
 * Keeps registered hot keys in a map from an id to the combination and its handler, so tests can
 * press keys without a display. Registering, pressing and the registration check share one lookup
 * by key code and flags, and registering refuses a combination it already finds. Unregistering
 * goes by id and frees the combination for a new registration.
 */
#pragma once

#include "platform/hotkeys/GlobalHotKeys.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

// Hot keys that a test presses. `failNext` makes the next registration fail
// that way; `press` calls the handler of a registered combination and
// answers whether one was registered.
class FakeGlobalHotKeys final : public GlobalHotKeys {
public:
    struct Combination {
        quint32 keyCode = 0;
        quint32 modifierFlags = 0;
        bool operator==(const Combination&) const = default;
    };

    Registration registerHotKey(quint32 virtualKeyCode, quint32 modifierFlags,
                                std::function<void()> onPressed) override {
        // A planned failure comes before the duplicate check and is cleared as it is read, so it
        // hits one registration and the next is judged normally.
        if (m_nextFailure) {
            const Failure failure = *std::exchange(m_nextFailure, std::nullopt);
            return {std::nullopt, failure};
        }
        if (isRegistered(virtualKeyCode, modifierFlags))
            return {std::nullopt, Failure::alreadyRegistered};
        const HotKeyId id = m_nextId++;
        m_registered.emplace(id, std::make_pair(Combination {virtualKeyCode, modifierFlags}, std::move(onPressed)));
        return {id, Failure::noServer};
    }
    void unregisterHotKey(HotKeyId id) override { m_registered.erase(id); }
    // Registration does not consult this flag, so a test that wants it to fail as well calls
    // failNext.
    bool hasServer() const override { return server; }

    // Off: no display, as in a session without X.
    bool server = true;

    void failNext(Failure failure) { m_nextFailure = failure; }
    bool press(quint32 keyCode, quint32 modifierFlags) {
        const auto found = find(keyCode, modifierFlags);
        if (found == m_registered.end())
            return false;
        // The handler is copied first because it may unregister its own hot key, which would erase
        // the entry and destroy the function while it runs.
        const std::function<void()> onPressed = found->second.second;
        onPressed();
        return true;
    }
    bool isRegistered(quint32 keyCode, quint32 modifierFlags) const {
        return find(keyCode, modifierFlags) != m_registered.end();
    }
    std::size_t registeredCount() const { return m_registered.size(); }

private:
    using Registered = std::map<HotKeyId, std::pair<Combination, std::function<void()>>>;
    Registered::const_iterator find(quint32 keyCode, quint32 modifierFlags) const {
        return std::find_if(m_registered.begin(), m_registered.end(), [&](const auto& entry) {
            return entry.second.first == Combination {keyCode, modifierFlags};
        });
    }

    Registered m_registered;
    std::optional<Failure> m_nextFailure;
    // Ids count up and are not reused after an unregister, so an old id cannot remove a newer
    // registration.
    HotKeyId m_nextId = 1;
};
