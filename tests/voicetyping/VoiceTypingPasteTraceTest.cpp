/*
 * Checks the trace of a paste: the order of its key=value fields and its elapsed time, measured on
 * a fake clock.
 */
#include "voicetyping/VoiceTypingPasteTrace.h"

#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(VoiceTypingPasteTrace, aKeySetAgainKeepsItsFirstPlace) {
    VoiceTypingPasteTrace trace;
    trace.set(u"mode"_s, u"frontmost_app"_s);
    trace.set(u"clipboard"_s, u"restored"_s);
    trace.set(u"status"_s, u"inserted"_s);
    // The new value replaces "restored" in place, between mode and status, instead of moving to
    // the end.
    trace.set(u"clipboard"_s, u"left_new"_s);

    EXPECT_EQ(trace.line(), u"mode=frontmost_app clipboard=left_new status=inserted"_s);
    EXPECT_EQ(VoiceTypingPasteTrace().line(), QString());
}

TEST(VoiceTypingPasteTrace, elapsedTimeIsRoundedToTheNearestMillisecond) {
    struct Case {
        double elapsedSeconds;
        qint64 milliseconds;
    };
    // 1.2496 s is 1249.6 ms and gives 1250, where truncation would give 1249.
    const Case cases[] = {{0, 0}, {0.0004, 0}, {0.0006, 1}, {0.0804, 80}, {1.2496, 1250}, {2.5, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedSeconds);
        FakeClock clock;
        const VoiceTypingPasteTrace trace{clock.monotonicSeconds(), {}};
        // Advancing from the current reading keeps the result independent of where the clock
        // starts.
        clock.setMonotonicSeconds(clock.monotonicSeconds() + c.elapsedSeconds);
        EXPECT_EQ(trace.elapsedMilliseconds(clock), c.milliseconds);
    }
}
