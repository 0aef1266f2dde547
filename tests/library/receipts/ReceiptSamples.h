/*
 * Supplies fully set receipts and the checks that receipt tests share. Each builder returns a new
 * value, so a test can change its copy without touching another test. expectStoredKeyRules turns
 * such a value into JSON, damages one key at a time and reads it back, with wrongTypeFor choosing
 * the bad value. A record type used there needs toJson, a static fromJson that throws
 * StoredJsonError, and equality.
 */
#pragma once

#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/receipts/VirevidExecutionReceipt.h"

#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

// Receipts with every field set, to distinct values, so that a field lost or
// swapped by the JSON form shows up as an inequality.
namespace ReceiptSamples {

// Text that is not a UUID gives a null QUuid instead of an error, so a typo in a sample would go
// unnoticed here.
inline QUuid uuid(const char* text) {
    return QUuid::fromString(QLatin1String(text));
}

// Other tests rely on this shape: they dereference detector and rescue, and edit windows 0 and 1
// by index. The numbers also agree with each other: two windows expected and recorded, covering
// samples 0 to 640000 without a gap.
inline VirevidExecutionReceipt fullVirevidExecution() {
    VirevidExecutionReceipt receipt;
    receipt.operationID = uuid("6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e");
    // The value is 2^53 + 1. A double would round it to 9007199254740992, and the round trip would
    // then compare unequal.
    receipt.generation = 9007199254740993ULL; // above 2^53: must not pass through a double
    receipt.inputSampleCount = 960123;
    receipt.sampleRate = 16000;
    receipt.segmentation = QStringLiteral("silero_vad");
    VirevidDetectorReceipt detector;
    detector.vadModelSHA256 = QStringLiteral("ab12");
    // These values differ from the defaults of VirevidVADPolicyReceipt, for example 251 against
    // 250 and 801 against 800. A field that reading forgot to fill would keep its default and fail
    // the comparison.
    detector.policy = VirevidVADPolicyReceipt{0.55f, 251, 801, 27.5f, 301, 4.5, 27.25};
    detector.rawSegmentCount = 5;
    detector.mergedWindowCount = 2;
    detector.coveredSamples = 640000;
    detector.bracketProbeMinSpeechMS = 100;
    detector.bracketSegmentCount = 3;
    detector.bracketDisagreement = true;
    receipt.detector = detector;
    receipt.expectedWindowCount = 2;
    // The first window has both optional fields set and is the one used for the key rules. The
    // second has a negative backendRC and no fingerprint, so the round trip also covers a signed
    // code and an absent optional inside the array.
    receipt.windows = {
        {QStringLiteral("w0"), 0, 320000, 1, VirevidWindowReceipt::Terminal::succeeded, 0, 4, QStringLiteral("cd34")},
        {QStringLiteral("w1"), 320000, 640000, 1, VirevidWindowReceipt::Terminal::failed, -3, 0, std::nullopt},
    };
    receipt.rescue = VirevidRescueReceipt{QStringLiteral("250ms_zero_100ms_speech_candidate"), 100, true,
                                          VirevidRescueReceipt::Terminal::empty};
    receipt.result = {VirevidExecutionResultReceipt::Terminal::needsAttention, true};
    return receipt;
}

// Holds a complete execution receipt as well, so a round trip of this record also passes through
// the nested detector, windows and rescue.
inline ASRRouteReceipt fullRouteReceipt() {
    ASRRouteReceipt receipt;
    receipt.createdAt = 1765432109.25;
    receipt.backend = QStringLiteral("virevid");
    receipt.model = QStringLiteral("ggml-large-v3-turbo");
    receipt.requestedLanguage = QStringLiteral("auto");
    receipt.effectiveLanguage = QStringLiteral("model_auto");
    receipt.detectedLanguage = QStringLiteral("de");
    receipt.detectionConfidence = 0.875;
    receipt.fallbackReason = QStringLiteral("cantonese_token_unavailable_zh");
    receipt.segmentation = QStringLiteral("virevid_silero_vad");
    receipt.resolvedLocaleIdentifier = QStringLiteral("de_DE");
    receipt.runtimeOSVersion = QStringLiteral("Debian 12");
    receipt.runtimeOSBuild = QStringLiteral("6.1.0");
    receipt.systemAssetState = QStringLiteral("downloading_status_bypass");
    receipt.audioPreparation = QStringLiteral("disk_backed_float32_v1:av_asset_reader");
    receipt.inputCoverageRatio = 0.7;
    receipt.normalizedInputSHA256 = QStringLiteral("ef56");
    receipt.virevidExecution = fullVirevidExecution();
    return receipt;
}

// Values are given by position, so their order has to follow the member order of
// OwnedAudioImportReceipt. The two durations, 3600.0 and 3598.5, are close but unequal, so
// swapping them is noticed.
inline OwnedAudioImportReceipt fullOwnedMedia() {
    return {QStringLiteral("lecture.m4a"), 123456789012ULL, QStringLiteral("0a1b"), 1765000000.5,
            QStringLiteral("mp4"), 3600.0, 3598.5, QStringLiteral("av_asset_reader"),
            AudioImportDurationAssessment::complete};
}

// The two times lie 100 s apart, and generation 2 differs from revision 7, so fields of the same
// type cannot trade places without breaking equality.
inline AudioImportTransactionReceipt fullImportTransaction() {
    AudioImportTransactionReceipt receipt;
    receipt.transactionID = uuid("0b7d2c4e-1f3a-4e5b-9c6d-7e8f9a0b1c2d");
    receipt.generation = 2;
    receipt.revision = 7;
    receipt.stage = AudioImportStage::recoverableInterrupted;
    receipt.stageStartedAt = 1765000100.0;
    receipt.lastHeartbeatAt = 1765000200.0;
    receipt.ownedMedia = fullOwnedMedia();
    receipt.failureReason = AudioImportFailureReason::suspiciousDuration;
    receipt.errorDescription = QStringLiteral("decoder stopped early");
    return receipt;
}

// Also filled by position. One video track against two audio tracks, and 1920 against 1080, keep
// neighbouring fields of the same type apart.
inline OriginalVideoSourceIdentity fullVideoIdentity() {
    return {QStringLiteral("holiday.mov"), 987654321, 125.5, 1, 2, 1920, 1080};
}

// The fields are filled for coverage and do not describe one consistent run: terminal is complete
// while failureReason is persistenceFailed and resultPersisted is true. Do not take it as a model
// of a valid outcome.
inline DiarizationRunReceipt fullDiarizationReceipt() {
    DiarizationRunReceipt r;
    r.schemaVersion = QStringLiteral("murmurscribe.diarization-run.v1");
    r.operationID = uuid("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d");
    r.generation = 5;
    r.createdAt = 1765000000.0;
    r.completedAt = 1765000042.5;
    r.sourceType = QStringLiteral("imported");
    r.mode = DiarizationRunReceipt::Mode::exactCount;
    r.requestedSpeakerCount = 3;
    r.clusteringThreshold = 0.5;
    // Widening 0.2f gives about 0.200000003, not 0.2. The stored form has to keep enough digits to
    // bring back exactly this double.
    r.minimumSegmentDurationSeconds = static_cast<double>(0.2f);
    r.appVersion = QStringLiteral("2.4.1");
    r.appBuild = QStringLiteral("2401");
    r.sourceCommit = QStringLiteral("abc123");
    r.sourceTree = QStringLiteral("clean");
    r.speechToolkitRevision = QStringLiteral("r42");
    r.modelManifestSHA256 = QStringLiteral("11aa");
    r.asrBackend = QStringLiteral("parakeet");
    r.asrModel = QStringLiteral("parakeet-tdt-0.6b-v3");
    r.requestedLanguage = QStringLiteral("auto");
    r.effectiveLanguage = QStringLiteral("model_auto");
    r.detectedLanguage = QStringLiteral("en");
    r.inputCoverageRatio = 0.95;
    r.normalizedInputSHA256 = QStringLiteral("22bb");
    r.inputDurationSeconds = 612.25;
    r.inputByteCount = 9876543;
    r.runtimeArchitecture = QStringLiteral("x86_64");
    r.operatingSystemVersion = QStringLiteral("Linux 6.1");
    // This is 2^34, which does not fit in 32 bits; narrowing it to an unsigned 32-bit integer
    // would leave 0.
    r.physicalMemoryBytes = 17179869184ULL;
    r.rawClusterCount = 4;
    r.refinementAttempted = true;
    r.refinementCheckedCount = 12;
    r.refinementFlipCount = 2;
    r.refinementFailure = true;
    r.refinementInputCoverageRatio = 0.5;
    r.refinementNormalizedInputSHA256 = QStringLiteral("33cc");
    r.finalSpeakerCount = 3;
    r.finalTurnCount = 27;
    r.wallDurationSeconds = 42.5;
    r.terminal = DiarizationRunReceipt::Terminal::complete;
    r.failureReason = DiarizationRunReceipt::FailureReason::persistenceFailed;
    r.resultGeneration = 5;
    r.resultPersisted = true;
    r.engine = QStringLiteral("nemotron3");
    r.modelArchive = QStringLiteral("nemotron3-v1.tar");
    r.computeUnits = QStringLiteral("all");
    r.feedBlockSeconds = 30.0;
    r.speakerCountMethod = QStringLiteral("activity");
    r.speakerCountOutcome = QStringLiteral("merged");
    return r;
}

// A row goes through text, as it does in the index file.
inline QJsonObject throughText(const QJsonObject& object) {
    // A parse error is not reported here: object() then returns an empty object, and the failure
    // shows up later when a required key is missing.
    return QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
}

// An array is swapped for a string and everything else, nested objects included, for an empty
// array. The result is never null, which an optional key would accept as absent.
inline QJsonValue wrongTypeFor(const QJsonValue& value) {
    return value.isArray() ? QJsonValue(QStringLiteral("x")) : QJsonValue(QJsonArray{});
}

// The key rules of a stored receipt, checked on every key of a fully set
// record: a required key that is missing or null fails, an optional one
// reads as absent (and the rest of the record survives), a value of the
// wrong type fails either way, and unknown keys are ignored.
template <typename Record>
void expectStoredKeyRules(const Record& full, const QStringList& requiredKeys, const QStringList& optionalKeys) {
    const QJsonObject object = full.toJson();
    QStringList allKeys = requiredKeys + optionalKeys;
    QStringList written = object.keys();
    allKeys.sort();
    written.sort();
    // Both lists are sorted first because callers name keys in their own order. A key missing from
    // the caller's lists would be skipped by the loops below, so the check stops here on a
    // mismatch. ASSERT_EQ leaves only this function; the calling test carries on.
    ASSERT_EQ(written, allKeys) << "a fully set record writes every key";

    for (const QString& key : requiredKeys) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_THROW(Record::fromJson(missing), StoredJsonError);
        QJsonObject null = object;
        null.insert(key, QJsonValue::Null);
        EXPECT_THROW(Record::fromJson(null), StoredJsonError);
    }
    // Results are compared as JSON, which shows two things at once: the absent key is not written
    // back, and the other keys keep their values. A null is read the same way, so it must come out
    // as a missing key and not as null.
    for (const QString& key : optionalKeys) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_EQ(Record::fromJson(missing).toJson(), missing);
        QJsonObject null = object;
        null.insert(key, QJsonValue::Null);
        EXPECT_EQ(Record::fromJson(null).toJson(), missing);
    }
    // Optional keys are included on purpose: a value of the wrong type must not pass for an absent
    // one.
    for (const QString& key : allKeys) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject wrong = object;
        wrong.insert(key, wrongTypeFor(object.value(key)));
        EXPECT_THROW(Record::fromJson(wrong), StoredJsonError);
    }
    // Here the records themselves are compared, since the extra key has no field to land in and
    // must leave the rest equal to the original.
    QJsonObject extra = object;
    extra.insert(QStringLiteral("addedByALaterVersion"), 1);
    EXPECT_EQ(Record::fromJson(extra), full);
}

} // namespace ReceiptSamples
