// How long each host has held the microphone: spans across gaps, the 60-s
// memory of holds and the prompts it keeps.

#include "meeting/detection/MicProcessUsageTracker.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace usage_tracker_test {

const QString kHeldTeams = u"com.microsoft.teams2"_s;
const QString kHeldChrome = u"com.google.Chrome"_s;

} // namespace usage_tracker_test

using namespace usage_tracker_test;

// The gap tolerance is max(3 × interval, 10 s).
TEST(MicProcessUsageTracker, keepsASpanAcrossGapsWithinTheTolerance) {
    struct Case {
        double interval;
        double gap;
        bool continues;
    };
    const Case cases[] = {
        {5, 14, true}, {5, 15, true}, {5, 16, false}, {1, 10, true}, {1, 11, false},
        {0, 10, true}, {0, 11, false}, {2, 10, true}, {2, 11, false}, {-3, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u"interval %1 gap %2"_s.arg(c.interval).arg(c.gap).toStdString());
        MicProcessUsageTracker tracker;
        tracker.update({kHeldTeams}, 100, c.interval);
        tracker.update({kHeldTeams}, 100 + c.gap, c.interval);
        const MicProcessUsageTracker::Span expected{c.continues ? 100 : 100 + c.gap, 100 + c.gap};
        EXPECT_EQ(tracker.spans.value(kHeldTeams), expected);
    }
}

TEST(MicProcessUsageTracker, restartsASpanWhenTheClockWentBackAndDropsHostsNotHeld) {
    MicProcessUsageTracker tracker;
    tracker.update({kHeldTeams, kHeldChrome}, 100, 2);
    tracker.update({kHeldTeams, kHeldChrome}, 104, 2);
    tracker.update({kHeldTeams}, 103, 2);
    EXPECT_EQ(tracker.spans.value(kHeldTeams), (MicProcessUsageTracker::Span{103, 103}));
    EXPECT_FALSE(tracker.spans.contains(kHeldChrome));
    // A host that let go keeps its last hold time for a while.
    EXPECT_EQ(tracker.lastHeldAt.value(kHeldChrome), 104);
}

// A prompted host is forgotten only after letting go for more than 60 s.
TEST(MicProcessUsageTracker, forgetsHoldsAndPromptsAfterSixtySeconds) {
    MicProcessUsageTracker tracker;
    tracker.update({kHeldTeams, kHeldChrome}, 100, 2);
    tracker.prompted = {kHeldTeams, kHeldChrome};

    tracker.markHeld({kHeldChrome}, 160);
    EXPECT_EQ(tracker.lastHeldAt, (QHash<QString, double>{{kHeldTeams, 100}, {kHeldChrome, 160}}));
    EXPECT_EQ(tracker.prompted, (QSet<QString>{kHeldTeams, kHeldChrome}));

    tracker.markHeld({kHeldChrome}, 161);
    EXPECT_EQ(tracker.lastHeldAt, (QHash<QString, double>{{kHeldChrome, 161}}));
    EXPECT_EQ(tracker.prompted, (QSet<QString>{kHeldChrome}));

    tracker.update({}, 221.5, 2);
    EXPECT_TRUE(tracker.spans.isEmpty());
    EXPECT_TRUE(tracker.lastHeldAt.isEmpty());
    EXPECT_TRUE(tracker.prompted.isEmpty());
}
