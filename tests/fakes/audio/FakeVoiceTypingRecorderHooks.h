#pragma once

#include "audio/recorder/AUHALReadiness.h"
#include "audio/recorder/VoiceTypingRecorderHooks.h"

#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

// Voice typing as the recorder sees it: a trigger-key origin the test sets,
// and the readiness records it was handed.
class FakeVoiceTypingRecorderHooks final : public VoiceTypingLatencyTrace, public VoiceTypingReadinessSink {
public:
    std::optional<double> fnLatencyOrigin() const override { return origin; }
    void recordAudioReadiness(const QUuid& sessionID, const VoiceTypingAudioReadinessMetrics& metrics) override {
        records.emplace_back(sessionID, metrics);
    }

    std::optional<double> origin;
    std::vector<std::pair<QUuid, VoiceTypingAudioReadinessMetrics>> records;
};
