/*
 * Declares a manager without state of its own, whose plain queries answer with empty or default
 * values while recognition calls throw. A caller can thus inspect it freely and meets the missing
 * toolkit only when it asks for work.
 */
#pragma once

#include "runtimes/parakeet/ParakeetAsrManager.h"

// Stands in where the speech toolkit is not built: no models are ever
// loaded, and every call that would need the toolkit fails with
// ParakeetRuntimeError runtimeUnavailable.
class UnavailableParakeetAsrManager final : public ParakeetAsrManager {
public:
    ParakeetAsrConfig config() const override { return {}; }
    // No version is the same answer a real manager gives after its models are released.
    std::optional<ParakeetModelVersion> loadedModelVersion() const override { return std::nullopt; }
    std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const override;
    // Empty rather than an error, so reading the vocabulary does not reveal that the toolkit is
    // missing.
    ParakeetVocabulary vocabulary() const override { return {}; }

    std::unique_ptr<ParakeetDecoderState> makeDecoderState(int layerCount) const override;
    ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState& state,
                                         std::stop_token stop) override;

    QString tokensToText(const std::vector<qint64>& tokenIds) const override;
    std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& tokenIds,
                                                  const std::vector<qint64>& timestamps,
                                                  const std::vector<float>& confidences,
                                                  const std::vector<qint64>& durations) const override;
    float overallConfidence(qint64 tokenCount, bool textIsEmpty, const std::vector<float>& confidences) const override;

    // Unlike the calls above, this one reports its failure through the returned task, so the
    // caller has to await it to see the error.
    QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun run) override;
};
