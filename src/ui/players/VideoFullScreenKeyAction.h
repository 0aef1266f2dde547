#pragma once

#include <Qt>

// What a key does in the full-screen player. Arrows with Ctrl, Alt or Meta
// are left to whoever is next; Space works whatever the modifiers.
struct VideoFullScreenKeyAction {
    enum class Kind { none, togglePlayPause, skip, exit };
    Kind kind = Kind::none;
    // Seconds, for a skip: negative is back.
    double skipOffset = 0;

    bool handled() const { return kind != Kind::none; }
    bool operator==(const VideoFullScreenKeyAction&) const = default;
};

VideoFullScreenKeyAction videoFullScreenKeyAction(int key, Qt::KeyboardModifiers modifiers);
