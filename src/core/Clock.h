#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

// Time as the program reads it. Program code takes a Clock& so that tests can
// inject a fake and advance it instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock seconds since 1970; may jump when the user changes the clock.
    virtual double nowSeconds() const = 0;
    // Seconds of CLOCK_MONOTONIC: never jumps, stops while the machine sleeps.
    virtual double monotonicSeconds() const = 0;
};

class SystemClock final : public Clock {
public:
    double nowSeconds() const override;
    double monotonicSeconds() const override;
    static SystemClock& shared();
};

// Timers on the thread of a context object. A timer is cancelled when its
// handle is destroyed, and never fires after its context is gone. Handles are
// created and destroyed on the context's thread; a null context means the
// timer lives on the calling thread until its handle goes.
class TimerSource {
public:
    class Timer {
    public:
        virtual ~Timer() = default;
    };
    virtual ~TimerSource() = default;
    [[nodiscard]] virtual std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, QObject* context,
                                                            std::function<void()> action) = 0;
    [[nodiscard]] virtual std::unique_ptr<Timer> repeating(std::chrono::milliseconds interval, QObject* context,
                                                           std::function<void()> action) = 0;
};

class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds delay, QObject* context,
                                      std::function<void()> action) override;
    std::unique_ptr<Timer> repeating(std::chrono::milliseconds interval, QObject* context,
                                     std::function<void()> action) override;
    static QtTimerSource& shared();
};
