/*
 * Checks the life of an import transaction receipt: how it begins, is stored as JSON, moves
 * between stages, takes in a decode result, and is cancelled or closed. Writers pass the
 * generation they started with to advance and recordDecodeResult, and a stale one is refused
 * without any change. Each accepted change raises the revision by one and renews the heartbeat,
 * while the generation stays put. Most state tests start from inStage, keep a copy, make one call
 * and compare, so a refused call must leave the whole receipt equal to that copy.
 */
#include "library/receipts/AudioImportTransactionReceipt.h"

#include "ReceiptSamples.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ReceiptSamples::fullImportTransaction;
using ReceiptSamples::fullOwnedMedia;

namespace {

// Builds a receipt at generation 1, revision 1 and time 100.0, then sets the fields directly. That
// skips the transition rules and leaves the revision at 1, which is why tests expect 2 after one
// accepted call. The failure reason and error text are filled in for every stage, even where they
// make no sense, so that a test can see whether a call clears them.
AudioImportTransactionReceipt inStage(AudioImportStage stage, bool ownsMedia) {
    AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(
        ReceiptSamples::uuid("0b7d2c4e-1f3a-4e5b-9c6d-7e8f9a0b1c2d"), false, 100.0);
    receipt.stage = stage;
    if (ownsMedia)
        receipt.ownedMedia = fullOwnedMedia();
    receipt.failureReason = AudioImportFailureReason::backendFailure;
    receipt.errorDescription = u"engine error"_s;
    return receipt;
}

} // namespace

TEST(AudioImportTransactionReceipt, survivesJsonRoundTripWithEveryFieldSet) {
    const AudioImportTransactionReceipt receipt = fullImportTransaction();
    EXPECT_EQ(AudioImportTransactionReceipt::fromJson(ReceiptSamples::throughText(receipt.toJson())), receipt);
}

// QUuid's own toString gives lower case, so the upper-case id has to be produced when the receipt
// is written. The nested durationAssessment is stored as a raw text too, not as a number.
TEST(AudioImportTransactionReceipt, writesUpperCaseIdAndRawTexts) {
    const QJsonObject object = fullImportTransaction().toJson();
    EXPECT_EQ(object.value(u"transactionID").toString(), u"0B7D2C4E-1F3A-4E5B-9C6D-7E8F9A0B1C2D"_s);
    EXPECT_EQ(object.value(u"stage").toString(), u"recoverableInterrupted"_s);
    EXPECT_EQ(object.value(u"failureReason").toString(), u"suspiciousDuration"_s);
    EXPECT_EQ(object.value(u"ownedMedia").toObject().value(u"durationAssessment").toString(), u"complete"_s);
}

TEST(AudioImportTransactionReceipt, followsStoredKeyRules) {
    ReceiptSamples::expectStoredKeyRules(
        fullImportTransaction(),
        {u"transactionID"_s, u"generation"_s, u"revision"_s, u"stage"_s, u"stageStartedAt"_s, u"lastHeartbeatAt"_s},
        {u"ownedMedia"_s, u"failureReason"_s, u"errorDescription"_s});
}

TEST(AudioImportTransactionReceipt, encodesWithSixKeysWithoutOptionalFields) {
    const AudioImportTransactionReceipt receipt =
        AudioImportTransactionReceipt::begin(ReceiptSamples::uuid("0b7d2c4e-1f3a-4e5b-9c6d-7e8f9a0b1c2d"), false, 5.0);
    // The six are the keys of the first list in followsStoredKeyRules. An unset optional is left
    // out of the object altogether; writing it as null would raise the count.
    EXPECT_EQ(receipt.toJson().size(), 6);
}

TEST(AudioImportTransactionReceipt, rejectsUnknownStageAndCaseVariants) {
    for (const QString& raw : {u"Staging"_s, u"no_speech"_s, u"done"_s}) {
        SCOPED_TRACE(raw.toStdString());
        // Starting again from a complete, readable object makes the replaced key the only possible
        // cause of the throw. An unknown text is an error here and is not mapped to some default
        // stage.
        QJsonObject object = fullImportTransaction().toJson();
        object.insert(u"stage", raw);
        EXPECT_THROW(AudioImportTransactionReceipt::fromJson(object), StoredJsonError);
    }
    QJsonObject badReason = fullImportTransaction().toJson();
    badReason.insert(u"failureReason", u"timeout"_s);
    EXPECT_THROW(AudioImportTransactionReceipt::fromJson(badReason), StoredJsonError);
}

TEST(AudioImportTransactionReceipt, rejectsNegativeOrFractionalCounters) {
    // The string "1" must throw as well: a counter is read from a JSON number only, with no
    // conversion from text.
    for (const QJsonValue& value : {QJsonValue(-1), QJsonValue(1.5), QJsonValue(u"1"_s)}) {
        QJsonObject object = fullImportTransaction().toJson();
        object.insert(u"revision", value);
        EXPECT_THROW(AudioImportTransactionReceipt::fromJson(object), StoredJsonError);
    }
}

TEST(AudioImportTransactionReceipt, beginsInDownloadingOnlyForCloudPlaceholders) {
    const QUuid id = QUuid::createUuid();
    const AudioImportTransactionReceipt cloud = AudioImportTransactionReceipt::begin(id, true, 42.0);
    const AudioImportTransactionReceipt local = AudioImportTransactionReceipt::begin(id, false, 42.0);
    EXPECT_EQ(cloud.stage, AudioImportStage::downloading);
    EXPECT_EQ(local.stage, AudioImportStage::staging);
    EXPECT_EQ(local.transactionID, id);
    // Both counters start at 1. The generation names the writer's run, and the revision counts the
    // changes made within it.
    EXPECT_EQ(local.generation, 1u);
    EXPECT_EQ(local.revision, 1u);
    EXPECT_EQ(local.stageStartedAt, 42.0);
    EXPECT_EQ(local.lastHeartbeatAt, 42.0);
    EXPECT_FALSE(local.ownedMedia || local.failureReason || local.errorDescription);
}

TEST(AudioImportTransactionReceipt, advanceReplacesReasonAndKeepsOwnedMediaUnlessGiven) {
    AudioImportTransactionReceipt receipt = inStage(AudioImportStage::staged, true);
    // The two kinds of nullopt differ: for reason and error text it clears the old value, but for
    // owned media it means "keep what is there". Media can therefore be replaced through advance
    // but not removed.
    ASSERT_TRUE(receipt.advance(1, AudioImportStage::transcribing, std::nullopt, std::nullopt, std::nullopt, 200.0));
    EXPECT_EQ(receipt.stage, AudioImportStage::transcribing);
    EXPECT_EQ(receipt.revision, 2u);
    EXPECT_EQ(receipt.stageStartedAt, 200.0);
    EXPECT_EQ(receipt.lastHeartbeatAt, 200.0);
    EXPECT_EQ(receipt.failureReason, std::nullopt);
    EXPECT_EQ(receipt.errorDescription, std::nullopt);
    EXPECT_EQ(receipt.ownedMedia, fullOwnedMedia());

    OwnedAudioImportReceipt other = fullOwnedMedia();
    other.filename = u"other.m4a"_s;
    // The writer still passes 1 although the revision is now 2, because the check is against the
    // generation, which advance does not raise.
    ASSERT_TRUE(receipt.advance(1, AudioImportStage::failed, AudioImportFailureReason::stagedMediaChanged,
                                u"digest differs"_s, other, 300.0));
    EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::stagedMediaChanged);
    EXPECT_EQ(receipt.errorDescription, u"digest differs"_s);
    EXPECT_EQ(receipt.ownedMedia, other);
}

TEST(AudioImportTransactionReceipt, writerOfAnEarlierGenerationChangesNothing) {
    AudioImportTransactionReceipt receipt = inStage(AudioImportStage::transcribing, true);
    receipt.generation = 2;
    const AudioImportTransactionReceipt before = receipt;
    // The receipt is in flight and owns media, so the older generation is the only ground for
    // refusal in both calls.
    EXPECT_FALSE(receipt.advance(1, AudioImportStage::failed, AudioImportFailureReason::modelUnavailable,
                                 std::nullopt, std::nullopt, 500.0));
    EXPECT_FALSE(receipt.recordDecodeResult(1, u"av_audio_file"_s, 10.0, 1.0, u"wav", 500.0));
    EXPECT_EQ(receipt, before);
}

TEST(AudioImportTransactionReceipt, userCancelKeepsImportsWithOwnedMediaRecoverable) {
    struct Case {
        AudioImportStage stage;
        bool ownsMedia;
        AudioImportStage expected;
        bool changes;
    };
    // Owned media, not the stage, decides the outcome: transcribing appears twice and ends
    // recoverable with media but cancelled without it. Stages that are no longer in flight stay as
    // they are, including recoverableInterrupted, so cancelling again does not overwrite an
    // earlier reason.
    const Case cases[] = {
        {AudioImportStage::downloading, false, AudioImportStage::cancelled, true},
        {AudioImportStage::staging, false, AudioImportStage::cancelled, true},
        {AudioImportStage::staged, true, AudioImportStage::recoverableInterrupted, true},
        {AudioImportStage::waitingForModel, true, AudioImportStage::recoverableInterrupted, true},
        {AudioImportStage::transcribing, true, AudioImportStage::recoverableInterrupted, true},
        {AudioImportStage::transcribing, false, AudioImportStage::cancelled, true},
        {AudioImportStage::completed, true, AudioImportStage::completed, false},
        {AudioImportStage::noSpeech, true, AudioImportStage::noSpeech, false},
        {AudioImportStage::recoverableInterrupted, true, AudioImportStage::recoverableInterrupted, false},
        {AudioImportStage::failed, false, AudioImportStage::failed, false},
        {AudioImportStage::cancelled, false, AudioImportStage::cancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(audioImportStageRawText(c.stage).toStdString());
        AudioImportTransactionReceipt receipt = inStage(c.stage, c.ownsMedia);
        const AudioImportTransactionReceipt before = receipt;
        receipt.markUserCancelled(900.0);
        if (!c.changes) {
            // Comparing the whole receipt also shows that an ignored cancel raises no revision and
            // renews no heartbeat.
            EXPECT_EQ(receipt, before);
            continue;
        }
        EXPECT_EQ(receipt.stage, c.expected);
        EXPECT_EQ(receipt.revision, before.revision + 1);
        EXPECT_EQ(receipt.stageStartedAt, 900.0);
        EXPECT_EQ(receipt.lastHeartbeatAt, 900.0);
        // This holds for recoverableInterrupted too, so the stage alone doesn't tell a user's
        // cancel from another interruption; the reason does.
        EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::userCancelled);
        EXPECT_EQ(receipt.errorDescription, std::nullopt);
        EXPECT_EQ(receipt.ownedMedia, before.ownedMedia);
        EXPECT_EQ(receipt.transactionID, before.transactionID);
        EXPECT_EQ(receipt.generation, before.generation);
    }
}

TEST(AudioImportTransactionReceipt, committedResultClosesAnUnfinishedImportOnce) {
    AudioImportTransactionReceipt receipt = inStage(AudioImportStage::recoverableInterrupted, true);
    // The first argument picks noSpeech over completed. Closing also wipes the reason and error
    // text left by inStage, so a finished import carries no trace of the earlier failure.
    ASSERT_TRUE(receipt.closeForCommittedResult(false, 700.0));
    EXPECT_EQ(receipt.stage, AudioImportStage::completed);
    EXPECT_EQ(receipt.revision, 2u);
    EXPECT_EQ(receipt.stageStartedAt, 700.0);
    EXPECT_EQ(receipt.lastHeartbeatAt, 700.0);
    EXPECT_EQ(receipt.failureReason, std::nullopt);
    EXPECT_EQ(receipt.errorDescription, std::nullopt);

    const AudioImportTransactionReceipt closed = receipt;
    // Passing true would lead to noSpeech if the call were accepted, so equality with the copy
    // proves that a successful end is final and the second call has no effect.
    EXPECT_FALSE(receipt.closeForCommittedResult(true, 800.0));
    EXPECT_EQ(receipt, closed);

    AudioImportTransactionReceipt silent = inStage(AudioImportStage::transcribing, true);
    ASSERT_TRUE(silent.closeForCommittedResult(true, 700.0));
    EXPECT_EQ(silent.stage, AudioImportStage::noSpeech);
}

TEST(AudioImportTransactionReceipt, decodeResultKeepsKnownSourceValuesAndFlagsShortfall) {
    AudioImportTransactionReceipt receipt = inStage(AudioImportStage::transcribing, true);
    // Without this reset inStage's backendFailure would still be there, and the test could not
    // tell a newly set reason from a kept one in an empty field.
    receipt.failureReason.reset();
    receipt.ownedMedia->sourceFileExtension.reset();
    receipt.ownedMedia->sourceDurationSeconds = 100.0;
    receipt.ownedMedia->decoder.reset();
    // The stored source length of 100.0 wins over the 50.0 passed here. Against 100.0 the decoded
    // 97.9 is 2.1 s short, past the 2 s allowance, hence suspiciousShortfall; against 50.0 it
    // would have counted as complete. The missing extension is filled from the argument in lower
    // case.
    ASSERT_TRUE(receipt.recordDecodeResult(1, u"av_audio_file"_s, 50.0, 97.9, u"M4A", 321.0));
    EXPECT_EQ(receipt.ownedMedia->sourceFileExtension, u"m4a"_s);
    EXPECT_EQ(receipt.ownedMedia->sourceDurationSeconds, 100.0);
    EXPECT_EQ(receipt.ownedMedia->decodedDurationSeconds, 97.9);
    EXPECT_EQ(receipt.ownedMedia->decoder, u"av_audio_file"_s);
    EXPECT_EQ(receipt.ownedMedia->durationAssessment, AudioImportDurationAssessment::suspiciousShortfall);
    EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::suspiciousDuration);
    EXPECT_EQ(receipt.lastHeartbeatAt, 321.0);
    // Recording a decode result is not a change of stage, so the start time stays at the 100.0
    // from inStage while the heartbeat moves to 321.0.
    EXPECT_EQ(receipt.stageStartedAt, 100.0);
    EXPECT_EQ(receipt.revision, 2u);
    // A recorded suspiciousDuration takes precedence over the reason the caller offers.
    EXPECT_EQ(receipt.unfinishedTranscriptionReason(AudioImportFailureReason::backendFailure),
              AudioImportFailureReason::suspiciousDuration);
}

TEST(AudioImportTransactionReceipt, decodeResultWithoutSourceDurationSetsNoSuspiciousReason) {
    AudioImportTransactionReceipt receipt = inStage(AudioImportStage::transcribing, true);
    receipt.ownedMedia->sourceDurationSeconds.reset();
    // With no source length stored or passed, there is nothing to compare 12.0 with. The
    // assessment is unavailable and the existing failure reason stays.
    ASSERT_TRUE(receipt.recordDecodeResult(1, u"av_asset_reader"_s, std::nullopt, 12.0, u"", 10.0));
    EXPECT_EQ(receipt.ownedMedia->durationAssessment, AudioImportDurationAssessment::unavailable);
    EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::backendFailure);
    EXPECT_EQ(receipt.ownedMedia->sourceFileExtension, u"mp4"_s);
    // The caller's reason is returned here, not the stored backendFailure: only suspiciousDuration
    // overrides the argument.
    EXPECT_EQ(receipt.unfinishedTranscriptionReason(AudioImportFailureReason::modelUnavailable),
              AudioImportFailureReason::modelUnavailable);
}

TEST(AudioImportTransactionReceipt, decodeResultNeedsOwnedMedia) {
    AudioImportTransactionReceipt receipt = inStage(AudioImportStage::staging, false);
    const AudioImportTransactionReceipt before = receipt;
    // Generation 1 matches, so the refusal comes from the missing media, which is where the decode
    // values would be stored.
    EXPECT_FALSE(receipt.recordDecodeResult(1, u"av_audio_file"_s, 10.0, 10.0, u"wav", 5.0));
    EXPECT_EQ(receipt, before);
}

TEST(OwnedAudioImportReceipt, followsStoredKeyRules) {
    ReceiptSamples::expectStoredKeyRules(
        fullOwnedMedia(), {u"filename"_s, u"byteCount"_s, u"sha256"_s, u"stagedAt"_s},
        {u"sourceFileExtension"_s, u"sourceDurationSeconds"_s, u"decodedDurationSeconds"_s, u"decoder"_s,
         u"durationAssessment"_s});
}
