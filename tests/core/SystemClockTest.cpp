#include "core/Clock.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {

double secondsOf(clockid_t clock) {
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

// The awake-time clock stops while the machine sleeps; only CLOCK_MONOTONIC
// does that, so a reading must fall between two readings of it.
TEST(SystemClock, readsTheMonotonicAndTheRealtimeClock) {
    const struct {
        clockid_t clock;
        double (SystemClock::*read)() const;
    } cases[] = {{CLOCK_MONOTONIC, &SystemClock::monotonicSeconds}, {CLOCK_REALTIME, &SystemClock::nowSeconds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        const double before = secondsOf(c.clock);
        const double reading = (SystemClock::shared().*c.read)();
        const double after = secondsOf(c.clock);
        EXPECT_LE(before, reading + 1e-6);
        EXPECT_LE(reading, after + 1e-6);
    }
}
