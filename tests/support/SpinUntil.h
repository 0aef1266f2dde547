#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "support/HangBound.h"

#include <chrono>
#include <functional>

// Runs the event loop until `done` holds; false when it still does not after
// the time-out, which only guards against a hang.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = kHangBound) {
    QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Runs the event loop for a stretch of real time.
inline void spinFor(std::chrono::milliseconds span) {
    QDeadlineTimer deadline(span);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}
