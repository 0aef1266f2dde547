/*
 * Checks the lookup from a playback time to the index of the cue shown then. A timeline is built
 * from a list sorted by start and holds the running largest end time; the same list is passed
 * again with each query. The small tables fix the edges, and the last test compares many times
 * with a plain scan.
 */
#include "ui/video/EditableSubtitleTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Does not sort: the spans must be given in order of their start.
QList<EditableSubtitleSegment> timelineCues(const QList<std::pair<double, double>>& spans) {
    QList<EditableSubtitleSegment> cues;
    for (const auto& [start, end] : spans) cues.append({QUuid::createUuid(), u"cue"_s, start, end});
    return cues;
}

}  // namespace

TEST(EditableSubtitleTimeline, holdsTheRunningLargestEnd) {
    // The ends 10, 4, 12, 7 give 10, 10, 12, 12. Where an entry is not above t, neither that cue
    // nor one before it can still cover t, so a backward search may stop there.
    const auto cues = timelineCues({{0, 10}, {2, 4}, {5, 12}, {6, 7}});
    EXPECT_EQ(EditableSubtitleTimeline::build(cues).prefixMaximumEndTimes, (QList<double>{10, 10, 12, 12}));
    EXPECT_TRUE(EditableSubtitleTimeline::build({}).prefixMaximumEndTimes.isEmpty());
}

TEST(EditableSubtitleTimeline, findsTheCueUnderThePlayhead) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QList<std::pair<double, double>> spans;
        double t;
        std::optional<qsizetype> expected;
    };
    // A cue covers its start but not its end. With the long early cue, at 9 the four short ones
    // are over, yet the running end is still 100, so the search has to go back to index 0. In the
    // gap at 3.5 the running end is 3 and nothing is found.
    const QList<Case> cases = {
        {"adjacent: the end is outside, the next cue wins", {{1, 2.5}, {2.5, 4}}, 2.5, 1},
        {"inside the first", {{1, 2.5}, {2.5, 4}}, 1.0, 0},
        {"before the first start", {{1, 2.5}, {2.5, 4}}, 0.5, std::nullopt},
        {"at the last end", {{1, 2.5}, {2.5, 4}}, 4.0, std::nullopt},
        {"overlap: the inner cue", {{0, 10}, {2, 4}}, 3.0, 1},
        {"overlap: back to the outer cue", {{0, 10}, {2, 4}}, 5.0, 0},
        {"overlap: at the outer end", {{0, 10}, {2, 4}}, 10.0, std::nullopt},
        {"a gap between cues", {{0, 1}, {2, 3}, {4, 5}}, 3.5, std::nullopt},
        {"equal starts: the later, longer one", {{2, 3}, {2, 6}}, 2.5, 1},
        {"a long early cue reached past short ones", {{0, 100}, {1, 2}, {3, 4}, {5, 6}, {7, 8}}, 9.0, 0},
        {"not finite", {{0, 10}}, nan, std::nullopt},
        {"infinite", {{0, 10}}, inf, std::nullopt},
        {"empty list", {}, 1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cues = timelineCues(c.spans);
        EXPECT_EQ(EditableSubtitleTimeline::build(cues).segmentIndex(cues, c.t), c.expected);
    }
}

TEST(EditableSubtitleTimeline, answersNothingForAnotherList) {
    // The second cue covers 3.0, so a result would be expected had the timeline been built from
    // this list. After a change of the list it has to be built again.
    const auto cues = timelineCues({{0, 10}, {2, 4}});
    const auto shorter = timelineCues({{0, 10}});
    EXPECT_EQ(EditableSubtitleTimeline::build(shorter).segmentIndex(cues, 3.0), std::nullopt);
    EXPECT_EQ(EditableSubtitleTimeline{}.segmentIndex(cues, 3.0), std::nullopt);
}

TEST(EditableSubtitleTimeline, agreesWithALinearScanOverManyCues) {
    // Overlapping cues of mixed lengths: the lookup must name the last cue
    // starting at or before t among those covering it.
    QList<std::pair<double, double>> spans;
    // Starts are half a second apart. Each seventh cue lasts 9 s and overlaps many after it; the
    // others last 0.1, 0.5 or 0.9 s, which leaves gaps, touching ends and short overlaps.
    for (int i = 0; i < 300; ++i) spans.append({i * 0.5, i * 0.5 + (i % 7 == 0 ? 9.0 : (i % 3) * 0.4 + 0.1)});
    const auto cues = timelineCues(spans);
    const auto timeline = EditableSubtitleTimeline::build(cues);
    // Runs from before the first start to past the last end, which is 156 (cue 294, from 147).
    for (double t = -1; t < 165; t += 0.13) {
        std::optional<qsizetype> expected;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            // Later matches overwrite earlier ones, so the last covering cue remains.
            if (cues[i].startTime <= t && t < cues[i].endTime) expected = i;
        }
        ASSERT_EQ(timeline.segmentIndex(cues, t), expected) << "t=" << t;
    }
}
