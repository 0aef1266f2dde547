// Sustained use of the default input behind generic meeting detection.

#include "meeting/detection/SustainedMicUsageTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace sustained_tracker_test {

struct InputSighting {
    double at;
    bool sustained;
};

} // namespace sustained_tracker_test

using namespace sustained_tracker_test;

TEST(SustainedMicUsageTracker, countsUseAsSustainedAfterThreeAndAHalfIntervals) {
    struct Case {
        const char* name;
        double interval;
        std::vector<InputSighting> sightings;
    };
    // Sustained means 3.5 × interval since the span began: 7 s for 2, 17.5 s for 5. A gap above
    // max(3 × interval, 10 s) begins a new span, so with interval 5 the sighting at 31, 16 s after
    // the last, starts over. With interval 0 the threshold is 0, so even the restart at 20 counts
    // at once.
    const Case cases[] = {
        {"2-s polls reach 7 s", 2, {{0, false}, {2, false}, {4, false}, {6, false}, {7, true}, {9, true}}},
        {"a 10-s gap keeps the span", 2, {{0, false}, {10, true}}},
        {"an 11-s gap restarts it", 2, {{0, false}, {11, false}, {17, false}, {18, true}}},
        {"5-s polls reach 17.5 s", 5, {{0, false}, {15, false}, {17.5, true}}},
        {"5-s polls tolerate 15 s", 5, {{0, false}, {15, false}, {31, false}}},
        {"interval 0: sustained at once", 0, {{0, true}, {20, true}}},
        {"a clock that went back restarts", 2, {{10, false}, {5, false}, {12, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SustainedMicUsageTracker tracker;
        for (const InputSighting& s : c.sightings) {
            SCOPED_TRACE(s.at);
            EXPECT_EQ(tracker.observe(s.at, c.interval), s.sustained);
            // Tracking begins with the first sighting, well before use counts as sustained.
            EXPECT_TRUE(tracker.isTracking);
        }
    }
}

TEST(SustainedMicUsageTracker, aDroppedSpanKeepsTrackingAndAResetForgetsBoth) {
    SustainedMicUsageTracker tracker;
    tracker.observe(0, 2);
    tracker.observe(7, 2);
    tracker.dropSpan();
    EXPECT_TRUE(tracker.isTracking);
    EXPECT_EQ(tracker.firstSeen, std::nullopt);
    // Eight seconds after the first sighting this would be sustained, had the drop not made 8 the
    // start of a new span.
    EXPECT_FALSE(tracker.observe(8, 2));
    EXPECT_EQ(tracker.firstSeen, 8.0);

    tracker.reset();
    EXPECT_EQ(tracker, SustainedMicUsageTracker{});
}
