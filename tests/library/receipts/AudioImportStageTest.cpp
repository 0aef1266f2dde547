/*
 * Pins the raw texts under which import stages, failure reasons and duration assessments are
 * stored, and the rule that judges a decoded length against the source length. The enum tests walk
 * tables, turn each value into its text and back, then give the decoder near misses that must
 * yield nullopt. Changing one of these texts would leave receipts already stored under it
 * unreadable. The last test passes pairs of durations to assessImportDuration, with rows on either
 * side of each limit.
 */
#include "library/receipts/AudioImportDurationAssessment.h"
#include "library/receipts/AudioImportFailureReason.h"
#include "library/receipts/AudioImportStage.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// Stored receipts hold raw texts; each case round-trips and nothing else decodes.
TEST(AudioImportStage, storesEachStageUnderItsCaseName) {
    struct Case {
        AudioImportStage stage;
        QStringView raw;
        bool inFlight;
        bool successfulTerminal;
    };
    // The two flags are not opposites: recoverableInterrupted, failed and cancelled are neither in
    // flight nor a success, so one flag can't be derived from the other.
    const Case cases[] = {
        {AudioImportStage::downloading, u"downloading", true, false},
        {AudioImportStage::staging, u"staging", true, false},
        {AudioImportStage::staged, u"staged", true, false},
        {AudioImportStage::waitingForModel, u"waitingForModel", true, false},
        {AudioImportStage::transcribing, u"transcribing", true, false},
        {AudioImportStage::completed, u"completed", false, true},
        {AudioImportStage::noSpeech, u"noSpeech", false, true},
        {AudioImportStage::recoverableInterrupted, u"recoverableInterrupted", false, false},
        {AudioImportStage::failed, u"failed", false, false},
        {AudioImportStage::cancelled, u"cancelled", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toString().toStdString());
        EXPECT_EQ(audioImportStageRawText(c.stage), c.raw.toString());
        EXPECT_EQ(audioImportStageFromRaw(c.raw), c.stage);
        EXPECT_EQ(audioImportStageIsInFlight(c.stage), c.inFlight);
        EXPECT_EQ(audioImportStageIsSuccessfulTerminal(c.stage), c.successfulTerminal);
    }
    // Decoding is exact: snake case, a changed capital or a leading space gives nullopt, with no
    // trimming or case folding.
    for (QStringView raw : {u"no_speech", u"Completed", u" staged", u""})
        EXPECT_EQ(audioImportStageFromRaw(raw), std::nullopt) << raw.toString().toStdString();
}

TEST(AudioImportFailureReason, storesEachReasonUnderItsCaseName) {
    const std::pair<AudioImportFailureReason, QStringView> cases[] = {
        {AudioImportFailureReason::sourceUnavailable, u"sourceUnavailable"},
        {AudioImportFailureReason::cloudDownloadFailed, u"cloudDownloadFailed"},
        {AudioImportFailureReason::stagingFailed, u"stagingFailed"},
        {AudioImportFailureReason::stagedMediaMissing, u"stagedMediaMissing"},
        {AudioImportFailureReason::stagedMediaChanged, u"stagedMediaChanged"},
        {AudioImportFailureReason::modelUnavailable, u"modelUnavailable"},
        {AudioImportFailureReason::backendFailure, u"backendFailure"},
        {AudioImportFailureReason::suspiciousDuration, u"suspiciousDuration"},
        {AudioImportFailureReason::processInterrupted, u"processInterrupted"},
        {AudioImportFailureReason::persistenceFailed, u"persistenceFailed"},
        {AudioImportFailureReason::userCancelled, u"userCancelled"},
    };
    for (const auto& [reason, raw] : cases) {
        EXPECT_EQ(audioImportFailureReasonRawText(reason), raw.toString());
        EXPECT_EQ(audioImportFailureReasonFromRaw(raw), reason);
    }
    EXPECT_EQ(audioImportFailureReasonFromRaw(u"user_cancelled"), std::nullopt);
}

TEST(AudioImportDurationAssessment, storesEachAssessmentUnderItsCaseName) {
    const std::pair<AudioImportDurationAssessment, QStringView> cases[] = {
        {AudioImportDurationAssessment::complete, u"complete"},
        {AudioImportDurationAssessment::unavailable, u"unavailable"},
        {AudioImportDurationAssessment::suspiciousShortfall, u"suspiciousShortfall"},
    };
    for (const auto& [assessment, raw] : cases) {
        EXPECT_EQ(audioImportDurationAssessmentRawText(assessment), raw.toString());
        EXPECT_EQ(audioImportDurationAssessmentFromRaw(raw), assessment);
    }
    EXPECT_EQ(audioImportDurationAssessmentFromRaw(u"suspicious_shortfall"), std::nullopt);
}

// The allowed shortfall is 0.5 % of the source length, raised to at least 2 s and capped at 5 s.
// For 600 s that is 3 s, so 597.0 passes and 596.99 does not. For 100 s the 0.5 s share is lifted
// to 2 s, so 98.5 passes while 97.9, short by 2.1 s, does not. A shortfall equal to the limit
// still counts as complete.
TEST(AudioImportDurationAssessment, allowsHalfAPercentBetweenTwoAndFiveSeconds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> source;
        double decoded;
        AudioImportDurationAssessment expected;
    };
    using A = AudioImportDurationAssessment;
    // Only a shortfall is suspicious: 12 s decoded from a 10 s source is complete. A source that
    // is missing, zero, negative or non-finite gives unavailable, and so does a decoded length of
    // zero, NaN or infinity. NaN needs a check of its own, because every ordered comparison with
    // it is false.
    const Case cases[] = {
        {100.0, 98.5, A::complete},              // tolerance raised to 2 s
        {100.0, 97.9, A::suspiciousShortfall},
        {3600.0, 3582.0, A::suspiciousShortfall}, // 0.5 % would be 18 s; capped at 5 s
        {3600.0, 3595.0, A::complete},
        {3600.0, 3594.9, A::suspiciousShortfall},
        {600.0, 597.0, A::complete},              // exactly 3 s
        {600.0, 596.99, A::suspiciousShortfall},
        {10.0, 12.0, A::complete},
        {std::nullopt, 10.0, A::unavailable},
        {0.0, 10.0, A::unavailable},
        {-5.0, 10.0, A::unavailable},
        {nan, 10.0, A::unavailable},
        {inf, 10.0, A::unavailable},
        {100.0, 0.0, A::unavailable},
        {100.0, nan, A::unavailable},
        {100.0, inf, A::unavailable},
    };
    for (const Case& c : cases) {
        // The -1 marks an absent source in the failure message alone; no row has -1 as its source,
        // so the trace stays unambiguous.
        SCOPED_TRACE(testing::Message() << "source=" << c.source.value_or(-1) << " decoded=" << c.decoded);
        EXPECT_EQ(assessImportDuration(c.source, c.decoded), c.expected);
    }
}
