/*
 * Records whether a second, more sensitive attempt was made and how it ended, and converts that
 * record to JSON and back. A fixed table maps each known reason to its first decision, and once an
 * attempted rescue is over, its end is worked out from the run's outcome and windows. The two
 * steps are separate: the second returns a value and leaves the record for the caller to update.
 */
#include "library/receipts/VirevidRescueReceipt.h"

#include "library/receipts/ReceiptJson.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

namespace {

// Must stay in the order of the enum, since position alone ties a text to its value.
constexpr std::array<QStringView, 6> kRescueTerminalRawTexts = {
    u"notNeeded", u"noCandidate", u"succeeded", u"empty", u"failed", u"cancelled",
};

struct InitialDecision {
    QStringView reason;
    bool attempted;
    VirevidRescueReceipt::Terminal terminal;
};

// Only the second reason starts an attempt. Its notNeeded is provisional, to be replaced by the
// result of terminalAfterAttempt; in the other rows the terminal is already the decision.
constexpr std::array<InitialDecision, 4> kInitialDecisions = {{
    {u"shipped_detector_found_speech", false, VirevidRescueReceipt::Terminal::notNeeded},
    {u"250ms_zero_100ms_speech_candidate", true, VirevidRescueReceipt::Terminal::notNeeded},
    {u"shipped_detector_zero", false, VirevidRescueReceipt::Terminal::noCandidate},
    {u"shipped_detector_zero_probe_unavailable", false, VirevidRescueReceipt::Terminal::failed},
}};

} // namespace

QString virevidRescueTerminalRawText(VirevidRescueReceipt::Terminal terminal) {
    return ReceiptJson::rawTextOf(kRescueTerminalRawTexts, terminal);
}

std::optional<VirevidRescueReceipt::Terminal> virevidRescueTerminalFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<VirevidRescueReceipt::Terminal>(kRescueTerminalRawTexts, raw);
}

std::optional<VirevidRescueReceipt> VirevidRescueReceipt::forReason(QStringView reason) {
    for (const InitialDecision& decision : kInitialDecisions) {
        // The match is exact and case-sensitive. The braces fill the fields in declaration order,
        // so reordering them in the struct affects this line.
        if (decision.reason == reason)
            return VirevidRescueReceipt{reason.toString(), kProbeMinSpeechMS, decision.attempted, decision.terminal};
    }
    return std::nullopt;
}

VirevidRescueReceipt::Terminal VirevidRescueReceipt::terminalAfterAttempt(
    VirevidExecutionResultReceipt::Terminal outcome, const std::vector<VirevidWindowReceipt>& windows) {
    if (outcome == VirevidExecutionResultReceipt::Terminal::complete)
        return Terminal::succeeded;
    if (outcome == VirevidExecutionResultReceipt::Terminal::cancelledPartial)
        return Terminal::cancelled;
    // The outcome alone cannot settle the rest, because needsAttention also covers missing or
    // misnumbered windows; only a window that itself failed makes the rescue failed.
    const bool anyFailed = std::any_of(windows.begin(), windows.end(), [](const VirevidWindowReceipt& window) {
        return window.terminal == VirevidWindowReceipt::Terminal::failed;
    });
    return anyFailed ? Terminal::failed : Terminal::empty;
}

QJsonObject VirevidRescueReceipt::toJson() const {
    QJsonObject object;
    put(object, u"reason", reason);
    put(object, u"probeMinSpeechMS", qint64(probeMinSpeechMS));
    put(object, u"attempted", attempted);
    put(object, u"terminal", virevidRescueTerminalRawText(terminal));
    return object;
}

VirevidRescueReceipt VirevidRescueReceipt::fromJson(const QJsonObject& object) {
    VirevidRescueReceipt rescue;
    rescue.reason = requireString(object, u"reason");
    // Read from the record rather than taken from the constant, so a stored value other than 100
    // is kept.
    rescue.probeMinSpeechMS = ReceiptJson::requireInt32(object, u"probeMinSpeechMS");
    rescue.attempted = ReceiptJson::requireBool(object, u"attempted");
    rescue.terminal = ReceiptJson::requireEnum<Terminal>(object, u"terminal", virevidRescueTerminalFromRaw);
    return rescue;
}
