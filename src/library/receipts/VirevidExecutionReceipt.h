#pragma once

#include "library/receipts/VirevidDetectorReceipt.h"
#include "library/receipts/VirevidExecutionResultReceipt.h"
#include "library/receipts/VirevidRescueReceipt.h"
#include "library/receipts/VirevidWindowReceipt.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// One Virevid transcription of one sample buffer: how it was segmented, what
// the detector found, how each window ended and the overall outcome. Holds no
// transcript text.
struct VirevidExecutionReceipt {
    static constexpr qint64 kSampleRate = 16000;

    QUuid operationID;
    // The engine's run counter.
    quint64 generation = 0;
    qint64 inputSampleCount = 0;
    qint64 sampleRate = kSampleRate;
    // "native_single_pass", "silero_vad", or one of the fallback routes.
    QString segmentation;
    std::optional<VirevidDetectorReceipt> detector;
    qint64 expectedWindowCount = 0;
    // In decoding order.
    std::vector<VirevidWindowReceipt> windows;
    std::optional<VirevidRescueReceipt> rescue;
    VirevidExecutionResultReceipt result;

    bool operator==(const VirevidExecutionReceipt&) const = default;

    // The receipt an engine writes as a run begins: no windows yet, outcome
    // in progress and not stored.
    static VirevidExecutionReceipt atRunStart(const QUuid& operationID, quint64 generation, qint64 inputSampleCount,
                                              bool segmentationRequested);

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required key (including "windows") is
    // missing or a value, or a nested record, cannot be read.
    static VirevidExecutionReceipt fromJson(const QJsonObject& object);
};

// The overall outcome from the windows: cancellation first, then a missing
// or misnumbered window or a failed one (needs attention), then any success.
VirevidExecutionResultReceipt::Terminal deriveExecutionTerminal(qint64 expectedWindowCount,
                                                                const std::vector<VirevidWindowReceipt>& windows,
                                                                bool speechSuspected, bool cancelled);
