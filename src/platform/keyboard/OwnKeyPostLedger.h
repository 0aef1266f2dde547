#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>

// The key events this process posted, so that a tap of the same layer can
// drop them when the server reports them back: the X server tells no
// poster from another (xdotool posts through the same extension), so only
// what we ourselves recorded is dropped. An entry lives a second at most,
// so an event that never came back cannot hide a real key for long.
class OwnKeyPostLedger {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLifetime {1000};

    void record(quint8 x11KeyCode, bool pressed, Clock::time_point now);
    // True when the event is one we posted; its entry is gone then.
    bool consume(quint8 x11KeyCode, bool pressed, Clock::time_point now);
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        quint8 x11KeyCode;
        bool pressed;
        Clock::time_point expiresAt;
    };
    void expire(Clock::time_point now);

    std::deque<Entry> m_entries;
};
