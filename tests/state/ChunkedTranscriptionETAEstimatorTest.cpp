/*
 * Checks how the time left in a chunked transcription is estimated from reports of chunks done,
 * chunks planned and seconds elapsed, and how it is put into words. The estimator keeps a
 * reference: the chunk count, elapsed time and estimate of the last report that brought new
 * chunks. Later reports count down from it, and a new chunk moves it. One test sets that state
 * directly and checks single steps, another feeds a whole run through one estimator, and the last
 * covers the text format.
 */
#include "state/VirevidStateRecords.h"

#include "state/ProgressTicker.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// Named, so that the helpers stay apart from those of the files compiled in
// the same batch.
namespace eta_estimator_tests {

// Sets the three state fields directly, so a case can start in the middle of a run without
// replaying the reports before it.
ChunkedTranscriptionETAEstimator holding(qint64 chunks, double reference, std::optional<double> remaining) {
    ChunkedTranscriptionETAEstimator estimator;
    estimator.completedChunks = chunks;
    estimator.referenceProcessingTime = reference;
    estimator.remainingAtReference = remaining;
    return estimator;
}


// Each report starts from the state the case names and must leave the state
// it names: reports without new chunks count down and keep the reference.
TEST(ChunkedTranscriptionETAEstimator, estimatesFromChunkReports) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const ChunkedTranscriptionETAEstimator empty;
    struct Case {
        const char* name;
        ChunkedTranscriptionETAEstimator before;
        qint64 completed;
        qint64 total;
        double elapsed;
        std::optional<double> expected;
        ChunkedTranscriptionETAEstimator after;
    };
    // First report: 12 s for 1 chunk, 3 left, gives 36. Second: the projection is 20 / 2 * 2 = 20,
    // the count-down 36 - 8 = 28, and 0.35 * 20 + 0.65 * 28 = 25.2. In the limited case the
    // projection is 44 and the count-down 4, so 4 + 1 = 5 is the most allowed.
    const Case cases[] = {
        {"first report: the proportional projection", empty, 1, 4, 12, 36.0, holding(1, 12, 36)},
        {"second report blends with the count-down", holding(1, 12, 36), 2, 4, 20, 25.2, holding(2, 20, 25.2)},
        {"no new chunk: counted down, state kept", holding(2, 20, 25.2), 2, 4, 22, 23.2, holding(2, 20, 25.2)},
        {"a rise is limited to one second over the count-down", holding(1, 10, 5), 2, 10, 11, 5.0,
         holding(2, 11, 5)},
        {"all chunks done", holding(2, 20, 25.2), 4, 4, 30, 0.0, holding(4, 30, 0)},
        {"more chunks than planned count as all", holding(2, 20, 25.2), 5, 4, 30, 0.0, holding(4, 30, 0)},
        {"nothing done before any estimate", empty, 0, 4, 3, std::nullopt, empty},
        {"no plan", holding(1, 12, 36), 1, 0, 20, std::nullopt, holding(1, 12, 36)},
        {"elapsed not a number", holding(1, 12, 36), 2, 4, kNaN, std::nullopt, holding(1, 12, 36)},
        {"elapsed infinite", holding(1, 12, 36), 2, 4, kInfinity, std::nullopt, holding(1, 12, 36)},
        {"elapsed negative", holding(1, 12, 36), 2, 4, -1, std::nullopt, holding(1, 12, 36)},
        {"negative zero is a time", empty, 1, 2, -0.0, 0.0, holding(1, -0.0, 0)},
        {"counted down past zero shows zero", holding(2, 20, 5), 2, 4, 40, 0.0, holding(2, 20, 5)},
        {"a report older than the reference does not count down", holding(2, 20, 5), 2, 4, 18, 5.0,
         holding(2, 20, 5)},
        {"a negative count is no chunk", holding(1, 12, 36), -3, 4, 20, 28.0, holding(1, 12, 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because update changes the estimator it is called on.
        ChunkedTranscriptionETAEstimator estimator = c.before;
        const std::optional<double> remaining = estimator.update(c.completed, c.total, c.elapsed);
        // Both must have a value or both none; otherwise the comparison below would read an empty
        // optional.
        ASSERT_EQ(remaining.has_value(), c.expected.has_value());
        if (remaining) {
            EXPECT_NEAR(*remaining, *c.expected, 1e-9);
        }
        // The state is checked as well as the answer: a rejected report that moved the reference
        // would spoil the next estimate.
        EXPECT_EQ(estimator.completedChunks, c.after.completedChunks);
        EXPECT_NEAR(estimator.referenceProcessingTime, c.after.referenceProcessingTime, 1e-9);
        ASSERT_EQ(estimator.remainingAtReference.has_value(), c.after.remainingAtReference.has_value());
        if (estimator.remainingAtReference) {
            EXPECT_NEAR(*estimator.remainingAtReference, *c.after.remainingAtReference, 1e-9);
        }
    }
}

// A run of reports as a long recording gives them: the estimate never jumps
// up by more than a second over the count-down, whatever the projection says.
TEST(ChunkedTranscriptionETAEstimator, neverRisesMoreThanASecondPerChunkOverTheCountDown) {
    // One estimator for the whole run, so each step builds on the reference left by the one
    // before.
    ChunkedTranscriptionETAEstimator estimator;
    // The first chunks are quick, later ones slow: the projection rises.
    const double elapsedAtChunk[] = {1, 2, 3, 20, 45, 80, 120, 160};
    std::optional<double> previous;
    double previousElapsed = 0;
    for (int chunk = 1; chunk <= 8; ++chunk) {
        SCOPED_TRACE(chunk);
        const double elapsed = elapsedAtChunk[chunk - 1];
        const std::optional<double> remaining = estimator.update(chunk, 10, elapsed);
        ASSERT_TRUE(remaining.has_value());
        EXPECT_GE(*remaining, 0);
        if (previous) {
            // At chunk 4 the projection jumps to 20 / 4 * 6 = 30 while the count-down from 7 has
            // run out after 17 s, so at most 1 may come back. The last term allows for rounding.
            EXPECT_LE(*remaining, std::max(0.0, *previous - (elapsed - previousElapsed)) + 1.0 + 1e-9);
        }
        previous = remaining;
        previousElapsed = elapsed;
    }
}

TEST(ChunkedTranscriptionETAEstimator, remainingTimeTexts) {
    struct Case {
        double seconds;
        QString text;
    };
    // Fractions are cut, not rounded: 59.9 stays "59s" and 125.7 is 2 * 60 + 5. Minutes begin at
    // exactly 60, and a negative time reads as zero.
    const Case cases[] = {
        {59.9, u"59s"_s}, {60, u"1m 0s"_s}, {125.7, u"2m 5s"_s}, {25.2, u"25s"_s}, {-3, u"0s"_s}, {490, u"8m 10s"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatShortDuration(c.seconds), c.text);
    }
}

} // namespace eta_estimator_tests
