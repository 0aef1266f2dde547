/*
 * Feeds made-up observations to the forced-exit decision and checks the answer at every step, so
 * no thread, signal or real waiting is involved. Time exists only as the monotonicSeconds and
 * heartbeat age written in the table. The table pins three limits, each exceeded only by a
 * strictly greater value: one second for a quit, ten for the termination grace, and three for the
 * heartbeat age once SIGTERM has arrived. A decision can depend on earlier steps, because the quit
 * and grace windows are measured from a previous observation.
 */
#include "app/watchdog/WatchdogCycle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    // Designated initialisers must follow the declaration order of WatchdogObservation's fields,
    // and a field left out takes its default.
    WatchdogObservation seen;
    bool forcesExit;
};

struct Case {
    const char* name;
    // Order matters: a window opens at one step and is judged at later ones, so moving or dropping
    // a step changes the expected answers after it.
    std::vector<Step> steps;
};

} // namespace

// Each case is one watchdog thread's life: cycles in order, with the
// decision each of them must reach.
TEST(WatchdogCycle, forcesExitOnlyWhenAWindowIsExceeded) {
    // The boundary times, such as 100.5 and 101.5, are exact in binary, so their difference is
    // exactly the limit and tests the strict comparison without rounding. Entering or leaving the
    // grace restarts the window: with the grace last seen at 108.0 and gone at 108.5, 109.5 is
    // exactly one second and passes, while 109.51 forces the exit.
    const Case cases[] = {
        {"a quit gets exactly one second",
         {{{.monotonicSeconds = 100.0, .quitRequested = true}, false},
          {{.monotonicSeconds = 101.0, .quitRequested = true}, false}}},
        {"a quit stuck past one second",
         {{{.monotonicSeconds = 100.0, .quitRequested = true}, false},
          {{.monotonicSeconds = 101.01, .quitRequested = true}, true}}},
        {"the quit window starts at the first cycle that sees it",
         {{{.monotonicSeconds = 100.0}, false},
          {{.monotonicSeconds = 100.5, .quitRequested = true}, false},
          {{.monotonicSeconds = 101.5, .quitRequested = true}, false},
          {{.monotonicSeconds = 101.51, .quitRequested = true}, true}}},
        {"the termination flush gets its grace",
         {{{.monotonicSeconds = 100.0, .quitRequested = true, .inTerminationGrace = true}, false},
          {{.monotonicSeconds = 110.0, .quitRequested = true, .inTerminationGrace = true}, false}}},
        {"a hung termination flush is ended after its grace",
         {{{.monotonicSeconds = 100.0, .quitRequested = true, .inTerminationGrace = true}, false},
          {{.monotonicSeconds = 110.01, .quitRequested = true, .inTerminationGrace = true}, true}}},
        {"after the grace the rest of the exit gets one second of its own",
         {{{.monotonicSeconds = 100.0, .quitRequested = true, .inTerminationGrace = true}, false},
          {{.monotonicSeconds = 108.0, .quitRequested = true, .inTerminationGrace = true}, false},
          {{.monotonicSeconds = 108.5, .quitRequested = true}, false},
          {{.monotonicSeconds = 109.5, .quitRequested = true}, false},
          {{.monotonicSeconds = 109.51, .quitRequested = true}, true}}},
        {"a quit seen first outside the grace gets a fresh window when the grace begins",
         {{{.monotonicSeconds = 100.0, .quitRequested = true}, false},
          {{.monotonicSeconds = 100.5, .quitRequested = true, .inTerminationGrace = true}, false},
          {{.monotonicSeconds = 105.0, .quitRequested = true, .inTerminationGrace = true}, false}}},
        {"SIGTERM with a heartbeat exactly three seconds old",
         {{{.monotonicSeconds = 100.0, .heartbeatAgeSeconds = 3.0, .sigtermReceived = true}, false}}},
        {"SIGTERM with a heartbeat older than three seconds",
         {{{.monotonicSeconds = 100.0, .heartbeatAgeSeconds = 3.01, .sigtermReceived = true}, true}}},
        {"SIGTERM while suspended for a long transcription",
         {{{.monotonicSeconds = 100.0, .heartbeatAgeSeconds = 30.0, .sigtermReceived = true, .suspended = true},
           false}}},
        {"a stale heartbeat without SIGTERM ends nothing",
         {{{.monotonicSeconds = 100.0, .heartbeatAgeSeconds = 60.0}, false}}},
        {"SIGTERM during a quit under way is left to the quit window",
         {{{.monotonicSeconds = 100.0, .heartbeatAgeSeconds = 5.0, .quitRequested = true, .sigtermReceived = true},
           false},
          {{.monotonicSeconds = 100.9, .heartbeatAgeSeconds = 5.9, .quitRequested = true, .sigtermReceived = true},
           false},
          {{.monotonicSeconds = 101.1, .heartbeatAgeSeconds = 6.1, .quitRequested = true, .sigtermReceived = true},
           true}}},
        {"SIGTERM during the termination grace is left to the grace",
         {{{.monotonicSeconds = 100.0,
            .heartbeatAgeSeconds = 4.0,
            .quitRequested = true,
            .inTerminationGrace = true,
            .sigtermReceived = true},
           false},
          {{.monotonicSeconds = 105.0,
            .heartbeatAgeSeconds = 9.0,
            .quitRequested = true,
            .inTerminationGrace = true,
            .sigtermReceived = true},
           false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cycle for each case, since the cases reuse times from 100.0 and a window left open
        // by one would distort the next.
        WatchdogCycle cycle;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Adds the step's index to the case name in a failure message, as the steps share one
            // expectation.
            SCOPED_TRACE(i);
            // A mismatch doesn't stop the loop, so later steps still run and report.
            EXPECT_EQ(cycle.shouldForceExit(c.steps[i].seen), c.steps[i].forcesExit);
        }
    }
}
