/*
 * Covers the execution receipt from the start of a run to its end: the initial receipt, the
 * merging of speech segments into windows, the outcome derived from those windows, and the rescue
 * decision. The storage tests check the JSON form of the receipt and its nested records, including
 * values that must be refused. Most rule tests are tables whose rows carry a label or reason that
 * SCOPED_TRACE prints on failure.
 */
#include "library/receipts/VirevidExecutionReceipt.h"

#include "ReceiptSamples.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ReceiptSamples::fullVirevidExecution;
using Terminal = VirevidExecutionResultReceipt::Terminal;
using WindowEnd = VirevidWindowReceipt::Terminal;

namespace {

// Sets just the identifier and the end state. The remaining fields keep their defaults, so a test
// built on it can depend on these two alone.
VirevidWindowReceipt window(const char* id, WindowEnd end) {
    VirevidWindowReceipt receipt;
    receipt.windowID = QString::fromLatin1(id);
    receipt.terminal = end;
    return receipt;
}

} // namespace

TEST(VirevidExecutionReceipt, survivesJsonRoundTripWithEveryFieldSet) {
    const VirevidExecutionReceipt receipt = fullVirevidExecution();
    EXPECT_EQ(VirevidExecutionReceipt::fromJson(ReceiptSamples::throughText(receipt.toJson())), receipt);
}

TEST(VirevidExecutionReceipt, followsStoredKeyRules) {
    ReceiptSamples::expectStoredKeyRules(fullVirevidExecution(),
                                         {u"operationID"_s, u"generation"_s, u"inputSampleCount"_s, u"sampleRate"_s,
                                          u"segmentation"_s, u"expectedWindowCount"_s, u"windows"_s, u"result"_s},
                                         {u"detector"_s, u"rescue"_s});
}

// The test above damages only top-level keys, so each nested record gets its own pass here.
// windows.front() is used because the sample's second window has no fingerprint and would fail the
// check that every key is written.
TEST(VirevidExecutionReceipt, nestedRecordsFollowStoredKeyRules) {
    const VirevidExecutionReceipt full = fullVirevidExecution();
    ReceiptSamples::expectStoredKeyRules(*full.detector,
                                         {u"policy"_s, u"rawSegmentCount"_s, u"mergedWindowCount"_s,
                                          u"coveredSamples"_s, u"bracketDisagreement"_s},
                                         {u"vadModelSHA256"_s, u"bracketProbeMinSpeechMS"_s,
                                          u"bracketSegmentCount"_s});
    ReceiptSamples::expectStoredKeyRules(full.detector->policy,
                                         {u"threshold"_s, u"minSpeechDurationMS"_s, u"minSilenceDurationMS"_s,
                                          u"maxSpeechDurationSeconds"_s, u"speechPadMS"_s, u"maxMergeGapSeconds"_s,
                                          u"maxWindowDurationSeconds"_s},
                                         {});
    ReceiptSamples::expectStoredKeyRules(full.windows.front(),
                                         {u"windowID"_s, u"startSample"_s, u"endSample"_s, u"attempt"_s,
                                          u"terminal"_s, u"segmentCount"_s},
                                         {u"backendRC"_s, u"outputFingerprint"_s});
    ReceiptSamples::expectStoredKeyRules(*full.rescue,
                                         {u"reason"_s, u"probeMinSpeechMS"_s, u"attempted"_s, u"terminal"_s}, {});
    ReceiptSamples::expectStoredKeyRules(full.result, {u"terminal"_s, u"persisted"_s}, {});
}

// One bad window must fail the whole receipt rather than be dropped. "timedOut" has the right type
// but names no known end state, and 7 is not an object at all.
TEST(VirevidExecutionReceipt, aWindowThatCannotBeReadMakesTheReceiptUnreadable) {
    QJsonObject object = fullVirevidExecution().toJson();
    QJsonArray windows = object.value(u"windows").toArray();
    QJsonObject second = windows.at(1).toObject();
    second.insert(u"terminal", u"timedOut"_s);
    // QJsonObject and QJsonArray hand out copies, so the edited window has to be put back into the
    // array and the array back into the object. Without both steps the receipt would be read
    // unchanged.
    windows.replace(1, second);
    object.insert(u"windows", windows);
    EXPECT_THROW(VirevidExecutionReceipt::fromJson(object), StoredJsonError);

    windows.replace(1, 7);
    object.insert(u"windows", windows);
    EXPECT_THROW(VirevidExecutionReceipt::fromJson(object), StoredJsonError);
}

// 4294967296 is 2^32, a whole number whose low 32 bits are all zero. Cutting it to 32 bits would
// give 0, the value this window already had, so the loss would be invisible without a range check.
TEST(VirevidExecutionReceipt, rejectsThirtyTwoBitFieldsOutOfRange) {
    QJsonObject object = fullVirevidExecution().toJson();
    QJsonArray windows = object.value(u"windows").toArray();
    QJsonObject first = windows.at(0).toObject();
    first.insert(u"backendRC", 4294967296.0);
    windows.replace(0, first);
    object.insert(u"windows", windows);
    EXPECT_THROW(VirevidExecutionReceipt::fromJson(object), StoredJsonError);
}

// 0.6f widened to double is about 0.60000002, so comparing with 0.6 fails unless the value is
// written through its shortest decimal form. 28 is exact in both types and would pass either way.
// The test also pins the default policy, on which the merge tests below depend.
TEST(VirevidExecutionReceipt, writesSinglePrecisionPolicyValuesInShortestForm) {
    const QJsonObject policy = VirevidVADPolicyReceipt{}.toJson();
    EXPECT_EQ(policy.value(u"threshold").toDouble(), 0.6);
    EXPECT_EQ(policy.value(u"maxSpeechDurationSeconds").toDouble(), 28.0);
    EXPECT_EQ(policy.value(u"minSpeechDurationMS").toInteger(), 250);
    EXPECT_EQ(policy.value(u"minSilenceDurationMS").toInteger(), 800);
    EXPECT_EQ(policy.value(u"speechPadMS").toInteger(), 300);
    EXPECT_EQ(policy.value(u"maxMergeGapSeconds").toDouble(), 4.0);
    EXPECT_EQ(policy.value(u"maxWindowDurationSeconds").toDouble(), 28.0);
}

// With segmentation the receipt starts with no expected windows; a single pass expects one from
// the start. Both start without recorded windows in the segmented case checked here, and the
// sample rate is 16000, so 48000 samples stand for 3 s.
TEST(VirevidExecutionReceipt, runStartDependsOnSegmentation) {
    const QUuid id = QUuid::createUuid();
    const VirevidExecutionReceipt segmented = VirevidExecutionReceipt::atRunStart(id, 4, 48000, true);
    EXPECT_EQ(segmented.operationID, id);
    EXPECT_EQ(segmented.generation, 4u);
    EXPECT_EQ(segmented.inputSampleCount, 48000);
    EXPECT_EQ(segmented.sampleRate, 16000);
    EXPECT_EQ(segmented.segmentation, u"silero_vad"_s);
    EXPECT_EQ(segmented.expectedWindowCount, 0);
    EXPECT_TRUE(segmented.windows.empty());
    EXPECT_FALSE(segmented.detector || segmented.rescue);
    EXPECT_EQ(segmented.result, (VirevidExecutionResultReceipt{Terminal::inProgress, false}));

    const VirevidExecutionReceipt single = VirevidExecutionReceipt::atRunStart(id, 5, 48000, false);
    EXPECT_EQ(single.segmentation, u"native_single_pass"_s);
    EXPECT_EQ(single.expectedWindowCount, 1);
}

// Cancellation comes first, whether it arrives as the flag or as a window that was not attempted.
// Next, a failed window or a set of windows that does not match the expected count gives
// needsAttention, even beside a success. After that one success is enough for complete, and
// windows that are all empty give noSpeech.
TEST(VirevidExecutionReceipt, derivesOutcomeFromWindows) {
    struct Case {
        const char* what;
        qint64 expected;
        std::vector<VirevidWindowReceipt> windows;
        // The two rows without windows differ only in this flag: true gives needsAttention, false
        // gives noSpeech. In the "all empty" row it is true and the outcome is still noSpeech.
        bool speechSuspected;
        bool cancelled;
        Terminal outcome;
    };
    // For n expected windows the identifiers must be w0 to w(n-1), once each, in whatever order.
    // With 2 expected, w0 and w0 fail, w0 and w2 fail, but w1 followed by w0 is accepted.
    const Case cases[] = {
        {"missing second window", 2, {window("w0", WindowEnd::succeeded)}, true, false, Terminal::needsAttention},
        {"all empty", 2, {window("w0", WindowEnd::empty), window("w1", WindowEnd::empty)}, true, false,
         Terminal::noSpeech},
        {"one success among empties", 3,
         {window("w0", WindowEnd::empty), window("w1", WindowEnd::succeeded), window("w2", WindowEnd::empty)}, true,
         false, Terminal::complete},
        {"failure wins over success", 2, {window("w0", WindowEnd::failed), window("w1", WindowEnd::succeeded)}, true,
         false, Terminal::needsAttention},
        {"cancelled run with all succeeded", 2,
         {window("w0", WindowEnd::succeeded), window("w1", WindowEnd::succeeded)}, true, true,
         Terminal::cancelledPartial},
        {"window not attempted", 2, {window("w0", WindowEnd::succeeded), window("w1", WindowEnd::notAttemptedCancelled)},
         true, false, Terminal::cancelledPartial},
        {"no windows expected, speech suspected", 0, {}, true, false, Terminal::needsAttention},
        {"no windows expected, no speech suspected", 0, {}, false, false, Terminal::noSpeech},
        {"duplicate identifiers", 2, {window("w0", WindowEnd::succeeded), window("w0", WindowEnd::succeeded)}, true,
         false, Terminal::needsAttention},
        {"misnumbered identifiers", 2, {window("w0", WindowEnd::succeeded), window("w2", WindowEnd::succeeded)}, true,
         false, Terminal::needsAttention},
        {"more windows than expected", 1, {window("w0", WindowEnd::succeeded), window("w1", WindowEnd::succeeded)},
         true, false, Terminal::needsAttention},
        {"recorded out of order", 2, {window("w1", WindowEnd::succeeded), window("w0", WindowEnd::empty)}, true, false,
         Terminal::complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(deriveExecutionTerminal(c.expected, c.windows, c.speechSuspected, c.cancelled), c.outcome);
    }
}

// These texts are part of the stored format, so changing one would make receipts already written
// with it unreadable. Each pair is checked in both directions to keep writing and reading in step.
TEST(VirevidExecutionReceipt, storesOutcomeEnumerationsUnderCaseNames) {
    const std::pair<Terminal, QStringView> outcomes[] = {
        {Terminal::inProgress, u"inProgress"}, {Terminal::complete, u"complete"}, {Terminal::noSpeech, u"noSpeech"},
        {Terminal::needsAttention, u"needsAttention"}, {Terminal::cancelledPartial, u"cancelledPartial"},
    };
    for (const auto& [terminal, raw] : outcomes) {
        EXPECT_EQ(virevidExecutionTerminalRawText(terminal), raw.toString());
        EXPECT_EQ(virevidExecutionTerminalFromRaw(raw), terminal);
    }
    const std::pair<WindowEnd, QStringView> windowEnds[] = {
        {WindowEnd::succeeded, u"succeeded"}, {WindowEnd::empty, u"empty"}, {WindowEnd::failed, u"failed"},
        {WindowEnd::cancelled, u"cancelled"}, {WindowEnd::notAttemptedCancelled, u"notAttemptedCancelled"},
    };
    for (const auto& [terminal, raw] : windowEnds) {
        EXPECT_EQ(virevidWindowTerminalRawText(terminal), raw.toString());
        EXPECT_EQ(virevidWindowTerminalFromRaw(raw), terminal);
    }
    using Rescue = VirevidRescueReceipt::Terminal;
    const std::pair<Rescue, QStringView> rescueEnds[] = {
        {Rescue::notNeeded, u"notNeeded"}, {Rescue::noCandidate, u"noCandidate"}, {Rescue::succeeded, u"succeeded"},
        {Rescue::empty, u"empty"},         {Rescue::failed, u"failed"},           {Rescue::cancelled, u"cancelled"},
    };
    for (const auto& [terminal, raw] : rescueEnds) {
        EXPECT_EQ(virevidRescueTerminalRawText(terminal), raw.toString());
        EXPECT_EQ(virevidRescueTerminalFromRaw(raw), terminal);
    }
    // Matching is exact in spelling and case. An unknown text gives nullopt instead of a default
    // end state, so the caller can tell it from a real one.
    EXPECT_EQ(virevidExecutionTerminalFromRaw(u"in_progress"), std::nullopt);
    EXPECT_EQ(virevidWindowTerminalFromRaw(u"Succeeded"), std::nullopt);
    EXPECT_EQ(virevidRescueTerminalFromRaw(u"not_needed"), std::nullopt);
}

// The reason text alone settles both fields. notNeeded appears with attempted false and with
// attempted true, so the end state cannot be read without the flag; for an attempted rescue,
// terminalAfterAttempt gives the end state that follows from the run.
TEST(VirevidRescueReceipt, initialDecisionFollowsReason) {
    using Rescue = VirevidRescueReceipt::Terminal;
    struct Case {
        QStringView reason;
        bool attempted;
        Rescue terminal;
    };
    const Case cases[] = {
        {u"shipped_detector_found_speech", false, Rescue::notNeeded},
        {u"250ms_zero_100ms_speech_candidate", true, Rescue::notNeeded},
        {u"shipped_detector_zero", false, Rescue::noCandidate},
        {u"shipped_detector_zero_probe_unavailable", false, Rescue::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toString().toStdString());
        const std::optional<VirevidRescueReceipt> rescue = VirevidRescueReceipt::forReason(c.reason);
        // Must be an ASSERT: the lines below dereference the optional, and an unknown reason gives
        // nullopt.
        ASSERT_TRUE(rescue);
        EXPECT_EQ(rescue->reason, c.reason.toString());
        EXPECT_EQ(rescue->probeMinSpeechMS, 100);
        EXPECT_EQ(rescue->attempted, c.attempted);
        EXPECT_EQ(rescue->terminal, c.terminal);
    }
    EXPECT_EQ(VirevidRescueReceipt::forReason(u"detector_zero"), std::nullopt);
}

// The windows do not outrank the outcome of the run. A complete run counts as succeeded even with
// an empty window, and a cancelled run stays cancelled even with a failed one.
TEST(VirevidRescueReceipt, attemptedRescueEndFollowsOutcome) {
    using Rescue = VirevidRescueReceipt::Terminal;
    const std::vector<VirevidWindowReceipt> failedOne = {window("w0", WindowEnd::failed)};
    const std::vector<VirevidWindowReceipt> emptyOne = {window("w0", WindowEnd::empty)};
    EXPECT_EQ(VirevidRescueReceipt::terminalAfterAttempt(Terminal::complete, emptyOne), Rescue::succeeded);
    EXPECT_EQ(VirevidRescueReceipt::terminalAfterAttempt(Terminal::cancelledPartial, failedOne), Rescue::cancelled);
    EXPECT_EQ(VirevidRescueReceipt::terminalAfterAttempt(Terminal::needsAttention, failedOne), Rescue::failed);
    EXPECT_EQ(VirevidRescueReceipt::terminalAfterAttempt(Terminal::noSpeech, emptyOne), Rescue::empty);
}

TEST(VirevidDetectorReceipt, mergesSegmentsWithinGapAndLengthLimits) {
    // The defaults allow a gap of up to 4 s and a window of up to 28 s. The gap between 13 and
    // 13.5 s is well within the first limit, so it is the length limit that separates those
    // segments.
    const VirevidVADPolicyReceipt policy;
    const qint64 input = 60 * 16000;
    // 0-2 and 5-7 merge (gap 3 s); 12-13 opens a window (gap 5 s); 13.5-41 would
    // make that window 29 s long, so it opens its own; 59.95-70 is clipped to
    // 800 samples and dropped.
    const std::vector<std::pair<double, double>> segments = {
        {0.0, 2.0}, {5.0, 7.0}, {12.0, 13.0}, {13.5, 41.0}, {59.95, 70.0}};
    const std::vector<VirevidSampleWindow> windows = mergeSpeechSegmentsIntoWindows(segments, policy, input);
    // Limits are in samples at 16000 per second, so 13.5 s becomes 216000. That last window is
    // 27.5 s long and fits by itself.
    const std::vector<VirevidSampleWindow> expected = {
        {0, 7 * 16000}, {12 * 16000, 13 * 16000}, {216000, 41 * 16000}};
    EXPECT_EQ(windows, expected);
}

// 1.0 to 1.0625 s is 1000 samples, under the 1600 that make a tenth of a second, and is dropped.
// 10.0 to 10.125 s is 2000 samples and stays. The gap of almost 9 s keeps the two from merging,
// which would have saved the short one.
TEST(VirevidDetectorReceipt, dropsWindowsShorterThanATenthOfASecond) {
    const VirevidVADPolicyReceipt policy;
    const std::vector<VirevidSampleWindow> windows =
        mergeSpeechSegmentsIntoWindows({{1.0, 1.0625}, {10.0, 10.125}}, policy, 20 * 16000);
    const std::vector<VirevidSampleWindow> expected = {{160000, 162000}};
    EXPECT_EQ(windows, expected);
}
