#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

// Awaited on a thread that runs a Qt event loop, resumes the coroutine on a
// later turn of that loop, after the events already waiting (input, window
// system, paint) have been handled: a long series of steps awaits it between
// steps so that none of the loop's turns holds them all.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); },
                                  Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};
