/*
 * Converts the record of a library-owned audio copy to and from JSON. The name, size, digest and
 * staging time are required, while everything learned about the source or from decoding is
 * optional, so a copy can be recorded without those findings.
 */
#include "library/receipts/OwnedAudioImportReceipt.h"

#include "library/receipts/ReceiptJson.h"

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

QJsonObject OwnedAudioImportReceipt::toJson() const {
    QJsonObject object;
    put(object, u"filename", filename);
    put(object, u"byteCount", byteCount);
    put(object, u"sha256", sha256);
    put(object, u"stagedAt", stagedAt);
    putOptional(object, u"sourceFileExtension", sourceFileExtension);
    putOptional(object, u"sourceDurationSeconds", sourceDurationSeconds);
    putOptional(object, u"decodedDurationSeconds", decodedDurationSeconds);
    putOptional(object, u"decoder", decoder);
    // Stored as text rather than as a number, so the check must come before the dereference.
    if (durationAssessment)
        put(object, u"durationAssessment", audioImportDurationAssessmentRawText(*durationAssessment));
    return object;
}

OwnedAudioImportReceipt OwnedAudioImportReceipt::fromJson(const QJsonObject& object) {
    OwnedAudioImportReceipt receipt;
    receipt.filename = requireString(object, u"filename");
    // Read as unsigned, matching the field, so a negative count isn't accepted.
    receipt.byteCount = ReceiptJson::requireUInt64(object, u"byteCount");
    receipt.sha256 = requireString(object, u"sha256");
    receipt.stagedAt = requireDouble(object, u"stagedAt");
    receipt.sourceFileExtension = readString(object, u"sourceFileExtension");
    receipt.sourceDurationSeconds = readDouble(object, u"sourceDurationSeconds");
    receipt.decodedDurationSeconds = readDouble(object, u"decodedDurationSeconds");
    receipt.decoder = readString(object, u"decoder");
    // An absent assessment stays empty; the text converter must accept everything its counterpart
    // in toJson writes.
    receipt.durationAssessment = readEnum<AudioImportDurationAssessment>(object, u"durationAssessment",
                                                                         audioImportDurationAssessmentFromRaw);
    return receipt;
}
