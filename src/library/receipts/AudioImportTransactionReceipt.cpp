/*
 * Keeps the state of one file import and stores it as JSON. begin() opens the transaction,
 * advance() moves it from stage to stage, and recordDecodeResult() adds the decode facts without
 * changing the stage. A cancellation or a committed result then closes it. The two calls made by a
 * writer compare its generation first, so a writer from another attempt is turned away. Each
 * change raises the revision and renews the heartbeat, and calls that are refused leave both
 * alone.
 */
#include "library/receipts/AudioImportTransactionReceipt.h"

#include "library/receipts/ReceiptJson.h"

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

AudioImportTransactionReceipt AudioImportTransactionReceipt::begin(const QUuid& transactionID,
                                                                   bool needsCloudDownload, double now) {
    AudioImportTransactionReceipt receipt;
    receipt.transactionID = transactionID;
    receipt.generation = 1;
    receipt.revision = 1;
    receipt.stage = needsCloudDownload ? AudioImportStage::downloading : AudioImportStage::staging;
    receipt.stageStartedAt = now;
    receipt.lastHeartbeatAt = now;
    return receipt;
}

bool AudioImportTransactionReceipt::advance(quint64 writerGeneration, AudioImportStage newStage,
                                            std::optional<AudioImportFailureReason> newFailureReason,
                                            std::optional<QString> newErrorDescription,
                                            std::optional<OwnedAudioImportReceipt> newOwnedMedia, double now) {
    // Checked before anything is written, so a refused call leaves the receipt exactly as it was.
    if (writerGeneration != generation)
        return false;
    revision += 1;
    stage = newStage;
    stageStartedAt = now;
    lastHeartbeatAt = now;
    // Assigned even when empty, so a reason from the previous stage does not outlive the move.
    failureReason = newFailureReason;
    errorDescription = std::move(newErrorDescription);
    // An absent value means the owned copy is unchanged, not that it is gone; advance() cannot
    // remove it.
    if (newOwnedMedia)
        ownedMedia = std::move(newOwnedMedia);
    return true;
}

// Must be asked before advance(), which overwrites the stored reason. After a short decode, a
// caller passing backendFailure gets suspiciousDuration back.
AudioImportFailureReason AudioImportTransactionReceipt::unfinishedTranscriptionReason(
    AudioImportFailureReason otherwise) const {
    return failureReason == AudioImportFailureReason::suspiciousDuration ? AudioImportFailureReason::suspiciousDuration
                                                                         : otherwise;
}

// Takes no generation, so it applies whichever writer is active.
void AudioImportTransactionReceipt::markUserCancelled(double now) {
    if (!audioImportStageIsInFlight(stage))
        return;
    revision += 1;
    // Owned media is what makes a retry possible, so its presence decides between the two ends.
    stage = ownedMedia ? AudioImportStage::recoverableInterrupted : AudioImportStage::cancelled;
    stageStartedAt = now;
    lastHeartbeatAt = now;
    failureReason = AudioImportFailureReason::userCancelled;
    errorDescription.reset();
}

bool AudioImportTransactionReceipt::closeForCommittedResult(bool committedNoSpeech, double now) {
    // Only a successful end blocks the call. A failed, cancelled or interrupted import can still
    // be closed by a result that was committed, and its old reason and error text are then
    // cleared.
    if (audioImportStageIsSuccessfulTerminal(stage))
        return false;
    revision += 1;
    stage = committedNoSpeech ? AudioImportStage::noSpeech : AudioImportStage::completed;
    stageStartedAt = now;
    lastHeartbeatAt = now;
    failureReason.reset();
    errorDescription.reset();
    return true;
}

bool AudioImportTransactionReceipt::recordDecodeResult(quint64 writerGeneration, const QString& decoder,
                                                       std::optional<double> sourceDurationSeconds,
                                                       double decodedDurationSeconds, QStringView audioFileExtension,
                                                       double now) {
    // The decode facts live inside the owned media, so without it there is nowhere to record them.
    if (writerGeneration != generation || !ownedMedia)
        return false;
    OwnedAudioImportReceipt& media = *ownedMedia;
    // The first known extension is kept; "M4A" fills a missing one as "m4a".
    if (!media.sourceFileExtension && !audioFileExtension.isEmpty())
        media.sourceFileExtension = audioFileExtension.toString().toLower();
    // The first known source duration also stays, and must be settled before the assessment below
    // uses it.
    if (!media.sourceDurationSeconds)
        media.sourceDurationSeconds = sourceDurationSeconds;
    media.decodedDurationSeconds = decodedDurationSeconds;
    media.decoder = decoder;
    // With 600 s stored and 590 s decoded, the tolerance is 3 s and 593 is below 600, so this is a
    // suspicious shortfall.
    media.durationAssessment = assessImportDuration(media.sourceDurationSeconds, decodedDurationSeconds);
    if (media.durationAssessment == AudioImportDurationAssessment::suspiciousShortfall)
        failureReason = AudioImportFailureReason::suspiciousDuration;
    // stageStartedAt is not touched, because the import remains in the same stage.
    lastHeartbeatAt = now;
    revision += 1;
    return true;
}

QJsonObject AudioImportTransactionReceipt::toJson() const {
    QJsonObject object;
    put(object, u"transactionID", transactionID);
    put(object, u"generation", generation);
    put(object, u"revision", revision);
    put(object, u"stage", audioImportStageRawText(stage));
    put(object, u"stageStartedAt", stageStartedAt);
    put(object, u"lastHeartbeatAt", lastHeartbeatAt);
    // Absent media and an absent reason write no key, which fromJson() reads back as empty.
    if (ownedMedia)
        put(object, u"ownedMedia", ownedMedia->toJson());
    if (failureReason)
        put(object, u"failureReason", audioImportFailureReasonRawText(*failureReason));
    putOptional(object, u"errorDescription", errorDescription);
    return object;
}

AudioImportTransactionReceipt AudioImportTransactionReceipt::fromJson(const QJsonObject& object) {
    AudioImportTransactionReceipt receipt;
    receipt.transactionID = requireUuid(object, u"transactionID");
    receipt.generation = ReceiptJson::requireUInt64(object, u"generation");
    receipt.revision = ReceiptJson::requireUInt64(object, u"revision");
    // The stage is required, while the failure reason further down may be missing.
    receipt.stage = ReceiptJson::requireEnum<AudioImportStage>(object, u"stage", audioImportStageFromRaw);
    receipt.stageStartedAt = requireDouble(object, u"stageStartedAt");
    receipt.lastHeartbeatAt = requireDouble(object, u"lastHeartbeatAt");
    if (const std::optional<QJsonObject> media = readObject(object, u"ownedMedia"))
        receipt.ownedMedia = OwnedAudioImportReceipt::fromJson(*media);
    receipt.failureReason =
        readEnum<AudioImportFailureReason>(object, u"failureReason", audioImportFailureReasonFromRaw);
    receipt.errorDescription = readString(object, u"errorDescription");
    return receipt;
}
