/*
 * Converts a run's outcome and its stored flag to JSON and back, with the outcome written as text
 * through one table that serves both directions.
 */
#include "library/receipts/VirevidExecutionResultReceipt.h"

#include "library/receipts/ReceiptJson.h"

#include <array>

using namespace StoredJson;

namespace {

// The table names no enumerators, so position is the only link to the enum: entry 3,
// needsAttention, belongs to value 3. Reordering either side alone would change the meaning of
// stored records.
constexpr std::array<QStringView, 5> kExecutionTerminalRawTexts = {
    u"inProgress", u"complete", u"noSpeech", u"needsAttention", u"cancelledPartial",
};

} // namespace

QString virevidExecutionTerminalRawText(VirevidExecutionResultReceipt::Terminal terminal) {
    return ReceiptJson::rawTextOf(kExecutionTerminalRawTexts, terminal);
}

std::optional<VirevidExecutionResultReceipt::Terminal> virevidExecutionTerminalFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<VirevidExecutionResultReceipt::Terminal>(kExecutionTerminalRawTexts, raw);
}

QJsonObject VirevidExecutionResultReceipt::toJson() const {
    QJsonObject object;
    put(object, u"terminal", virevidExecutionTerminalRawText(terminal));
    put(object, u"persisted", persisted);
    return object;
}

VirevidExecutionResultReceipt VirevidExecutionResultReceipt::fromJson(const QJsonObject& object) {
    VirevidExecutionResultReceipt result;
    // Both keys are required, so the struct's defaults never stand in for a missing one.
    result.terminal = ReceiptJson::requireEnum<Terminal>(object, u"terminal", virevidExecutionTerminalFromRaw);
    result.persisted = ReceiptJson::requireBool(object, u"persisted");
    return result;
}
