#pragma once

#include "library/receipts/VirevidVADPolicyReceipt.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// What the voice-activity detector found in a Virevid run. Counts and sample
// positions are at 16 kHz.
struct VirevidDetectorReceipt {
    // Lower-case hexadecimal SHA-256 of the detector model file.
    std::optional<QString> vadModelSHA256;
    VirevidVADPolicyReceipt policy;
    qint64 rawSegmentCount = 0;
    qint64 mergedWindowCount = 0;
    qint64 coveredSamples = 0;
    // Set when the 100 ms bracket probe ran (after the detector found nothing).
    std::optional<qint32> bracketProbeMinSpeechMS;
    std::optional<qint64> bracketSegmentCount;
    // The detector found no speech but the bracket probe found some.
    bool bracketDisagreement = false;

    bool operator==(const VirevidDetectorReceipt&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required key is missing or a value has
    // the wrong type or range.
    static VirevidDetectorReceipt fromJson(const QJsonObject& object);
};

// A decoding window in samples: [start, end).
struct VirevidSampleWindow {
    qint64 startSample = 0;
    qint64 endSample = 0;

    bool operator==(const VirevidSampleWindow&) const = default;
};

// Merges detected speech segments (start and end in seconds, in order) into
// decoding windows under the policy's gap and length limits, converts them to
// samples at 16 kHz clipped to the input, and drops windows shorter than
// 1600 samples.
std::vector<VirevidSampleWindow> mergeSpeechSegmentsIntoWindows(
    const std::vector<std::pair<double, double>>& segmentsSeconds, const VirevidVADPolicyReceipt& policy,
    qint64 inputSampleCount);
