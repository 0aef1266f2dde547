/*
 * Stores what the speech detector found and turns its segments, given in seconds, into sample
 * windows. Merging happens first, in seconds and under the policy's limits; conversion, clamping
 * to the input and the length filter follow.
 */
#include "library/receipts/VirevidDetectorReceipt.h"

#include "library/receipts/ReceiptJson.h"

#include <algorithm>

using namespace StoredJson;

namespace {

constexpr double kSamplesPerSecond = 16000.0;
// 0.1 s at the sample rate above.
constexpr qint64 kMinimumWindowSamples = 1600;

} // namespace

QJsonObject VirevidDetectorReceipt::toJson() const {
    QJsonObject object;
    putOptional(object, u"vadModelSHA256", vadModelSHA256);
    put(object, u"policy", policy.toJson());
    put(object, u"rawSegmentCount", rawSegmentCount);
    put(object, u"mergedWindowCount", mergedWindowCount);
    put(object, u"coveredSamples", coveredSamples);
    // Widened for writing; fromJson narrows it again through readInt32, which rejects values
    // beyond 32 bits.
    if (bracketProbeMinSpeechMS)
        put(object, u"bracketProbeMinSpeechMS", qint64(*bracketProbeMinSpeechMS));
    putOptional(object, u"bracketSegmentCount", bracketSegmentCount);
    put(object, u"bracketDisagreement", bracketDisagreement);
    return object;
}

VirevidDetectorReceipt VirevidDetectorReceipt::fromJson(const QJsonObject& object) {
    VirevidDetectorReceipt detector;
    detector.vadModelSHA256 = readString(object, u"vadModelSHA256");
    detector.policy = VirevidVADPolicyReceipt::fromJson(ReceiptJson::requireObject(object, u"policy"));
    detector.rawSegmentCount = ReceiptJson::requireInt64(object, u"rawSegmentCount");
    detector.mergedWindowCount = ReceiptJson::requireInt64(object, u"mergedWindowCount");
    detector.coveredSamples = ReceiptJson::requireInt64(object, u"coveredSamples");
    detector.bracketProbeMinSpeechMS = ReceiptJson::readInt32(object, u"bracketProbeMinSpeechMS");
    detector.bracketSegmentCount = readInt64(object, u"bracketSegmentCount");
    detector.bracketDisagreement = ReceiptJson::requireBool(object, u"bracketDisagreement");
    return detector;
}

// Segments must come ordered by start, since each is compared only with the latest window. With a
// 0.5 s gap limit, 1–2 s and 2.3–4 s join into 1–4 s, samples 16000 to 64000.
std::vector<VirevidSampleWindow> mergeSpeechSegmentsIntoWindows(
    const std::vector<std::pair<double, double>>& segmentsSeconds, const VirevidVADPolicyReceipt& policy,
    qint64 inputSampleCount) {
    std::vector<std::pair<double, double>> merged;
    for (const auto& [start, end] : segmentsSeconds) {
        if (!merged.empty()) {
            auto& current = merged.back();
            // Overlaps give a negative gap and pass the first test. A single segment longer than
            // the window limit is kept whole, because the limit only blocks joining.
            if (start - current.second <= policy.maxMergeGapSeconds
                && end - current.first <= policy.maxWindowDurationSeconds) {
                // A segment nested inside the window must not shorten it.
                current.second = std::max(current.second, end);
                continue;
            }
        }
        merged.emplace_back(start, end);
    }

    std::vector<VirevidSampleWindow> windows;
    // A negative sample count becomes 0, as clamp needs an upper bound no lower than 0.
    const qint64 limit = std::max<qint64>(inputSampleCount, 0);
    for (const auto& [start, end] : merged) {
        const qint64 startSample = std::clamp<qint64>(static_cast<qint64>(start * kSamplesPerSecond), 0, limit);
        const qint64 endSample = std::clamp<qint64>(static_cast<qint64>(end * kSamplesPerSecond), 0, limit);
        // Tested after clamping, so a window cut short by the end of the input, or lying past it,
        // is dropped too.
        if (endSample - startSample >= kMinimumWindowSamples)
            windows.push_back({startSample, endSample});
    }
    return windows;
}
