/*
 * Converts failure reasons to and from the texts stored in receipts, using one table for both
 * directions.
 */
#include "library/receipts/AudioImportFailureReason.h"

#include "library/receipts/ReceiptJson.h"

#include <array>

namespace {

// The order must follow the enum, since position is the only link; renaming a text makes receipts
// already stored with it unreadable.
constexpr std::array<QStringView, 11> kReasonRawTexts = {
    u"sourceUnavailable",  u"cloudDownloadFailed", u"stagingFailed",      u"stagedMediaMissing",
    u"stagedMediaChanged", u"modelUnavailable",    u"backendFailure",     u"suspiciousDuration",
    u"processInterrupted", u"persistenceFailed",   u"userCancelled",
};

} // namespace

QString audioImportFailureReasonRawText(AudioImportFailureReason reason) {
    return ReceiptJson::rawTextOf(kReasonRawTexts, reason);
}

std::optional<AudioImportFailureReason> audioImportFailureReasonFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<AudioImportFailureReason>(kReasonRawTexts, raw);
}
