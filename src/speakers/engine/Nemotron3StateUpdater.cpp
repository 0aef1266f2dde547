/*
 * Maintains the memory that links one model run to the next: a FIFO of recent embedding rows and a
 * speaker cache of older ones, both with their speaker predictions. streamingUpdate extracts the
 * new probabilities, pops the oldest FIFO rows into the cache when the FIFO would overflow, and
 * has the cache compressed when that would overflow in turn. Compression scores each row per
 * speaker, boosts the best and keeps the top entries, grouped by speaker and then in time order.
 * Checks and compression come before the first write to the state, so a throw leaves the state
 * unchanged.
 */
#include "speakers/engine/Nemotron3StateUpdater.h"

#include "speakers/engine/Nemotron3Error.h"
#include "speakers/engine/Nemotron3StreamingState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr float kCacheLn2 = 0.6931472f;

struct CacheRankedScore {
    float score;
    qint64 index;
};

// A bounded ranking, best first. Candidates arrive in index order, and one
// goes ahead of a ranked entry only when strictly higher, so among equal
// scores the earlier index keeps its place. Stays in bounds for any values,
// NaN included.
void cacheInsertRanked(std::vector<CacheRankedScore>& ranking, std::size_t capacity, float score, qint64 index) {
    // The test below reads the last entry, which an empty ranking does not have.
    if (capacity == 0)
        return;
    if (ranking.size() == capacity && !(score > ranking.back().score))
        return;
    // The ranking descends, so this finds the first entry strictly below the score: 3 enters 5, 3,
    // 3, 1 just before the 1.
    const auto at = std::upper_bound(ranking.begin(), ranking.end(), score,
                                     [](float value, const CacheRankedScore& entry) {
                                         return value > entry.score;
                                     });
    ranking.insert(at, CacheRankedScore{score, index});
    if (ranking.size() > capacity)
        ranking.pop_back();
}

// Negative counts are refused before the casts, which would turn them into huge ones. A longer
// array than needed is accepted.
bool cacheFitsRows(std::span<const float> array, qint64 rows, qint64 width) {
    return rows >= 0 && std::uint64_t(array.size()) >= std::uint64_t(rows) * std::uint64_t(width);
}

// memmove, because a FIFO row is copied onto itself when nothing is popped.
void cacheCopyRow(float* to, const float* from, qint64 width) {
    std::memmove(to, from, std::size_t(width) * sizeof(float));
}

} // namespace

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding)
    : config(std::move(config)), silenceEmbedding(std::move(silenceEmbedding)) {
    // The parameters share the members' names and have been moved from, so `this->` is needed to
    // check the stored values.
    if (qint64(this->silenceEmbedding.size()) != this->config.preEncoderDims)
        throw Nemotron3Error::invalidState(u"the silence embedding is not one embedding row"_s);
}

// The prediction rows follow the model's input order: h cache rows, A FIFO rows, then the chunk
// window with lc context rows, the core and rc context rows. The embeddings cover the chunk window
// alone, so their offsets leave out h and A. Only the core's probabilities are returned, and only
// the core enters the FIFO.
Nemotron3StateUpdater::UpdateResult Nemotron3StateUpdater::streamingUpdate(
    Nemotron3StreamingState& state, std::span<const float> chunkEmbeddings, qint64 chunkLength,
    std::span<const float> predictions, std::span<const float> highResPredictions, qint64 lc, qint64 rc) const {
    const qint64 S = config.numSpeakers;
    const qint64 E = config.preEncoderDims;
    const qint64 U = config.upsampleFactor;
    const qint64 h = state.spkcacheLength;
    const qint64 A = state.fifoLength;
    const qint64 window = config.chunkWindowFrames();

    if (state.spkcache.size() != std::size_t(config.spkcacheLen * E)
        || state.spkcachePreds.size() != std::size_t(config.spkcacheLen * S)
        || state.fifo.size() != std::size_t(config.fifoLen * E)
        || state.fifoPreds.size() != std::size_t(config.fifoLen * S) || h < 0 || h > config.spkcacheLen || A < 0
        || A > config.fifoLen)
        throw Nemotron3Error::invalidState(u"the state does not fit the configuration"_s);
    if (lc < 0 || rc < 0 || lc > window || rc > window - lc)
        throw Nemotron3Error::invalidState(u"the contexts do not fit the chunk window"_s);

    // Core rows with real input. With a window of 10, lc 1 and rc 2, a full chunk gives min(9, 7)
    // = 7; a short chunk of 4 gives 3, its right context not being deducted. A chunk no longer
    // than lc gives 0.
    const qint64 a = std::min(chunkLength > lc ? chunkLength - lc : 0, window - lc - rc);
    // Only the rows that are read must exist; with an empty core nothing past the FIFO is.
    const qint64 chunkRowsRead = a > 0 ? lc + a : 0;
    if (!cacheFitsRows(predictions, h + A + chunkRowsRead, S)
        || !cacheFitsRows(highResPredictions, (h + A + chunkRowsRead) * U, S)
        || !cacheFitsRows(chunkEmbeddings, chunkRowsRead, E))
        throw Nemotron3Error::invalidState(u"the model output is shorter than the slices it needs"_s);

    UpdateResult result;
    result.numSpeakers = S;
    result.rowCount = a * U;
    if (a > 0) {
        // With h = 4, A = 2, lc = 1, 8 fine rows per coarse row and 4 speakers, the core starts at
        // float 7 * 8 * 4 = 224.
        const auto probabilitiesBegin = highResPredictions.begin() + (h + A + lc) * U * S;
        result.probabilities.assign(probabilitiesBegin, probabilitiesBegin + a * U * S);
    }

    // Row i of the sequence X (FIFO, then the chunk core) and of its predictions Q.
    const float* const fifo = state.fifo.data();
    const auto xRow = [&](qint64 i) {
        return i < A ? fifo + i * E : chunkEmbeddings.data() + (lc + i - A) * E;
    };
    // FIFO rows take this run's predictions, not the stored state.fifoPreds, so their values are
    // refreshed on each update.
    const auto qRow = [&](qint64 i) {
        return i < A ? predictions.data() + (h + i) * S : predictions.data() + (h + A + lc + i - A) * S;
    };

    const qint64 J = A + a;
    // K is the number of rows popped from the front. An empty core flushes the whole FIFO.
    // Otherwise nothing is popped until the FIFO overflows, and then at least a full update
    // period: with a FIFO of 40, a period of 30, A = 38 and a = 6, J is 44, K is 30 and 14 rows
    // stay. K is at least the excess, so the kept rows fit.
    qint64 K = 0;
    if (a == 0)
        K = A;
    else if (J > config.fifoLen)
        K = std::min(std::max(config.spkcacheUpdatePeriod, J - config.fifoLen), J);

    // The cache takes the popped rows before the FIFO shifts over them.
    const qint64 V = h + K;
    if (V > config.spkcacheLen) {
        std::vector<float> embeddings(std::size_t(V * E));
        std::vector<float> cachePredictions(std::size_t(V * S));
        std::copy_n(state.spkcache.begin(), h * E, embeddings.begin());
        // Until the first compression the cached rows use this run's predictions for them;
        // afterwards they keep those stored with the compressed cache.
        const float* const storedPredictions = state.spkcacheCompressed ? state.spkcachePreds.data()
                                                                        : predictions.data();
        std::copy_n(storedPredictions, h * S, cachePredictions.begin());
        for (qint64 i = 0; i < K; ++i) {
            cacheCopyRow(embeddings.data() + (h + i) * E, xRow(i), E);
            cacheCopyRow(cachePredictions.data() + (h + i) * S, qRow(i), S);
        }
        CompressedCache compressed = compressSpkcache(embeddings, cachePredictions, V);
        std::copy(compressed.embeddings.begin(), compressed.embeddings.end(), state.spkcache.begin());
        std::copy(compressed.predictions.begin(), compressed.predictions.end(), state.spkcachePreds.begin());
        // Compression leaves the cache full, padded with silence if necessary, so the next popped
        // row triggers another compression.
        state.spkcacheLength = config.spkcacheLen;
        state.spkcacheCompressed = true;
    } else if (K >= 1) {
        for (qint64 i = 0; i < K; ++i) {
            cacheCopyRow(state.spkcache.data() + (h + i) * E, xRow(i), E);
            cacheCopyRow(state.spkcachePreds.data() + (h + i) * S, qRow(i), S);
        }
        state.spkcacheLength = V;
    }

    // Rows K ... J - 1 of X move to the front; a FIFO source row always lies
    // at or after its destination, so copying in ascending order is safe.
    const qint64 kept = J - K;
    for (qint64 i = K; i < J; ++i) {
        cacheCopyRow(state.fifo.data() + (i - K) * E, xRow(i), E);
        cacheCopyRow(state.fifoPreds.data() + (i - K) * S, qRow(i), S);
    }
    // Clears the rows behind the new length, so popped ones do not linger there.
    std::fill(state.fifo.begin() + kept * E, state.fifo.end(), 0.0f);
    std::fill(state.fifoPreds.begin() + kept * S, state.fifoPreds.end(), 0.0f);
    state.fifoLength = kept;

    return result;
}

// Reduces n rows to exactly spkcacheLen. A row can be chosen for several speakers and then appears
// more than once.
Nemotron3StateUpdater::CompressedCache Nemotron3StateUpdater::compressSpkcache(
    std::span<const float> embeddings, std::span<const float> predictions, qint64 n) const {
    const qint64 S = config.numSpeakers;
    const qint64 E = config.preEncoderDims;
    const qint64 silenceRows = config.spkcacheSilFramesPerSpk;
    if (!cacheFitsRows(embeddings, n, E) || !cacheFitsRows(predictions, n, S))
        throw Nemotron3Error::invalidState(u"the cache rows are shorter than their count"_s);
    // A flat index must never be taken for the unfilled-slot sentinel.
    if ((n + silenceRows) * S >= config.maxIndex)
        throw Nemotron3Error::invalidState(u"too many cache rows to index"_s);

    // Each speaker's share of the cache less its silence rows, by integer division: 200 rows, 8
    // speakers and 1 silence row give 24. A rate of 0.75 then gives a count of 18; fractions are
    // cut off.
    const float quota = float(config.spkcacheLen / S - silenceRows);
    const auto strongCount = qint64(config.strongBoostRate * quota);
    const auto weakCount = qint64(config.weakBoostRate * quota);
    const auto minPositives = qint64(config.minPosScoresRate * quota);

    std::vector<float> scores = logPredScores(predictions, n);
    // Disabling comes before the boosts, which skip infinite scores, so a disabled entry cannot
    // come back.
    disableLowScores(predictions, scores, n, minPositives);
    if (config.scoresBoostLatest > 0 && n > config.spkcacheLen) {
        // Scores lie row after row, so this start is the first row beyond the cache's capacity;
        // the newest rows gain an edge.
        for (qint64 i = config.spkcacheLen * S; i < n * S; ++i) {
            if (std::isfinite(scores[std::size_t(i)]))
                scores[std::size_t(i)] += config.scoresBoostLatest;
        }
    }
    // The second pass ranks the already boosted scores, so an entry picked by both gains 3 ln 2,
    // about 2.08.
    boostTopkScores(scores, n, strongCount, 2.0f);
    boostTopkScores(scores, n, weakCount, 1.0f);
    // The added rows score infinity for each speaker and so win their places ahead of real rows.
    // They must come after the boosts, which work on the n real rows.
    scores.resize(std::size_t((n + silenceRows) * S), std::numeric_limits<float>::infinity());
    const qint64 rowsWithSilence = n + silenceRows;

    CompressedCache cache;
    cache.embeddings.resize(std::size_t(config.spkcacheLen * E));
    cache.predictions.assign(std::size_t(config.spkcacheLen * S), 0.0f);
    const std::vector<qint64> indices = topkIndices(scores, rowsWithSilence);
    for (qint64 slot = 0; slot < config.spkcacheLen; ++slot) {
        const qint64 index = indices[std::size_t(slot)];
        // An index is speaker * rowsWithSilence + row: with 103 rows, 209 means speaker 2, row 3.
        // Rows from n on, and the sentinel, become silence with zero predictions.
        const qint64 row = index == config.maxIndex ? -1 : index % rowsWithSilence;
        float* const embedding = cache.embeddings.data() + slot * E;
        if (row < 0 || row >= n) {
            cacheCopyRow(embedding, silenceEmbedding.data(), E);
            continue;
        }
        cacheCopyRow(embedding, embeddings.data() + row * E, E);
        cacheCopyRow(cache.predictions.data() + slot * S, predictions.data() + row * S, S);
    }
    return cache;
}

// The score is the log of the speaker's probability times the other speakers' absence, plus ln 2,
// so it is positive when that product exceeds one half. For two speakers at 0.9 and 0.1 the first
// scores ln(2 * 0.9 * 0.9) = 0.48; with both at 0.9 it is ln(0.18) = -1.71. Clear solo speech thus
// outranks overlap.
std::vector<float> Nemotron3StateUpdater::logPredScores(std::span<const float> predictions, qint64 n) const {
    const qint64 S = config.numSpeakers;
    if (!cacheFitsRows(predictions, n, S))
        throw Nemotron3Error::invalidState(u"the predictions are shorter than their count"_s);
    const std::size_t count = std::size_t(n * S);
    const float floor = config.predScoreThreshold;
    // Given a positive floor, this keeps the logarithm finite at probabilities of 0 and 1.
    const auto clampFloor = [floor](float value) {
        return value < floor ? floor : (value > FLT_MAX ? FLT_MAX : value);
    };
    std::vector<float> present(count);
    std::vector<float> absent(count);
    for (std::size_t i = 0; i < count; ++i) {
        present[i] = std::log(clampFloor(predictions[i]));
        absent[i] = std::log(clampFloor(-predictions[i] + 1.0f));
    }
    std::vector<float> scores(count);
    for (qint64 t = 0; t < n; ++t) {
        const float* const m = absent.data() + t * S;
        float absentSum = 0.0f;
        for (qint64 s = 0; s < S; ++s)
            absentSum += m[s];
        for (qint64 s = 0; s < S; ++s) {
            const std::size_t i = std::size_t(t * S + s);
            scores[i] = present[i] - absent[i] + absentSum + kCacheLn2;
        }
    }
    return scores;
}

// Removes entries at or below 0.5, and overlapped ones with a score of 0 or less if the speaker
// has enough positive entries without them. With a minimum of 10, a speaker with 12 positives
// loses the overlapped rows, while one with 3 keeps them. The counts must be complete before the
// second pass uses them.
void Nemotron3StateUpdater::disableLowScores(std::span<const float> predictions, std::vector<float>& scores,
                                             qint64 n, qint64 minPositives) const {
    const qint64 S = config.numSpeakers;
    if (!cacheFitsRows(predictions, n, S) || !cacheFitsRows(scores, n, S))
        throw Nemotron3Error::invalidState(u"the scores are shorter than their count"_s);
    std::vector<qint64> positives(std::size_t(S), 0);
    for (qint64 t = 0; t < n; ++t) {
        for (qint64 s = 0; s < S; ++s) {
            const std::size_t i = std::size_t(t * S + s);
            if (predictions[i] > 0.5f && scores[i] > 0.0f)
                ++positives[std::size_t(s)];
        }
    }
    constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
    for (qint64 t = 0; t < n; ++t) {
        for (qint64 s = 0; s < S; ++s) {
            const std::size_t i = std::size_t(t * S + s);
            if (predictions[i] <= 0.5f)
                scores[i] = kMinusInfinity;
            else if (scores[i] <= 0.0f && positives[std::size_t(s)] >= minPositives)
                scores[i] = kMinusInfinity;
        }
    }
}

// Raises the k best finite scores of each speaker separately, so a quiet speaker is not crowded
// out by a dominant one. With fewer than k finite scores, all of them are raised.
void Nemotron3StateUpdater::boostTopkScores(std::vector<float>& scores, qint64 n, qint64 k, float factor) const {
    if (k <= 0 || n <= 0)
        return;
    const qint64 S = config.numSpeakers;
    if (!cacheFitsRows(scores, n, S))
        throw Nemotron3Error::invalidState(u"the scores are shorter than their count"_s);
    const float boost = factor * kCacheLn2;
    const std::size_t capacity = std::size_t(std::min(k, n));
    std::vector<CacheRankedScore> ranking;
    ranking.reserve(capacity + 1);
    for (qint64 s = 0; s < S; ++s) {
        ranking.clear();
        for (qint64 t = 0; t < n; ++t) {
            const float score = scores[std::size_t(t * S + s)];
            if (std::isfinite(score))
                cacheInsertRanked(ranking, capacity, score, t);
        }
        for (const CacheRankedScore& entry : ranking)
            scores[std::size_t(entry.index * S + s)] += boost;
    }
}

// Scores are read row by row but indexed speaker by speaker, so the final sort groups the picks by
// speaker, in time order within each.
std::vector<qint64> Nemotron3StateUpdater::topkIndices(std::span<const float> scores, qint64 n) const {
    const qint64 S = config.numSpeakers;
    if (!cacheFitsRows(scores, n, S))
        throw Nemotron3Error::invalidState(u"the scores are shorter than their count"_s);
    const std::size_t chosen = std::size_t(std::min(n * S, config.spkcacheLen));
    std::vector<CacheRankedScore> ranking;
    ranking.reserve(chosen + 1);
    for (qint64 s = 0; s < S; ++s) {
        for (qint64 t = 0; t < n; ++t)
            cacheInsertRanked(ranking, chosen, scores[std::size_t(t * S + s)], s * n + t);
    }
    std::vector<qint64> indices(std::size_t(config.spkcacheLen), config.maxIndex);
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        // Disabled entries can be ranked when too few others exist; they keep the sentinel.
        if (ranking[i].score != -std::numeric_limits<float>::infinity())
            indices[i] = ranking[i].index;
    }
    // compressSpkcache ensures that real indices stay below the sentinel, so unfilled slots sort
    // to the end.
    std::sort(indices.begin(), indices.end());
    return indices;
}
