/*
 * Reads the system's clocks as seconds in a double: wall time, which can jump when the clock is
 * set, and monotonic time, which never runs backwards.
 */
#include "core/Clock.h"

#include <time.h>

namespace {

double secondsOf(clockid_t clock) {
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

double SystemClock::nowSeconds() const {
    return secondsOf(CLOCK_REALTIME);
}

double SystemClock::monotonicSeconds() const {
    return secondsOf(CLOCK_MONOTONIC);
}

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}
