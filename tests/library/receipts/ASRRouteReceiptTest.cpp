/*
 * Checks how an ASRRouteReceipt is filled and stored. A receipt starts in atDispatch with what was
 * requested and a placeholder segmentation, and the record methods then overwrite parts of it with
 * what the run really did. The tests follow that order, and also check that JSON keeps the fields,
 * that unset optional fields leave no key, and that a damaged nested record is refused.
 */
#include "library/receipts/ASRRouteReceipt.h"

#include "ReceiptSamples.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ReceiptSamples::fullRouteReceipt;

namespace {

// These keys are written even when nothing has been detected yet: detectedLanguage and
// fallbackReason then hold "unavailable" and "none" instead of being left out.
const QStringList kRequiredKeys = {u"createdAt"_s,         u"backend"_s,          u"model"_s,
                                   u"requestedLanguage"_s, u"effectiveLanguage"_s, u"detectedLanguage"_s,
                                   u"fallbackReason"_s,    u"segmentation"_s};

} // namespace

TEST(ASRRouteReceipt, survivesJsonRoundTripWithEveryFieldSet) {
    const ASRRouteReceipt receipt = fullRouteReceipt();
    const ASRRouteReceipt read = ASRRouteReceipt::fromJson(ReceiptSamples::throughText(receipt.toJson()));
    EXPECT_EQ(read, receipt);
    // This is 2^53 + 1, the first whole number a double cannot hold. If the value passed through a
    // double on its way, it would come back as 9007199254740992.
    EXPECT_EQ(read.virevidExecution->generation, 9007199254740993ULL);
}

TEST(ASRRouteReceipt, followsStoredKeyRules) {
    ReceiptSamples::expectStoredKeyRules(fullRouteReceipt(), kRequiredKeys,
                                         {u"detectionConfidence"_s, u"resolvedLocaleIdentifier"_s,
                                          u"runtimeOSVersion"_s, u"runtimeOSBuild"_s, u"systemAssetState"_s,
                                          u"audioPreparation"_s, u"inputCoverageRatio"_s,
                                          u"normalizedInputSHA256"_s, u"virevidExecution"_s});
}

TEST(ASRRouteReceipt, encodesOnlyTheEightRequiredKeysWithoutOptionalFields) {
    const ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(10.0, u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s,
                                                                u"auto"_s, u"model_auto"_s, true);
    QStringList keys = receipt.toJson().keys();
    QStringList expected = kRequiredKeys;
    // The order of the keys carries no meaning, and kRequiredKeys is not alphabetical, so both
    // lists are sorted before comparing.
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
}

// A missing execution record is fine, but one that is present and incomplete must throw. Treating
// it as absent would silently lose what was stored.
TEST(ASRRouteReceipt, anUnreadableExecutionRecordMakesTheReceiptUnreadable) {
    QJsonObject object = fullRouteReceipt().toJson();
    QJsonObject execution = object.value(u"virevidExecution").toObject();
    execution.remove(u"windows");
    // toObject returned a copy, so the shortened record has to be put back for the removal to
    // reach the receipt's JSON.
    object.insert(u"virevidExecution", execution);
    EXPECT_THROW(ASRRouteReceipt::fromJson(object), StoredJsonError);
}

TEST(ASRRouteReceipt, equalityComparesEveryField) {
    const ASRRouteReceipt receipt = fullRouteReceipt();
    ASRRouteReceipt other = receipt;
    EXPECT_EQ(other, receipt);
    // The change sits deep inside the nested record, so equality has to compare the windows'
    // contents and not just whether a record is there.
    other.virevidExecution->windows.back().segmentCount += 1;
    EXPECT_NE(other, receipt);
    // Starting again from an equal copy makes the cleared confidence the sole difference.
    other = receipt;
    other.detectionConfidence.reset();
    EXPECT_NE(other, receipt);
}

TEST(ASRRouteReceipt, dispatchRecordsPlaceholderRoutePerBackend) {
    // The last two rows pin the fallback: a name that is not recognised gets the parakeet route,
    // and names are matched by case, so "Virevid" is not "virevid".
    const std::pair<QStringView, QStringView> cases[] = {
        {u"virevid", u"virevid_pending_audio"},
        {u"parakeet", u"parakeet_native_token_timing"},
        {u"senseVoice", u"sensevoice_pending_audio"},
        {u"qwen3Asr17BMLX8Bit", u"qwen3_30s_energy_chunks"},
        {u"appleSpeechTranscriber", u"apple_speechanalyzer_file"},
        {u"whisperKit", u"parakeet_native_token_timing"},
        {u"Virevid", u"parakeet_native_token_timing"},
    };
    for (const auto& [backend, route] : cases)
        EXPECT_EQ(ASRRouteReceipt::dispatchSegmentation(backend), route.toString()) << backend.toString().toStdString();
}

TEST(ASRRouteReceipt, dispatchStartsWithoutDetectionOrFallback) {
    const ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(1765000000.5, u"senseVoice"_s,
                                                                u"sensevoice-small-mlx"_s, u"ja"_s, u"ja"_s, true);
    // An exact comparison works here because a fraction of .5 is held exactly by a double.
    EXPECT_EQ(receipt.createdAt, 1765000000.5);
    EXPECT_EQ(receipt.backend, u"senseVoice"_s);
    EXPECT_EQ(receipt.model, u"sensevoice-small-mlx"_s);
    EXPECT_EQ(receipt.requestedLanguage, u"ja"_s);
    EXPECT_EQ(receipt.effectiveLanguage, u"ja"_s);
    EXPECT_EQ(receipt.detectedLanguage, u"unavailable"_s);
    EXPECT_EQ(receipt.detectionConfidence, std::nullopt);
    EXPECT_EQ(receipt.fallbackReason, u"none"_s);
    EXPECT_EQ(receipt.segmentation, u"sensevoice_pending_audio"_s);
    // Eight keys are the required ones alone, so dispatch has set no optional field.
    EXPECT_EQ(receipt.toJson().size(), 8);
}

// The last argument says whether the language is supported. When it is false, the requested
// language stays on record while the effective one becomes "unavailable", so the receipt shows
// both the wish and the refusal.
TEST(ASRRouteReceipt, unsupportedLanguageRecordsTheRefusal) {
    const ASRRouteReceipt receipt =
        ASRRouteReceipt::atDispatch(5.0, u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s, u"ko"_s, u"ko"_s, false);
    EXPECT_EQ(receipt.requestedLanguage, u"ko"_s);
    EXPECT_EQ(receipt.effectiveLanguage, u"unavailable"_s);
    EXPECT_EQ(receipt.fallbackReason, u"rejected_unsupported_language"_s);
}

TEST(ASRRouteReceipt, detectedLanguageIsTrimmedOrUnavailable) {
    ASRRouteReceipt receipt = fullRouteReceipt();
    receipt.recordDetectedLanguage(u"  yue\n");
    EXPECT_EQ(receipt.detectedLanguage, u"yue"_s);
    // Text of nothing but whitespace is empty after trimming and counts as no detection; the "yue"
    // from the call before must not remain.
    receipt.recordDetectedLanguage(u" \t ");
    EXPECT_EQ(receipt.detectedLanguage, u"unavailable"_s);
}

TEST(ASRRouteReceipt, diskBackedInputRecordsPreparationCoverageAndDigest) {
    ASRRouteReceipt receipt = fullRouteReceipt();
    receipt.recordDiskBackedInput(u"av_audio_file", 45.0, 60.0, u"beef"_s);
    EXPECT_EQ(receipt.audioPreparation, u"disk_backed_float32_v1:av_audio_file"_s);
    // The covered length comes before the total: 45 / 60 = 0.75.
    EXPECT_EQ(receipt.inputCoverageRatio, 0.75);
    EXPECT_EQ(receipt.normalizedInputSHA256, u"beef"_s);
    // A total of zero gives a ratio of 0 instead of a division by zero. This differs from
    // recordFailedWindows, which leaves the ratio as it was when the total is zero.
    receipt.recordDiskBackedInput(u"av_asset_reader", 45.0, 0.0, u"beef"_s);
    EXPECT_EQ(receipt.inputCoverageRatio, 0.0);
}

TEST(ASRRouteReceipt, failedWindowsNeverRaiseCoverage) {
    struct Case {
        const char* what;
        std::optional<double> before;
        double total;
        double failed;
        std::optional<double> after;
    };
    // The share left is (total - failed) / total, at least 0, and it replaces the old ratio only
    // if it is smaller. With 30 of 100 failed it is 0.7: that lowers 0.9, leaves 0.5 alone, and
    // lowers an absent ratio, which counts as 1. With 130 of 100 failed it would be -0.3 and
    // becomes 0.
    const Case cases[] = {
        {"absent counts as full", std::nullopt, 100.0, 30.0, 0.7},
        {"smaller coverage kept", 0.5, 100.0, 30.0, 0.5},
        {"larger coverage lowered", 0.9, 100.0, 30.0, 0.7},
        {"never below zero", 1.0, 100.0, 130.0, 0.0},
        {"zero total leaves it alone", 0.9, 0.0, 30.0, 0.9},
        {"zero total leaves absence alone", std::nullopt, 0.0, 30.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASRRouteReceipt receipt = fullRouteReceipt();
        receipt.inputCoverageRatio = c.before;
        receipt.recordFailedWindows(c.total, c.failed);
        // This must stop the test on a mismatch, since the check below dereferences the ratio.
        ASSERT_EQ(receipt.inputCoverageRatio.has_value(), c.after.has_value());
        if (c.after) {
            EXPECT_NEAR(*receipt.inputCoverageRatio, *c.after, 1e-12);
        }
    }
}

TEST(ASRRouteReceipt, failedWindowsSuffixListsCountAndRanges) {
    EXPECT_EQ(ASRRouteReceipt::failedWindowsSuffix({{30.0, 60.0}, {90.0, 120.0}}),
              u";failed_windows=2;failed_ranges_s=30.0-60.0,90.0-120.0"_s);
    // Times are rounded to one decimal and not cut off: 0.04 becomes 0.0 and 29.96 becomes 30.0.
    EXPECT_EQ(ASRRouteReceipt::failedWindowsSuffix({{0.04, 29.96}}), u";failed_windows=1;failed_ranges_s=0.0-30.0"_s);
}

TEST(ASRRouteReceipt, virevidResultRecordsDecisionAndExecution) {
    ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(1.0, u"virevid"_s, u"ggml-large-v3-turbo"_s, u"yue"_s,
                                                          u"yue"_s, true);
    const VirevidExecutionReceipt execution = ReceiptSamples::fullVirevidExecution();
    // The run's decision replaces the language set at dispatch: "yue" was asked for, "zh" was
    // used, and the reason is kept beside it.
    receipt.recordVirevidResult(u"zh"_s, u"zh"_s, 0.5, u"cantonese_token_unavailable_zh"_s, execution);
    EXPECT_EQ(receipt.effectiveLanguage, u"zh"_s);
    EXPECT_EQ(receipt.detectedLanguage, u"zh"_s);
    EXPECT_EQ(receipt.detectionConfidence, 0.5);
    EXPECT_EQ(receipt.fallbackReason, u"cantonese_token_unavailable_zh"_s);
    EXPECT_EQ(receipt.virevidExecution, execution);

    // A second result on the same receipt must clear what the first one left. Absent values become
    // "unavailable", no confidence and "none", so no detection from an earlier run survives.
    receipt.recordVirevidResult(u"en"_s, std::nullopt, std::nullopt, std::nullopt, execution);
    EXPECT_EQ(receipt.detectedLanguage, u"unavailable"_s);
    EXPECT_EQ(receipt.detectionConfidence, std::nullopt);
    EXPECT_EQ(receipt.fallbackReason, u"none"_s);
}

TEST(ASRRouteReceipt, systemAnalyserRunRecordsLocaleSystemAndAssetState) {
    ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(1.0, u"appleSpeechTranscriber"_s,
                                                          u"apple-speechtranscriber"_s, u"de"_s, u"de-DE"_s, true);
    receipt.detectedLanguage = u"de"_s;
    // The resolved locale also becomes the effective language, replacing "de-DE" from dispatch.
    // The true at the end marks the asset state with "_status_bypass", and the language detected
    // before is reset.
    receipt.recordSystemAnalyserRun(u"de_DE"_s, u"12.8"_s, std::nullopt, u"downloading",
                                    u"apple_speechanalyzer_file_final"_s, true);
    EXPECT_EQ(receipt.effectiveLanguage, u"de_DE"_s);
    EXPECT_EQ(receipt.resolvedLocaleIdentifier, u"de_DE"_s);
    EXPECT_EQ(receipt.runtimeOSVersion, u"12.8"_s);
    EXPECT_EQ(receipt.runtimeOSBuild, std::nullopt);
    EXPECT_EQ(receipt.systemAssetState, u"downloading_status_bypass"_s);
    EXPECT_EQ(receipt.segmentation, u"apple_speechanalyzer_file_final"_s);
    EXPECT_EQ(receipt.detectedLanguage, u"unavailable"_s);

    // Set again because the call above replaced it. This time the run keeps it, and with false at
    // the end the asset state is stored without a suffix.
    receipt.detectedLanguage = u"de"_s;
    receipt.recordSystemAnalyserRun(u"de_DE"_s, u"12.8"_s, u"b1"_s, u"installed",
                                    u"apple_speechanalyzer_live_continuous"_s, false);
    EXPECT_EQ(receipt.systemAssetState, u"installed"_s);
    EXPECT_EQ(receipt.runtimeOSBuild, u"b1"_s);
    EXPECT_EQ(receipt.detectedLanguage, u"de"_s);
}
