#pragma once

#include "support/SpinUntil.h"

#include <QObject>
#include <QQuickWindow>

// Asks `window` for frames until it has swapped two since the call: the
// second is drawn from a scene that holds what the window was last given
// (a window that animates nothing draws only what it is asked for). A swap
// is told from the render thread, so each count may arrive queued; the
// counting receiver is this call's own, and a count still queued when it
// returns goes with it, which a disconnect would leave in place.
inline bool drawnAfterChange(QQuickWindow& window) {
    int frames = 0;
    QObject counter;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &counter, [&frames] { ++frames; });
    return spinUntil([&] {
        window.update();
        return frames >= 2;
    });
}
