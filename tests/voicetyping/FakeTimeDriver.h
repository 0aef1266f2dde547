#pragma once

#include "fakes/core/FakeClock.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// Runs coroutines that sleep on a FakeClock. Time moves one millisecond at a
// time and the event loop runs between steps, so that a wait resumed by a
// timer starts its next timer at the time it woke, as on a real clock.
class FakeTimeDriver {
public:
    explicit FakeTimeDriver(FakeClock& clock) : m_clock(clock) {}

    template <typename T>
    class Started {
    public:
        bool done() const { return m_outcome->done; }
        // The result; rethrows what the task threw.
        const T& result() const {
            if (m_outcome->error)
                std::rethrow_exception(m_outcome->error);
            return *m_outcome->result;
        }

    private:
        friend class FakeTimeDriver;
        std::shared_ptr<runtask_detail::Outcome<T>> m_outcome = std::make_shared<runtask_detail::Outcome<T>>();
        std::shared_ptr<QCoro::Task<>> m_driver;
    };

    template <typename T>
    Started<T> start(QCoro::Task<T> task) {
        Started<T> started;
        started.m_driver =
            std::make_shared<QCoro::Task<>>(runtask_detail::driveShared(std::move(task), started.m_outcome));
        settle();
        return started;
    }

    void advance(std::chrono::milliseconds span) {
        for (std::chrono::milliseconds step{0}; step < span; ++step) {
            m_clock.advance(std::chrono::milliseconds(1));
            settle();
        }
    }

    // Advances until the task is done, at most `bound` of fake time.
    template <typename T>
    const T& finish(const Started<T>& started, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        for (std::chrono::milliseconds step{0}; !started.done() && step < bound; ++step) {
            m_clock.advance(std::chrono::milliseconds(1));
            settle();
        }
        if (!started.done())
            throw std::runtime_error("the task did not finish within its fake-time bound");
        return started.result();
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        const Started<T> started = start(std::move(task));
        return finish(started);
    }

    qint64 elapsedMilliseconds(double sinceMonotonic) const {
        return std::llround((m_clock.monotonicSeconds() - sinceMonotonic) * 1000.0);
    }

    // Handles what is pending without moving time. A resumed coroutine may
    // post the next resumption; a few passes handle what a chain of those
    // leaves.
    static void settle() {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
    }

private:

    FakeClock& m_clock;
};
