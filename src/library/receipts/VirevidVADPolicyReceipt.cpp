/*
 * Converts the detector settings to JSON and back, one key per field, so that a stored run keeps
 * the values it used even if the defaults change later.
 */
#include "library/receipts/VirevidVADPolicyReceipt.h"

#include "library/receipts/ReceiptJson.h"

using namespace StoredJson;

QJsonObject VirevidVADPolicyReceipt::toJson() const {
    QJsonObject object;
    // The two float fields use the float helpers in both directions, while the merge limits are
    // doubles and use the plain ones; a field that changes type needs both of its calls changed.
    ReceiptJson::putFloat(object, u"threshold", threshold);
    put(object, u"minSpeechDurationMS", qint64(minSpeechDurationMS));
    put(object, u"minSilenceDurationMS", qint64(minSilenceDurationMS));
    ReceiptJson::putFloat(object, u"maxSpeechDurationSeconds", maxSpeechDurationSeconds);
    put(object, u"speechPadMS", qint64(speechPadMS));
    put(object, u"maxMergeGapSeconds", maxMergeGapSeconds);
    put(object, u"maxWindowDurationSeconds", maxWindowDurationSeconds);
    return object;
}

VirevidVADPolicyReceipt VirevidVADPolicyReceipt::fromJson(const QJsonObject& object) {
    VirevidVADPolicyReceipt policy;
    // Every field is required, so a missing key throws instead of quietly taking the current
    // default, which might not be what the run used.
    policy.threshold = ReceiptJson::requireFloat(object, u"threshold");
    policy.minSpeechDurationMS = ReceiptJson::requireInt32(object, u"minSpeechDurationMS");
    policy.minSilenceDurationMS = ReceiptJson::requireInt32(object, u"minSilenceDurationMS");
    policy.maxSpeechDurationSeconds = ReceiptJson::requireFloat(object, u"maxSpeechDurationSeconds");
    policy.speechPadMS = ReceiptJson::requireInt32(object, u"speechPadMS");
    policy.maxMergeGapSeconds = requireDouble(object, u"maxMergeGapSeconds");
    policy.maxWindowDurationSeconds = requireDouble(object, u"maxWindowDurationSeconds");
    return policy;
}
