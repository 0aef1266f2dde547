/*
 * Checks the receipt that records one speaker diarization run, from its settings at the start to
 * its end and its later reading from storage. atRunStart turns StartInputs into an in-progress
 * receipt, one of the mark methods ends it, and isValidStoredResult tells whether it vouches for a
 * stored result. On reading, reconcileStoredDiarizationReceipts sorts two slots: the run slot
 * keeps a receipt only if it is valid, and the last-attempt slot takes in what a stopped process
 * left behind. Generations tie a receipt to its result and grow from the larger of the two stored
 * ones.
 */
#include "library/receipts/DiarizationRunReceipt.h"

#include "library/receipts/ASRRouteReceipt.h"

#include "ReceiptSamples.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ReceiptSamples::fullDiarizationReceipt;
using DiarizationTerminal = DiarizationRunReceipt::Terminal;
using Reason = DiarizationRunReceipt::FailureReason;

namespace {

// Leaves the app build, speaker count, engine, compute units and thresholds alone, so tests that
// use it unchanged see their defaults. Creation time 1000.0 is the base for the wall durations
// expected further down.
DiarizationRunReceipt::StartInputs startInputs() {
    DiarizationRunReceipt::StartInputs inputs;
    inputs.operationID = ReceiptSamples::uuid("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d");
    inputs.generation = 6;
    inputs.createdAt = 1000.0;
    inputs.sourceType = u"meeting"_s;
    inputs.appVersion = u"2.4.1"_s;
    inputs.runtimeArchitecture = u"x86_64"_s;
    inputs.operatingSystemVersion = u"Linux 6.1"_s;
    // The ULL suffix matters: 8 shifted left by 30 is 8 GiB, or 8589934592, which does not fit in
    // a 32-bit int.
    inputs.physicalMemoryBytes = 8ULL << 30;
    inputs.modelArchive = u"nemotron3-v1.tar"_s;
    return inputs;
}

// Sets the four fields directly instead of calling a mark method, so it can build combinations
// those methods would not leave, such as a failed run with a persisted result.
DiarizationRunReceipt receiptWith(quint64 generation, DiarizationTerminal terminal, bool persisted,
                                  std::optional<quint64> resultGeneration) {
    DiarizationRunReceipt receipt = DiarizationRunReceipt::atRunStart(startInputs());
    receipt.generation = generation;
    receipt.terminal = terminal;
    receipt.resultPersisted = persisted;
    receipt.resultGeneration = resultGeneration;
    return receipt;
}

} // namespace

TEST(DiarizationRunReceipt, survivesJsonRoundTripWithEveryFieldSet) {
    const DiarizationRunReceipt receipt = fullDiarizationReceipt();
    EXPECT_EQ(DiarizationRunReceipt::fromJson(ReceiptSamples::throughText(receipt.toJson())), receipt);
}

TEST(DiarizationRunReceipt, followsStoredKeyRules) {
    // The first list holds keys that a receipt has from the start of a run; the second holds those
    // that can be absent. A new field has to be added to one of them.
    ReceiptSamples::expectStoredKeyRules(
        fullDiarizationReceipt(),
        {u"schemaVersion"_s, u"operationID"_s, u"generation"_s, u"createdAt"_s, u"sourceType"_s, u"mode"_s,
         u"clusteringThreshold"_s, u"minimumSegmentDurationSeconds"_s, u"appVersion"_s, u"appBuild"_s,
         u"runtimeArchitecture"_s, u"operatingSystemVersion"_s, u"physicalMemoryBytes"_s,
         u"refinementAttempted"_s, u"refinementCheckedCount"_s, u"refinementFlipCount"_s, u"refinementFailure"_s,
         u"terminal"_s, u"resultPersisted"_s},
        {u"completedAt"_s, u"requestedSpeakerCount"_s, u"sourceCommit"_s, u"sourceTree"_s,
         u"speechToolkitRevision"_s, u"modelManifestSHA256"_s, u"asrBackend"_s, u"asrModel"_s,
         u"requestedLanguage"_s, u"effectiveLanguage"_s, u"detectedLanguage"_s, u"inputCoverageRatio"_s,
         u"normalizedInputSHA256"_s, u"inputDurationSeconds"_s, u"inputByteCount"_s, u"rawClusterCount"_s,
         u"refinementInputCoverageRatio"_s, u"refinementNormalizedInputSHA256"_s, u"finalSpeakerCount"_s,
         u"finalTurnCount"_s, u"wallDurationSeconds"_s, u"failureReason"_s, u"resultGeneration"_s, u"engine"_s,
         u"modelArchive"_s, u"computeUnits"_s, u"feedBlockSeconds"_s, u"speakerCountMethod"_s,
         u"speakerCountOutcome"_s});
}

TEST(DiarizationRunReceipt, storesEnumerationsUnderCaseNames) {
    const std::pair<DiarizationRunReceipt::Mode, QStringView> modes[] = {
        {DiarizationRunReceipt::Mode::automatic, u"automatic"}, {DiarizationRunReceipt::Mode::exactCount, u"exactCount"}};
    for (const auto& [mode, raw] : modes) {
        EXPECT_EQ(diarizationModeRawText(mode), raw.toString());
        EXPECT_EQ(diarizationModeFromRaw(raw), mode);
    }
    const std::pair<DiarizationTerminal, QStringView> terminals[] = {
        {DiarizationTerminal::inProgress, u"inProgress"},
        {DiarizationTerminal::complete, u"complete"},
        {DiarizationTerminal::failed, u"failed"},
        {DiarizationTerminal::cancelled, u"cancelled"},
        {DiarizationTerminal::interrupted, u"interrupted"}};
    for (const auto& [terminal, raw] : terminals) {
        EXPECT_EQ(diarizationTerminalRawText(terminal), raw.toString());
        EXPECT_EQ(diarizationTerminalFromRaw(raw), terminal);
    }
    const std::pair<Reason, QStringView> reasons[] = {
        {Reason::noSpeakers, u"noSpeakers"},           {Reason::persistenceFailed, u"persistenceFailed"},
        {Reason::inferenceFailed, u"inferenceFailed"}, {Reason::cancelled, u"cancelled"},
        {Reason::processInterrupted, u"processInterrupted"}};
    for (const auto& [reason, raw] : reasons) {
        EXPECT_EQ(diarizationFailureReasonRawText(reason), raw.toString());
        EXPECT_EQ(diarizationFailureReasonFromRaw(raw), reason);
    }
    // The decoders match case and spelling exactly and give nullopt for anything else, so the
    // caller has to handle an unknown text.
    EXPECT_EQ(diarizationModeFromRaw(u"exact_count"), std::nullopt);
    EXPECT_EQ(diarizationTerminalFromRaw(u"Complete"), std::nullopt);
    EXPECT_EQ(diarizationFailureReasonFromRaw(u"no_speakers"), std::nullopt);
}

TEST(DiarizationRunReceipt, runStartRecordsSettingsAndLeavesResultsAbsent) {
    const DiarizationRunReceipt receipt = DiarizationRunReceipt::atRunStart(startInputs());
    EXPECT_EQ(receipt.schemaVersion, u"murmurscribe.diarization-run.v1"_s);
    EXPECT_EQ(receipt.generation, 6u);
    EXPECT_EQ(receipt.mode, DiarizationRunReceipt::Mode::automatic);
    EXPECT_EQ(receipt.clusteringThreshold, 0.5);
    // This is the float nearest to 0.2, widened to double. EXPECT_EQ compares doubles exactly, so
    // a plain 0.2 here would fail.
    EXPECT_EQ(receipt.minimumSegmentDurationSeconds, 0.20000000298023224);
    EXPECT_EQ(receipt.appVersion, u"2.4.1"_s);
    // startInputs sets no build, and the receipt then says "unavailable" instead of leaving the
    // key out: appBuild is among the keys that must be present.
    EXPECT_EQ(receipt.appBuild, u"unavailable"_s);
    EXPECT_EQ(receipt.terminal, DiarizationTerminal::inProgress);
    EXPECT_FALSE(receipt.resultPersisted);
    EXPECT_FALSE(receipt.refinementAttempted || receipt.refinementFailure);
    EXPECT_EQ(receipt.refinementCheckedCount, 0);
    EXPECT_EQ(receipt.refinementFlipCount, 0);
    EXPECT_EQ(receipt.engine, u"nemotron3"_s);
    EXPECT_EQ(receipt.computeUnits, u"all"_s);
    EXPECT_EQ(receipt.feedBlockSeconds, 30.0);
    // The method says how a requested count was met, so it stays unset when no count was
    // requested.
    EXPECT_EQ(receipt.speakerCountMethod, std::nullopt);
    const QJsonObject object = receipt.toJson();
    // An unset optional must leave no key in the JSON at all. Here that covers the results, the
    // requested count and everything that would come from a route receipt, since startInputs
    // supplies none.
    for (QStringView absent : {u"completedAt", u"requestedSpeakerCount", u"asrBackend", u"asrModel",
                               u"requestedLanguage", u"effectiveLanguage", u"detectedLanguage",
                               u"inputCoverageRatio", u"normalizedInputSHA256", u"rawClusterCount",
                               u"finalSpeakerCount", u"finalTurnCount", u"wallDurationSeconds", u"failureReason",
                               u"resultGeneration", u"speakerCountOutcome"})
        EXPECT_FALSE(object.contains(absent)) << absent.toString().toStdString();
}

TEST(DiarizationRunReceipt, exactCountRunRecordsCountAndActivityMethod) {
    DiarizationRunReceipt::StartInputs inputs = startInputs();
    // Setting the count is enough: atRunStart derives the exactCount mode from it and fills in
    // "activity" as the method.
    inputs.requestedSpeakerCount = 2;
    const DiarizationRunReceipt receipt = DiarizationRunReceipt::atRunStart(inputs);
    EXPECT_EQ(receipt.mode, DiarizationRunReceipt::Mode::exactCount);
    EXPECT_EQ(receipt.requestedSpeakerCount, 2);
    EXPECT_EQ(receipt.speakerCountMethod, u"activity"_s);
}

// The ONNX models' facts: their engine, file names and units, no feed
// blocks, the count met by clustering; stored and read back as they are.
TEST(DiarizationRunReceipt, runStartRecordsTheDiarizerItWasGiven) {
    DiarizationRunReceipt::StartInputs inputs = startInputs();
    inputs.requestedSpeakerCount = 4;
    inputs.engine = u"sherpa-onnx"_s;
    inputs.modelArchive = u"model.onnx+embedding.onnx"_s;
    inputs.computeUnits = u"cpu"_s;
    // This has to be set explicitly, because inputs left alone give feed blocks of 30.0 s.
    inputs.feedBlockSeconds = std::nullopt;
    inputs.clusteringThreshold = 0.75;
    inputs.minimumSegmentDurationSeconds = 0.25;
    // Replaces the "activity" that a run with a requested count would otherwise record.
    inputs.speakerCountMethod = u"clustering"_s;
    const DiarizationRunReceipt receipt = DiarizationRunReceipt::atRunStart(inputs);
    EXPECT_EQ(receipt.engine, u"sherpa-onnx"_s);
    EXPECT_EQ(receipt.modelArchive, u"model.onnx+embedding.onnx"_s);
    EXPECT_EQ(receipt.computeUnits, u"cpu"_s);
    EXPECT_EQ(receipt.feedBlockSeconds, std::nullopt);
    EXPECT_EQ(receipt.clusteringThreshold, 0.75);
    EXPECT_EQ(receipt.minimumSegmentDurationSeconds, 0.25);
    EXPECT_EQ(receipt.speakerCountMethod, u"clustering"_s);
    const QJsonObject object = receipt.toJson();
    // The absent key must also read back as absent. If fromJson put in the usual 30.0, the
    // comparison below would fail.
    EXPECT_FALSE(object.contains(u"feedBlockSeconds"));
    EXPECT_EQ(DiarizationRunReceipt::fromJson(object), receipt);
}

TEST(DiarizationRunReceipt, runStartCopiesRouteReceiptAndFallsBackToOwnedMediaDigest) {
    ASRRouteReceipt route = ReceiptSamples::fullRouteReceipt();
    DiarizationRunReceipt::StartInputs inputs = startInputs();
    // The inputs hold only a pointer, so the route must outlive each atRunStart call. The same
    // pointer lets the second call below see the digest removed from route without touching inputs
    // again.
    inputs.routeReceipt = &route;
    inputs.ownedMediaSHA256 = u"0wned"_s;
    DiarizationRunReceipt receipt = DiarizationRunReceipt::atRunStart(inputs);
    EXPECT_EQ(receipt.asrBackend, route.backend);
    EXPECT_EQ(receipt.asrModel, route.model);
    EXPECT_EQ(receipt.requestedLanguage, route.requestedLanguage);
    EXPECT_EQ(receipt.effectiveLanguage, route.effectiveLanguage);
    EXPECT_EQ(receipt.detectedLanguage, route.detectedLanguage);
    EXPECT_EQ(receipt.inputCoverageRatio, route.inputCoverageRatio);
    // Both digests are available at this point, and the one from the route receipt wins; the owned
    // media digest is only a fallback.
    EXPECT_EQ(receipt.normalizedInputSHA256, route.normalizedInputSHA256);

    route.normalizedInputSHA256.reset();
    // The first receipt held copies, so a new one has to be built for the change in route to show.
    receipt = DiarizationRunReceipt::atRunStart(inputs);
    EXPECT_EQ(receipt.normalizedInputSHA256, u"0wned"_s);
}

TEST(DiarizationRunReceipt, nextGenerationFollowsTheLargerStoredGeneration) {
    // With nothing stored, counting starts at 1, so no run gets generation 0.
    EXPECT_EQ(DiarizationRunReceipt::nextGeneration(std::nullopt, std::nullopt), 1u);
    const DiarizationRunReceipt three = receiptWith(3, DiarizationTerminal::complete, true, 3);
    const DiarizationRunReceipt five = receiptWith(5, DiarizationTerminal::failed, false, std::nullopt);
    // The larger generation plus one is used, whichever slot holds it: 3 and 5 give 6 in either
    // order. A failed attempt uses up its number as well, so a later run can't share a generation
    // with it.
    EXPECT_EQ(DiarizationRunReceipt::nextGeneration(three, five), 6u);
    EXPECT_EQ(DiarizationRunReceipt::nextGeneration(five, three), 6u);
    EXPECT_EQ(DiarizationRunReceipt::nextGeneration(std::nullopt, three), 4u);
}

TEST(DiarizationRunReceipt, validStoredResultNeedsCompletePersistedAndMatchingGeneration) {
    // The valid case comes first, and each line after it breaks one condition: not persisted,
    // result from generation 3, no result generation, and a terminal other than complete. All
    // three conditions must hold together.
    EXPECT_TRUE(receiptWith(4, DiarizationTerminal::complete, true, 4).isValidStoredResult());
    EXPECT_FALSE(receiptWith(4, DiarizationTerminal::complete, false, 4).isValidStoredResult());
    EXPECT_FALSE(receiptWith(4, DiarizationTerminal::complete, true, 3).isValidStoredResult());
    EXPECT_FALSE(receiptWith(4, DiarizationTerminal::complete, true, std::nullopt).isValidStoredResult());
    EXPECT_FALSE(receiptWith(4, DiarizationTerminal::failed, true, 4).isValidStoredResult());
}

TEST(DiarizationRunReceipt, endsOfARunSetTerminalReasonAndDuration) {
    DiarizationRunReceipt none = DiarizationRunReceipt::atRunStart(startInputs());
    // Finding no speakers ends the run as failed, with a reason of its own, and stores no result.
    // The duration is the end time less createdAt: 1012.5 - 1000.0 = 12.5.
    none.markNoSpeakers(1012.5);
    EXPECT_EQ(none.terminal, DiarizationTerminal::failed);
    EXPECT_EQ(none.failureReason, Reason::noSpeakers);
    EXPECT_EQ(none.completedAt, 1012.5);
    EXPECT_EQ(none.wallDurationSeconds, 12.5);
    EXPECT_FALSE(none.resultPersisted);
    EXPECT_EQ(none.resultGeneration, std::nullopt);

    DiarizationRunReceipt success = DiarizationRunReceipt::atRunStart(startInputs());
    // Planted so that the check below proves markSucceeded clears an old reason; on a fresh
    // receipt it would be empty anyway.
    success.failureReason = Reason::inferenceFailed;
    success.markSucceeded(3, 1030.0);
    EXPECT_EQ(success.terminal, DiarizationTerminal::complete);
    EXPECT_EQ(success.failureReason, std::nullopt);
    EXPECT_EQ(success.finalSpeakerCount, 3);
    // markSucceeded copies the receipt's own generation, 6 here, into resultGeneration. Without
    // that match isValidStoredResult would reject the run just finished.
    EXPECT_EQ(success.resultGeneration, success.generation);
    EXPECT_TRUE(success.resultPersisted);
    EXPECT_TRUE(success.isValidStoredResult());

    DiarizationRunReceipt cancelled = DiarizationRunReceipt::atRunStart(startInputs());
    // The first argument separates a cancelled run from a failed one and sets both terminal and
    // reason: true gives cancelled for each, false gives failed with inferenceFailed.
    cancelled.markStopped(true, 1001.0);
    EXPECT_EQ(cancelled.terminal, DiarizationTerminal::cancelled);
    EXPECT_EQ(cancelled.failureReason, Reason::cancelled);

    DiarizationRunReceipt failed = DiarizationRunReceipt::atRunStart(startInputs());
    failed.markStopped(false, 1001.0);
    EXPECT_EQ(failed.terminal, DiarizationTerminal::failed);
    EXPECT_EQ(failed.failureReason, Reason::inferenceFailed);

    // A clock set back during the run must not give a negative duration.
    DiarizationRunReceipt clockBack = DiarizationRunReceipt::atRunStart(startInputs());
    // The plain difference is 900.0 - 1000.0 = -100.0, which is raised to 0.0.
    clockBack.markStopped(false, 900.0);
    EXPECT_EQ(clockBack.wallDurationSeconds, 0.0);
}

TEST(DiarizationRunReceipt, readingMovesAnUnstoredResultToTheLastAttempt) {
    // Terminal and generation look right, but the result was never persisted, so the receipt may
    // not stay in the run slot.
    std::optional<DiarizationRunReceipt> run = receiptWith(3, DiarizationTerminal::complete, false, 3);
    std::optional<DiarizationRunReceipt> last;
    // The copy is needed because the call changes both optionals in place. Equality afterwards
    // also shows that a complete receipt moves over as it is, without being marked interrupted at
    // 2000.0.
    const DiarizationRunReceipt moved = *run;
    reconcileStoredDiarizationReceipts(run, last, 2000.0);
    EXPECT_EQ(run, std::nullopt);
    EXPECT_EQ(last, moved);
}

TEST(DiarizationRunReceipt, readingDropsAnUnstoredResultWhenALastAttemptExists) {
    std::optional<DiarizationRunReceipt> run = receiptWith(3, DiarizationTerminal::complete, false, 3);
    // An occupied slot is not overwritten: the generation 3 receipt is dropped, and the failed
    // generation 4 attempt stays unchanged.
    std::optional<DiarizationRunReceipt> last = receiptWith(4, DiarizationTerminal::failed, false, std::nullopt);
    const DiarizationRunReceipt kept = *last;
    reconcileStoredDiarizationReceipts(run, last, 2000.0);
    EXPECT_EQ(run, std::nullopt);
    EXPECT_EQ(last, kept);
}

TEST(DiarizationRunReceipt, readingKeepsAValidStoredResult) {
    std::optional<DiarizationRunReceipt> run = receiptWith(3, DiarizationTerminal::complete, true, 3);
    // Both slots hold the same valid receipt. Reading leaves the two alone and does not empty one
    // as a duplicate.
    std::optional<DiarizationRunReceipt> last = run;
    const DiarizationRunReceipt kept = *run;
    reconcileStoredDiarizationReceipts(run, last, 2000.0);
    EXPECT_EQ(run, kept);
    EXPECT_EQ(last, kept);
}

TEST(DiarizationRunReceipt, readingInterruptsALastAttemptStillInProgress) {
    std::optional<DiarizationRunReceipt> run = receiptWith(3, DiarizationTerminal::complete, true, 3);
    // Still in progress, yet marked persisted with a matching result generation, so the checks
    // below can show that interrupting clears both. A receipt that kept them would go on claiming
    // a result.
    std::optional<DiarizationRunReceipt> last = receiptWith(4, DiarizationTerminal::inProgress, true, 4);
    reconcileStoredDiarizationReceipts(run, last, 2000.0);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->terminal, DiarizationTerminal::interrupted);
    EXPECT_EQ(last->failureReason, Reason::processInterrupted);
    // The completion time is the time of reading, passed in by the caller, since the stopped
    // process left none.
    EXPECT_EQ(last->completedAt, 2000.0);
    EXPECT_EQ(last->resultGeneration, std::nullopt);
    EXPECT_FALSE(last->resultPersisted);
    // Interrupting the last attempt does not affect the valid generation 3 result in the run slot.
    EXPECT_TRUE(run);

    // An in-progress run receipt lands in the empty last-attempt slot and is interrupted there.
    std::optional<DiarizationRunReceipt> crashedRun = receiptWith(7, DiarizationTerminal::inProgress, false, std::nullopt);
    std::optional<DiarizationRunReceipt> noLast;
    // The order inside the call matters: the move comes first and the check for unfinished
    // attempts second. The other way round, the slot would be empty when checked, and the receipt
    // would end up there still in progress.
    reconcileStoredDiarizationReceipts(crashedRun, noLast, 3000.0);
    EXPECT_EQ(crashedRun, std::nullopt);
    ASSERT_TRUE(noLast);
    // The moved receipt keeps its generation, so nextGeneration would go on to 8 and not reuse 7.
    EXPECT_EQ(noLast->generation, 7u);
    EXPECT_EQ(noLast->terminal, DiarizationTerminal::interrupted);
}
