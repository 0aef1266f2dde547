#pragma once

#include "speakers/engine/Nemotron3Config.h"

#include <QtGlobal>

#include <span>
#include <vector>

struct Nemotron3StreamingState;

// Absorbs each model run into the speaker cache and FIFO, compressing the
// cache to its capacity when it overflows, and hands back the chunk core's
// 10 ms probabilities. Matrices are row after row; predictions and scores
// are rows of numSpeakers values. Pure; one caller per state.
struct Nemotron3StateUpdater {
    struct UpdateResult {
        std::vector<float> probabilities; // rowCount rows of numSpeakers, one per 10 ms
        qint64 rowCount = 0;
        qint64 numSpeakers = 0;

        bool operator==(const UpdateResult&) const = default;
    };

    struct CompressedCache {
        std::vector<float> embeddings;  // spkcacheLen rows of preEncoderDims
        std::vector<float> predictions; // spkcacheLen rows of numSpeakers

        bool operator==(const CompressedCache&) const = default;
    };

    // Throws Nemotron3Error invalidState when the silence embedding is not one
    // preEncoderDims-wide row, since every disabled cache slot copies it.
    Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding);

    Nemotron3Config config;
    std::vector<float> silenceEmbedding;

    // `predictions` (80 ms) and `highResPredictions` (10 ms) are in the
    // model's packed order: cache rows, FIFO rows, then the chunk window's.
    // Throws Nemotron3Error invalidState, leaving `state` untouched, when a slice
    // would fall outside its array or the state does not fit the
    // configuration; a model that honours its output shapes never does that.
    UpdateResult streamingUpdate(Nemotron3StreamingState& state, std::span<const float> chunkEmbeddings,
                                 qint64 chunkLength, std::span<const float> predictions,
                                 std::span<const float> highResPredictions, qint64 lc, qint64 rc) const;

    // Exactly spkcacheLen rows chosen from `n` rows: per speaker slot in
    // ascending order, each in time order with its silence slot last, then
    // unfilled slots. Throws Nemotron3Error invalidState for arrays shorter than
    // `n` rows.
    CompressedCache compressSpkcache(std::span<const float> embeddings, std::span<const float> predictions,
                                     qint64 n) const;

    // The steps of the compression, on `n` rows.
    std::vector<float> logPredScores(std::span<const float> predictions, qint64 n) const;
    void disableLowScores(std::span<const float> predictions, std::vector<float>& scores, qint64 n,
                          qint64 minPositives) const;
    // Adds factor x ln 2 to each speaker's min(k, n) highest finite scores.
    void boostTopkScores(std::vector<float>& scores, qint64 n, qint64 k, float factor) const;
    // The spkcacheLen chosen flat indices (speaker x n + row) of the highest
    // scores, ascending, `maxIndex` for unfilled or disabled choices.
    std::vector<qint64> topkIndices(std::span<const float> scores, qint64 n) const;
};
