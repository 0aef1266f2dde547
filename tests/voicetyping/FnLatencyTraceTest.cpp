/*
 * Checks that trace lines appear only between begin and finish, each stamped with the time since
 * the press, using a clock the test moves by hand.
 */
#include "voicetyping/FnLatencyTrace.h"

#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(FnLatencyTrace, tracesFromThePressUntilItIsFinished) {
    FakeClock clock;
    FnLatencyTrace trace(clock);
    LogCapture log;
    trace.logFnLatency(u"before any press");
    EXPECT_EQ(trace.fnLatencyOrigin(), std::nullopt);
    trace.begin();
    clock.advance(std::chrono::milliseconds(12));
    trace.logFnLatency(u"main queue arrived (CGEvent→main hop)");
    clock.advance(std::chrono::milliseconds(1500));
    // Offsets count from begin and not from the previous line, so 12 ms and a further 1500 ms
    // print as 1512.0.
    trace.logFnLatency(u"isRecording = true (END)");
    EXPECT_EQ(trace.fnLatencyOrigin(), 1000.0);
    trace.finish();
    trace.logFnLatency(u"after the end");
    EXPECT_EQ(log.lines(), (QStringList{u"[FnLatency] +  12.0ms  main queue arrived (CGEvent→main hop)"_s,
                                        u"[FnLatency] +1512.0ms  isRecording = true (END)"_s}));
    EXPECT_TRUE(trace.isFinished());
    EXPECT_EQ(trace.startTime(), 0.0);
    EXPECT_EQ(trace.fnLatencyOrigin(), std::nullopt);
}
