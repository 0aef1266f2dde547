/*
 * Writes a replacement receipt to a JSON object and reads it back under the same three keys.
 * Reading is strict: a missing id array or an id that reads as none ends it with a
 * StoredJsonError, so the caller gets a whole receipt or an exception.
 */
#include "text/TranscriptReplacementReceipt.h"

#include "core/StoredJson.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Writing and reading share these constants. Changing one makes receipts stored under the old key
// fail to load.
constexpr QStringView kSchemaVersionKey = u"schemaVersion";
constexpr QStringView kAppliedRuleIDsKey = u"appliedRuleIDs";
constexpr QStringView kReplacementCountKey = u"replacementCount";

} // namespace

QJsonObject TranscriptReplacementReceipt::toJson() const {
    QJsonArray ids;
    for (const QUuid& id : appliedRuleIDs)
        ids.append(StoredJson::uuidText(id));
    QJsonObject object;
    StoredJson::put(object, kSchemaVersionKey, schemaVersion);
    StoredJson::put(object, kAppliedRuleIDsKey, ids);
    StoredJson::put(object, kReplacementCountKey, replacementCount);
    return object;
}

TranscriptReplacementReceipt TranscriptReplacementReceipt::fromJson(const QJsonObject& object) {
    TranscriptReplacementReceipt receipt;
    // The version is kept as stored and not compared with kSchemaVersion, so writing the receipt
    // again preserves it.
    receipt.schemaVersion = StoredJson::requireInt64(object, kSchemaVersionKey);
    const std::optional<QJsonArray> ids = StoredJson::readArray(object, kAppliedRuleIDsKey);
    if (!ids)
        throw StoredJsonError(kAppliedRuleIDsKey.toString(), u"missing"_s);
    receipt.appliedRuleIDs.reserve(ids->size());
    for (const QJsonValue& value : *ids) {
        // Each element goes through the one UUID reading rule of stored records.
        const QJsonObject element{{kAppliedRuleIDsKey.toString(), value}};
        const std::optional<QUuid> id = StoredJson::readUuid(element, kAppliedRuleIDsKey);
        if (!id)
            throw StoredJsonError(kAppliedRuleIDsKey.toString(), u"null element"_s);
        receipt.appliedRuleIDs.append(*id);
    }
    receipt.replacementCount = StoredJson::requireInt64(object, kReplacementCountKey);
    return receipt;
}
