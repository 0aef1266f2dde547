#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "support/HangBound.h"

#include <chrono>
#include <functional>

// Sleeps in the event loop until an event arrives or `slice` has passed,
// handling what is pending. QCoreApplication::processEvents(flags, ms) drops
// WaitForMoreEvents and returns at once when nothing is pending, so a wait
// looping over it keeps a core busy and starves the very threads it waits
// for (and, with the suite's tests run side by side, the other tests).
inline void waitForEvents(std::chrono::milliseconds slice) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(slice);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until `done` holds; false when it still does not after
// the time-out, which only guards against a hang. `done` is looked at after
// every event and at least every 5 ms, for work that ends on another thread
// without posting anything. The look that sees it hold is the answer: a
// state that comes and goes (a window manager's list while it takes a
// window on again) would often be gone at a second look.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = kHangBound) {
    QDeadlineTimer deadline(timeout);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        waitForEvents(std::chrono::milliseconds(5));
    }
}

// Runs the event loop for a stretch of real time.
inline void spinFor(std::chrono::milliseconds span) {
    QDeadlineTimer deadline(span);
    while (!deadline.hasExpired())
        waitForEvents(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)));
}
