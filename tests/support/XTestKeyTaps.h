#pragma once

#include "support/SpinUntil.h"
#include "support/XTestKeyboard.h"

#include <QEvent>
#include <QObject>

#include <functional>
#include <initializer_list>
#include <iterator>

// Counts the key releases (and the presses) a window gets, as an event
// filter on it.
struct KeyReleaseCounter final : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease)
            ++count;
        else if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
    int count = 0;
    int presses = 0;
};

// A key as the user's keyboard sends it, `held` down around it. True once
// the window has had every release (`releases` counts them), so that what
// the key did, or did not do, can be read at once however late a loaded
// machine delivers it.
inline bool tapKeyAndAwaitReleases(XTestKeyboard& keyboard, const std::function<int()>& releases, quint8 key,
                                   std::initializer_list<quint8> held = {}) {
    const int expected = releases() + 1 + static_cast<int>(held.size());
    for (quint8 modifier : held)
        keyboard.press(modifier);
    keyboard.tap(key);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        keyboard.release(*it);
    return spinUntil([&] { return releases() >= expected; });
}

// A key whose press takes its window away (Escape closing it): the release
// goes to the window only when the program reads it before it handles the
// press, which a loaded machine may not, so only the press is
// awaited. True once the window has had it (`presses` counts them).
inline bool tapKeyAndAwaitPress(XTestKeyboard& keyboard, const std::function<int()>& presses, quint8 key) {
    const int expected = presses() + 1;
    keyboard.tap(key);
    return spinUntil([&] { return presses() >= expected; });
}
