/*
 * Converts one window's record to JSON and back and makes the window IDs. The IDs matter beyond
 * this record, because deriveExecutionTerminal rebuilds them from the index to check that no
 * window is missing.
 */
#include "library/receipts/VirevidWindowReceipt.h"

#include "library/receipts/ReceiptJson.h"

#include <array>

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

namespace {

// Kept in enum order, because position is all that links a text to its enumerator.
constexpr std::array<QStringView, 5> kWindowTerminalRawTexts = {
    u"succeeded", u"empty", u"failed", u"cancelled", u"notAttemptedCancelled",
};

} // namespace

QString virevidWindowTerminalRawText(VirevidWindowReceipt::Terminal terminal) {
    return ReceiptJson::rawTextOf(kWindowTerminalRawTexts, terminal);
}

std::optional<VirevidWindowReceipt::Terminal> virevidWindowTerminalFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<VirevidWindowReceipt::Terminal>(kWindowTerminalRawTexts, raw);
}

QString VirevidWindowReceipt::windowIDForIndex(qint64 index) {
    // Index 0 gives "w0" and 12 gives "w12". Without padding, "w10" sorts before "w2" as text, so
    // sorting by ID does not give decoding order.
    return u"w"_s + QString::number(index);
}

QJsonObject VirevidWindowReceipt::toJson() const {
    QJsonObject object;
    put(object, u"windowID", windowID);
    put(object, u"startSample", startSample);
    put(object, u"endSample", endSample);
    put(object, u"attempt", attempt);
    put(object, u"terminal", virevidWindowTerminalRawText(terminal));
    // Tests presence, not value: a return code of 0 is still written, and only a window without a
    // code leaves the key out.
    if (backendRC)
        put(object, u"backendRC", qint64(*backendRC));
    put(object, u"segmentCount", segmentCount);
    putOptional(object, u"outputFingerprint", outputFingerprint);
    return object;
}

VirevidWindowReceipt VirevidWindowReceipt::fromJson(const QJsonObject& object) {
    VirevidWindowReceipt window;
    window.windowID = requireString(object, u"windowID");
    window.startSample = ReceiptJson::requireInt64(object, u"startSample");
    window.endSample = ReceiptJson::requireInt64(object, u"endSample");
    window.attempt = ReceiptJson::requireInt64(object, u"attempt");
    window.terminal = ReceiptJson::requireEnum<Terminal>(object, u"terminal", virevidWindowTerminalFromRaw);
    // The return code and the fingerprint may be missing and then stay empty; the remaining keys
    // are required.
    window.backendRC = ReceiptJson::readInt32(object, u"backendRC");
    window.segmentCount = ReceiptJson::requireInt64(object, u"segmentCount");
    window.outputFingerprint = readString(object, u"outputFingerprint");
    return window;
}
