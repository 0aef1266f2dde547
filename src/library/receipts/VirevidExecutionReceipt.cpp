/*
 * Builds the record of a run, turns it into JSON and back, and derives a run's outcome from its
 * windows. A record starts in progress with no windows; nested records convert themselves, and
 * this code places their objects under fixed keys. Reading mirrors writing key by key, so a key
 * changed on one side must change on the other. The outcome is computed from the arguments alone
 * and is not stored here, so the caller has to put it into the result.
 */
#include "library/receipts/VirevidExecutionReceipt.h"

#include "library/receipts/ReceiptJson.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

VirevidExecutionReceipt VirevidExecutionReceipt::atRunStart(const QUuid& operationID, quint64 generation,
                                                            qint64 inputSampleCount, bool segmentationRequested) {
    VirevidExecutionReceipt receipt;
    receipt.operationID = operationID;
    receipt.generation = generation;
    receipt.inputSampleCount = inputSampleCount;
    receipt.sampleRate = kSampleRate;
    receipt.segmentation = segmentationRequested ? u"silero_vad"_s : u"native_single_pass"_s;
    // A single pass has one window, so its count is known at once; a segmented run starts at 0,
    // which deriveExecutionTerminal would read as nothing to decode.
    receipt.expectedWindowCount = segmentationRequested ? 0 : 1;
    receipt.result = {VirevidExecutionResultReceipt::Terminal::inProgress, false};
    return receipt;
}

QJsonObject VirevidExecutionReceipt::toJson() const {
    QJsonObject object;
    put(object, u"operationID", operationID);
    put(object, u"generation", generation);
    put(object, u"inputSampleCount", inputSampleCount);
    put(object, u"sampleRate", sampleRate);
    put(object, u"segmentation", segmentation);
    // An absent detector leaves its key out altogether, and fromJson turns the missing key back
    // into an empty optional. The same holds for the rescue.
    if (detector)
        put(object, u"detector", detector->toJson());
    put(object, u"expectedWindowCount", expectedWindowCount);
    QJsonArray windowArray;
    for (const VirevidWindowReceipt& window : windows)
        windowArray.append(window.toJson());
    // Written even when the array is empty, because fromJson requires the key.
    put(object, u"windows", windowArray);
    if (rescue)
        put(object, u"rescue", rescue->toJson());
    put(object, u"result", result.toJson());
    return object;
}

VirevidExecutionReceipt VirevidExecutionReceipt::fromJson(const QJsonObject& object) {
    VirevidExecutionReceipt receipt;
    receipt.operationID = requireUuid(object, u"operationID");
    receipt.generation = ReceiptJson::requireUInt64(object, u"generation");
    receipt.inputSampleCount = ReceiptJson::requireInt64(object, u"inputSampleCount");
    receipt.sampleRate = ReceiptJson::requireInt64(object, u"sampleRate");
    receipt.segmentation = requireString(object, u"segmentation");
    if (const std::optional<QJsonObject> detector = readObject(object, u"detector"))
        receipt.detector = VirevidDetectorReceipt::fromJson(*detector);
    receipt.expectedWindowCount = ReceiptJson::requireInt64(object, u"expectedWindowCount");
    const QJsonArray windowArray = ReceiptJson::requireArray(object, u"windows");
    receipt.windows.reserve(windowArray.size());
    for (const QJsonValue& window : windowArray) {
        // Checked by hand because toObject() returns an empty object for any other kind of value,
        // which would hide what is really wrong with the entry.
        if (!window.isObject())
            throw StoredJsonError(u"windows"_s, u"expected object"_s);
        receipt.windows.push_back(VirevidWindowReceipt::fromJson(window.toObject()));
    }
    if (const std::optional<QJsonObject> rescue = readObject(object, u"rescue"))
        receipt.rescue = VirevidRescueReceipt::fromJson(*rescue);
    receipt.result = VirevidExecutionResultReceipt::fromJson(ReceiptJson::requireObject(object, u"result"));
    return receipt;
}

VirevidExecutionResultReceipt::Terminal deriveExecutionTerminal(qint64 expectedWindowCount,
                                                                const std::vector<VirevidWindowReceipt>& windows,
                                                                bool speechSuspected, bool cancelled) {
    using Terminal = VirevidExecutionResultReceipt::Terminal;
    using Window = VirevidWindowReceipt::Terminal;
    // The list is only a view of the caller's braces, so it is valid during the call and must not
    // be kept.
    const auto anyEnded = [&windows](std::initializer_list<Window> ends) {
        return std::any_of(windows.begin(), windows.end(), [ends](const VirevidWindowReceipt& window) {
            return std::find(ends.begin(), ends.end(), window.terminal) != ends.end();
        });
    };

    if (cancelled || anyEnded({Window::cancelled, Window::notAttemptedCancelled}))
        return Terminal::cancelledPartial;
    // With no windows expected, the list is not checked further; only the suspicion of speech
    // decides.
    if (expectedWindowCount < 1)
        return speechSuspected ? Terminal::needsAttention : Terminal::noSpeech;

    QSet<QString> ids;
    for (const VirevidWindowReceipt& window : windows)
        ids.insert(window.windowID);
    // Both counts must match, since the set hides duplicates: with 2 expected, w0 and w0 give two
    // windows but one ID, so the run needs attention.
    bool numbered = static_cast<qint64>(windows.size()) == expectedWindowCount
                    && static_cast<qint64>(ids.size()) == expectedWindowCount;
    // Equal counts do not prove the right numbers: w0 and w2 pass the size test for 2 windows, but
    // w1 is not found. The order of the windows is not checked.
    for (qint64 i = 0; numbered && i < expectedWindowCount; ++i)
        numbered = ids.contains(VirevidWindowReceipt::windowIDForIndex(i));
    if (!numbered)
        return Terminal::needsAttention;

    // Tested before success, so one failed window outweighs any number of successful ones.
    if (anyEnded({Window::failed}))
        return Terminal::needsAttention;
    if (anyEnded({Window::succeeded}))
        return Terminal::complete;
    // Reached when the numbering is right and every window ended empty.
    return Terminal::noSpeech;
}
