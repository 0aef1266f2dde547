/*
 * Checks how the outputs of one model run are folded into a streaming state made of a FIFO of
 * recent frames and a speaker cache. A run covers the packed sequence of cache, FIFO and chunk in
 * that order, so the offsets h and h + A find the rows of each part. Synthetic embeddings carry
 * frame ids, which show where a frame went. A cache that would outgrow its length is compressed,
 * and the result is compared with a slow reference that ranks every candidate. The state passes
 * from call to call, so the chunks of a test must run in order.
 */
#include "speakers/engine/Nemotron3StateUpdater.h"

#include "speakers/engine/Nemotron3Error.h"
#include "speakers/engine/Nemotron3StreamingState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Serves the reference both as the offset of every score and as the unit of the boosts.
constexpr float kCacheTestLn2 = 0.6931472f;
// Negative, so it cannot be mistaken for a value from cacheFrameRows, which start at zero.
constexpr float kCacheSilenceValue = -7.0f;

// The literal numbers in the tests below rest on this preset: 8 speakers, 512-wide embeddings, a
// 264-slot cache, a 40-frame FIFO, windows of 132 frames and 8 high-resolution rows per frame. The
// result is dereferenced unchecked, so the name must be one that preset knows.
Nemotron3Config cacheTestConfig() {
    return *Nemotron3Config::preset(u"c128-split-w8a8"_s);
}

// 4 speakers, 3-wide embeddings, a 16-slot cache: quota 3, strong 2, weak 4,
// minimum positives 1.
Nemotron3Config smallCacheConfig() {
    // Each speaker's share is 16 / 4 = 4 slots, one of them silence, which leaves the quota of 3.
    // The numbers are small enough to follow a compression by hand.
    Nemotron3Config config(4, 0, 1, 6, 16, 3, u"small.mlmodelc"_s, false);
    config.numSpeakers = 4;
    config.preEncoderDims = 3;
    config.upsampleFactor = 2;
    return config;
}

// The silence embedding must be exactly one row wide, or the constructor throws, as the last test
// checks.
Nemotron3StateUpdater cacheUpdaterFor(const Nemotron3Config& config) {
    return Nemotron3StateUpdater(config, std::vector<float>(std::size_t(config.preEncoderDims), kCacheSilenceValue));
}

// Embedding row of frame `id`: every value names the frame and its column.
std::vector<float> cacheFrameRows(qint64 firstId, qint64 rows, qint64 width) {
    // Frame 5 at width 3 becomes 15, 16, 17, so dividing a row's first value by the width gives
    // the id back. The largest ids used, a little above 9000 at width 512, stay below 2^24, up to
    // which a float holds every whole number exactly.
    std::vector<float> values(std::size_t(rows * width));
    for (qint64 r = 0; r < rows; ++r) {
        for (qint64 c = 0; c < width; ++c)
            values[std::size_t(r * width + c)] = float((firstId + r) * width + c);
    }
    return values;
}

// Quantised to twentieths so that equal scores are common.
std::vector<float> randomCachePredictions(std::mt19937& random, qint64 rows, qint64 speakers) {
    // Levels 0, 10 and 20 give exactly 0, 0.5 and 1: the two ends where a logarithm needs its
    // floor, and the edge of the strict comparison with one half.
    std::uniform_int_distribution<int> level(0, 20);
    std::vector<float> values(std::size_t(rows * speakers));
    for (float& value : values)
        value = float(level(random)) / 20.0f;
    return values;
}

// Gives a view and no copy, so the vector must outlive the result and keep its size.
std::span<const float> cacheRowsOf(const std::vector<float>& values, qint64 first, qint64 count, qint64 width) {
    return std::span<const float>(values).subspan(std::size_t(first * width), std::size_t(count * width));
}

// The compression by full sorts over every candidate, as a reference for the
// bounded rankings of the updater.
Nemotron3StateUpdater::CompressedCache bruteForceCacheCompress(const Nemotron3Config& config,
                                                          const std::vector<float>& embeddings,
                                                          const std::vector<float>& predictions, qint64 n) {
    const qint64 S = config.numSpeakers, E = config.preEncoderDims, L = config.spkcacheLen;
    const qint64 silence = config.spkcacheSilFramesPerSpk;
    // L / S is a whole-number division, and the three counts below are truncated as well. The
    // reference has to round exactly as the updater does, or the two would boost different numbers
    // of frames.
    const float quota = float(L / S - silence);
    const auto strong = qint64(config.strongBoostRate * quota);
    const auto weak = qint64(config.weakBoostRate * quota);
    const auto minPositives = qint64(config.minPosScoresRate * quota);
    const float floor = config.predScoreThreshold;
    const float minusInfinity = -std::numeric_limits<float>::infinity();

    std::vector<float> scores(std::size_t(n * S));
    for (qint64 t = 0; t < n; ++t) {
        // The speaker's own log(1 - p) is in this sum and is subtracted again below, so a score is
        // log p, plus log(1 - p) of the others, plus ln 2. For 0.8 against three speakers at 0.1
        // that is -0.223 - 0.316 + 0.693 = 0.154. A frame shared with others scores lower. The
        // floor keeps the logarithms finite at 0 and 1.
        float absentSum = 0;
        for (qint64 s = 0; s < S; ++s)
            absentSum += std::log(std::max(1.0f - predictions[std::size_t(t * S + s)], floor));
        for (qint64 s = 0; s < S; ++s) {
            const float p = predictions[std::size_t(t * S + s)];
            scores[std::size_t(t * S + s)] =
                std::log(std::max(p, floor)) - std::log(std::max(1.0f - p, floor)) + absentSum + kCacheTestLn2;
        }
    }
    for (qint64 s = 0; s < S; ++s) {
        // Counted in a pass of its own, because the next loop overwrites the scores that this one
        // reads.
        qint64 positives = 0;
        for (qint64 t = 0; t < n; ++t)
            positives += predictions[std::size_t(t * S + s)] > 0.5f && scores[std::size_t(t * S + s)] > 0;
        for (qint64 t = 0; t < n; ++t) {
            float& score = scores[std::size_t(t * S + s)];
            const float p = predictions[std::size_t(t * S + s)];
            // A frame at or below one half is never a candidate for the speaker. A score of zero
            // or less is dropped only if the speaker has enough positive ones, so someone heard
            // only in overlap still keeps frames.
            if (p <= 0.5f || (score <= 0 && positives >= minPositives))
                score = minusInfinity;
        }
    }
    // Rows from L on lie beyond one full cache. When a full cache leads the input, they are the
    // frames just popped from the FIFO, and the boost favours them.
    for (qint64 t = L; t < n; ++t) {
        for (qint64 s = 0; s < S; ++s) {
            float& score = scores[std::size_t(t * S + s)];
            if (std::isfinite(score))
                score += config.scoresBoostLatest;
        }
    }
    // The weak round ranks the scores that the strong round has already raised. With strong 2 and
    // weak 4, the best two gain 2 ln 2, stay in front and gain ln 2 again, 3 ln 2 in all, while
    // the third and fourth gain ln 2 once. Swapping the rounds could change who is boosted.
    for (const auto& [k, factor] : {std::pair{strong, 2.0f}, std::pair{weak, 1.0f}}) {
        for (qint64 s = 0; s < S; ++s) {
            std::vector<qint64> rows;
            for (qint64 t = 0; t < n; ++t) {
                if (std::isfinite(scores[std::size_t(t * S + s)]))
                    rows.push_back(t);
            }
            // Stable, so of equal scores the earlier frame gets the boost.
            std::stable_sort(rows.begin(), rows.end(), [&](qint64 x, qint64 y) {
                return scores[std::size_t(x * S + s)] > scores[std::size_t(y * S + s)];
            });
            rows.resize(std::min<std::size_t>(rows.size(), std::size_t(k)));
            for (qint64 t : rows)
                scores[std::size_t(t * S + s)] += factor * kCacheTestLn2;
        }
    }
    // Each speaker's block has `silence` extra rows after its n frames, and their infinite score
    // puts them ahead of every real frame. An index is speaker * rowsWithSilence + row: with n = 4
    // and one silence row, index 8 is row 3 of speaker 1.
    const qint64 rowsWithSilence = n + silence;
    struct Candidate {
        float score;
        qint64 index;
    };
    std::vector<Candidate> candidates;
    for (qint64 s = 0; s < S; ++s) {
        for (qint64 t = 0; t < rowsWithSilence; ++t) {
            const float score = t < n ? scores[std::size_t(t * S + s)] : std::numeric_limits<float>::infinity();
            candidates.push_back({score, s * rowsWithSilence + t});
        }
    }
    // Ties go to the lower index, meaning the lower speaker and then the earlier frame. No two
    // candidates compare equal, so the result does not depend on how an unstable sort orders them.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.score != y.score ? x.score > y.score : x.index < y.index;
    });
    // Places without a usable candidate keep maxIndex, which has to lie above every real index so
    // that the sort below moves them to the end.
    std::vector<qint64> indices(std::size_t(L), config.maxIndex);
    for (qint64 i = 0; i < std::min(L, qint64(candidates.size())); ++i) {
        if (candidates[std::size_t(i)].score != minusInfinity)
            indices[std::size_t(i)] = candidates[std::size_t(i)].index;
    }
    // Turns rank order into cache order: speaker by speaker, each with its frames by time and then
    // its silence.
    std::sort(indices.begin(), indices.end());
    Nemotron3StateUpdater::CompressedCache cache;
    for (qint64 index : indices) {
        // A row of n or more means silence, whether it is a speaker's silence row or an unfilled
        // place. Both get the silence embedding and zero predictions.
        const qint64 row = index == config.maxIndex ? n : index % rowsWithSilence;
        for (qint64 c = 0; c < E; ++c)
            cache.embeddings.push_back(row < n ? embeddings[std::size_t(row * E + c)] : kCacheSilenceValue);
        for (qint64 s = 0; s < S; ++s)
            cache.predictions.push_back(row < n ? predictions[std::size_t(row * S + s)] : 0.0f);
    }
    return cache;
}

// The frames of each speaker group of a compressed cache, by the id that
// cacheFrameRows gave them; a silence slot closes each group.
std::vector<std::vector<qint64>> cacheSpeakerGroups(const Nemotron3Config& config,
                                               const Nemotron3StateUpdater::CompressedCache& cache) {
    const qint64 E = config.preEncoderDims;
    // One group is open from the start and each silence slot but the last opens another, so a
    // speaker without frames yields an empty group. This fits only a config with one silence slot
    // per speaker, such as smallCacheConfig.
    std::vector<std::vector<qint64>> groups(1);
    qint64 silenceSlots = 0;
    for (qint64 slot = 0; slot < config.spkcacheLen; ++slot) {
        const float first = cache.embeddings[std::size_t(slot * E)];
        if (first == kCacheSilenceValue) {
            // Stopping at the last speaker's silence keeps the unfilled slots, which look just the
            // same, from being read as further groups.
            if (++silenceSlots == config.numSpeakers)
                break;
            groups.emplace_back();
        } else {
            groups.back().push_back(qint64(first) / E);
        }
    }
    return groups;
}

// One model run's outputs for the packed sequence, each value distinct.
struct CacheModelOutput {
    // Holds the chunk's window only, while the two below cover the whole packed sequence. Chunk
    // frame i is therefore row i here but row h + A + i of the predictions.
    std::vector<float> embeddings;
    std::vector<float> predictions;
    std::vector<float> highRes;
};

CacheModelOutput cacheModelOutput(const Nemotron3Config& config, std::mt19937& random, qint64 firstFrameId) {
    const qint64 T = config.modelSequenceFrames(), S = config.numSpeakers, U = config.upsampleFactor;
    CacheModelOutput output;
    output.embeddings = cacheFrameRows(firstFrameId, config.chunkWindowFrames(), config.preEncoderDims);
    output.predictions = randomCachePredictions(random, T, S);
    // The values rise along the buffer from firstFrameId, so a block of rows taken from a wrong
    // offset or a wrong run would differ.
    output.highRes.resize(std::size_t(T * U * S));
    for (std::size_t i = 0; i < output.highRes.size(); ++i)
        output.highRes[i] = float(firstFrameId) + float(i) / float(output.highRes.size());
    return output;
}

} // namespace

TEST(Nemotron3StateUpdater, fullChunksFillTheFifoAndCacheThenCompressTo264) {
    const Nemotron3Config config = cacheTestConfig();
    const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
    const qint64 E = config.preEncoderDims, S = config.numSpeakers, U = config.upsampleFactor;
    Nemotron3StreamingState state = Nemotron3StreamingState::empty(config);
    std::mt19937 random(7);

    struct Step {
        qint64 cacheLength;
        qint64 fifoLength;
        bool compressed;
    };
    // Each chunk adds 128 core frames and the FIFO keeps 40. First 128 - 40 = 88 are popped, then
    // 40 + 128 - 40 = 128 each time: 88, 216, then 344, which is above 264 and is compressed. From
    // then on the lengths stay the same.
    const Step steps[] = {{88, 40, false}, {216, 40, false}, {264, 40, true}, {264, 40, true}, {264, 40, true}};
    qint64 chunk = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(chunk);
        // A full copy, because the update changes the state in place and the expectations below
        // are worked out from the old one.
        const Nemotron3StreamingState before = state;
        const qint64 h = before.spkcacheLength, A = before.fifoLength;
        const CacheModelOutput output = cacheModelOutput(config, random, chunk * 1000);

        const Nemotron3StateUpdater::UpdateResult result =
            updater.streamingUpdate(state, output.embeddings, 132, output.predictions, output.highRes, 0, 4);

        EXPECT_EQ(result.rowCount, 1024);
        EXPECT_EQ(result.numSpeakers, 8);
        const auto core = cacheRowsOf(output.highRes, (h + A) * U, 1024, S);
        EXPECT_TRUE(std::equal(result.probabilities.begin(), result.probabilities.end(), core.begin(), core.end()));
        EXPECT_EQ(state.spkcacheLength, step.cacheLength);
        EXPECT_EQ(state.fifoLength, step.fifoLength);
        EXPECT_EQ(state.spkcacheCompressed, step.compressed);

        // X is the old FIFO followed by the 128 core frames; Q takes both from this run's predictions.
        std::vector<float> x(before.fifo.begin(), before.fifo.begin() + A * E);
        x.insert(x.end(), output.embeddings.begin(), output.embeddings.begin() + 128 * E);
        std::vector<float> q(output.predictions.begin() + h * S, output.predictions.begin() + (h + A + 128) * S);
        // What leaves the front of X; exactly the newest 40 frames remain.
        const qint64 popped = A + 128 - 40;
        EXPECT_TRUE(std::equal(state.fifo.begin(), state.fifo.end(), x.begin() + popped * E, x.end()));
        EXPECT_TRUE(std::equal(state.fifoPreds.begin(), state.fifoPreds.end(), q.begin() + popped * S, q.end()));

        if (!step.compressed) {
            const auto cache = cacheRowsOf(state.spkcache, h, popped, E);
            EXPECT_TRUE(std::equal(cache.begin(), cache.end(), x.begin(), x.begin() + popped * E));
            const auto cachePreds = cacheRowsOf(state.spkcachePreds, h, popped, S);
            EXPECT_TRUE(std::equal(cachePreds.begin(), cachePreds.end(), q.begin(), q.begin() + popped * S));
            // Slots beyond the filled length must still be zero.
            EXPECT_TRUE(std::all_of(state.spkcache.begin() + step.cacheLength * E, state.spkcache.end(),
                                    [](float v) { return v == 0; }));
        } else {
            // Before the first compression the model's cache predictions count, after it the stored ones.
            std::vector<float> embeddings(before.spkcache.begin(), before.spkcache.begin() + h * E);
            embeddings.insert(embeddings.end(), x.begin(), x.begin() + popped * E);
            const std::vector<float>& cacheSource = before.spkcacheCompressed ? before.spkcachePreds
                                                                              : output.predictions;
            std::vector<float> predictions(cacheSource.begin(), cacheSource.begin() + h * S);
            predictions.insert(predictions.end(), q.begin(), q.begin() + popped * S);
            const qint64 n = h + popped;
            // 216 + 128 at the first compression, 264 + 128 at the later ones.
            EXPECT_EQ(n, chunk == 2 ? 344 : 392);
            const Nemotron3StateUpdater::CompressedCache expected =
                bruteForceCacheCompress(config, embeddings, predictions, n);
            EXPECT_EQ(state.spkcache, expected.embeddings);
            EXPECT_EQ(state.spkcachePreds, expected.predictions);
        }
        ++chunk;
    }
}

TEST(Nemotron3StateUpdater, fifoOverflowPopsTheOldestFramesInOrder) {
    // Chunks of 9 frames into a 40-frame FIFO that pops at least 40.
    const Nemotron3Config config = *Nemotron3Config::preset(u"fast"_s);
    const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
    const qint64 E = config.preEncoderDims;
    Nemotron3StreamingState state = Nemotron3StreamingState::empty(config);
    std::mt19937 random(3);
    qint64 nextFrame = 0;
    qint64 cachedFrames = 0;
    for (int chunk = 0; chunk < 14; ++chunk) {
        SCOPED_TRACE(chunk);
        CacheModelOutput output = cacheModelOutput(config, random, 0);
        // The ids run on from chunk to chunk, so the four look-ahead rows of one window come back
        // as the first core rows of the next. If look-ahead were stored, frames would appear twice
        // in the FIFO.
        output.embeddings = cacheFrameRows(nextFrame, config.chunkWindowFrames(), E);
        const qint64 A = state.fifoLength;
        updater.streamingUpdate(state, output.embeddings, 13, output.predictions, output.highRes, 0, 4);
        nextFrame += 9;
        // The FIFO grows by 9 up to 36, then 45 exceeds 40, so 40 frames go and 5 stay. The ninth
        // chunk reaches 41 and leaves 1, the fourteenth reaches 46 and leaves 6. Popping only the
        // excess would give other lengths.
        const qint64 expectedPop = A + 9 > 40 ? 40 : 0;
        cachedFrames += expectedPop;
        // Asserted and not just expected, since the comparisons below use these lengths to step
        // through the buffers.
        ASSERT_EQ(state.fifoLength, nextFrame - cachedFrames);
        ASSERT_EQ(state.spkcacheLength, cachedFrames);
        // The FIFO holds the newest frames oldest first, the cache every popped frame in order.
        const std::vector<float> cache = cacheFrameRows(0, cachedFrames, E);
        EXPECT_TRUE(std::equal(cache.begin(), cache.end(), state.spkcache.begin()));
        const std::vector<float> fifo = cacheFrameRows(cachedFrames, state.fifoLength, E);
        EXPECT_TRUE(std::equal(fifo.begin(), fifo.end(), state.fifo.begin()));
        EXPECT_TRUE(std::all_of(state.fifo.begin() + state.fifoLength * E, state.fifo.end(),
                                [](float v) { return v == 0; }));
    }
    // Three pops of 40, below the cache length, so the cache is never compressed here and keeps
    // its frames in time order.
    EXPECT_EQ(cachedFrames, 120);
}

TEST(Nemotron3StateUpdater, anEmptyCoreMovesTheWholeFifoOnAndReturnsNoRows) {
    const Nemotron3Config config = cacheTestConfig();
    const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
    std::mt19937 random(11);
    struct Case {
        int fullChunksBefore;
        qint64 chunkLength;
        qint64 lc;
        qint64 cacheAfter;
        bool compressedAfter;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false},    // nothing to move
        {1, 0, 0, 128, false},  // 88 + 40
        {1, 3, 3, 128, false},  // chunk length not above the left context
        {2, 0, 0, 256, false},  // 216 + 40
        {3, 0, 0, 264, true},   // 264 + 40 compressed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullChunksBefore);
        Nemotron3StreamingState state = Nemotron3StreamingState::empty(config);
        // Full chunks bring the state to 88, 216 or 264 cached frames with 40 in the FIFO before
        // the empty chunk arrives.
        for (int i = 0; i < c.fullChunksBefore; ++i) {
            const CacheModelOutput output = cacheModelOutput(config, random, i * 1000);
            updater.streamingUpdate(state, output.embeddings, 132, output.predictions, output.highRes, 0, 4);
        }
        const qint64 h = state.spkcacheLength, A = state.fifoLength;
        // Copied now, because the update empties the FIFO.
        const std::vector<float> fifo(state.fifo.begin(), state.fifo.begin() + A * config.preEncoderDims);
        // The model's outputs have their full size even for an empty chunk; it is chunkLength and
        // lc that leave no core.
        const CacheModelOutput output = cacheModelOutput(config, random, 9000);
        const Nemotron3StateUpdater::UpdateResult result =
            updater.streamingUpdate(state, output.embeddings, c.chunkLength, output.predictions, output.highRes,
                                    c.lc, 0);
        EXPECT_EQ(result.rowCount, 0);
        EXPECT_TRUE(result.probabilities.empty());
        EXPECT_EQ(state.fifoLength, 0);
        EXPECT_TRUE(std::all_of(state.fifo.begin(), state.fifo.end(), [](float v) { return v == 0; }));
        EXPECT_EQ(state.spkcacheLength, c.cacheAfter);
        EXPECT_EQ(state.spkcacheCompressed, c.compressedAfter);
        // A compressed cache is ordered by speaker, so the moved frames can be compared as one
        // block only without compression.
        if (!c.compressedAfter && A > 0) {
            const auto moved = cacheRowsOf(state.spkcache, h, A, config.preEncoderDims);
            EXPECT_TRUE(std::equal(moved.begin(), moved.end(), fifo.begin(), fifo.end()));
        }
    }
}

TEST(Nemotron3StateUpdater, returnsTheChunkCoreHighResolutionRows) {
    const Nemotron3Config config = cacheTestConfig();
    const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
    const qint64 S = config.numSpeakers, U = config.upsampleFactor;
    std::mt19937 random(5);
    struct Case {
        qint64 chunkLength;
        qint64 lc;
        qint64 rc;
        qint64 coreRows;
    };
    const Case cases[] = {
        {132, 0, 4, 128}, // full window: the look-ahead is not core
        {7, 0, 0, 7},     // the last window of a stream
        {132, 2, 4, 126}, // left context skipped
        {10, 2, 0, 8},
        {1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: 132, 2 and 4 read as 13224.
        SCOPED_TRACE(c.chunkLength * 100 + c.lc * 10 + c.rc);
        // A filled cache and FIFO in front shift where the chunk's rows start.
        Nemotron3StreamingState state = Nemotron3StreamingState::empty(config);
        const CacheModelOutput first = cacheModelOutput(config, random, 0);
        updater.streamingUpdate(state, first.embeddings, 132, first.predictions, first.highRes, 0, 4);
        // The warm-up leaves h = 88 and A = 40. With a left context of 2 the core then starts at
        // high-resolution row (88 + 40 + 2) * 8 = 1040 and has 126 * 8 = 1008 rows.
        const qint64 h = state.spkcacheLength, A = state.fifoLength;
        const CacheModelOutput output = cacheModelOutput(config, random, 500);
        const Nemotron3StateUpdater::UpdateResult result = updater.streamingUpdate(
            state, output.embeddings, c.chunkLength, output.predictions, output.highRes, c.lc, c.rc);
        EXPECT_EQ(result.rowCount, c.coreRows * U);
        EXPECT_EQ(result.numSpeakers, S);
        const auto expected = cacheRowsOf(output.highRes, (h + A + c.lc) * U, c.coreRows * U, S);
        EXPECT_TRUE(std::equal(result.probabilities.begin(), result.probabilities.end(), expected.begin(),
                               expected.end()));
        // The FIFO ends with the newest core frame, chunk row lc + a - 1.
        const qint64 E = config.preEncoderDims;
        EXPECT_EQ(state.fifo[std::size_t((state.fifoLength - 1) * E)],
                  output.embeddings[std::size_t((c.lc + c.coreRows - 1) * E)]);
    }
}

TEST(Nemotron3StateUpdater, compressionMatchesAFullRanking) {
    std::mt19937 random(1234);
    const Nemotron3Config configs[] = {smallCacheConfig(), cacheTestConfig()};
    for (const Nemotron3Config& config : configs) {
        const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
        // Covers no frames at all, fewer than the cache holds, exactly as many, and more, where
        // the boost of the newest rows comes in. For the 16-slot cache that is 0, 2, 9, 16, 21 and
        // 25.
        for (qint64 n : {qint64(0), qint64(2), qint64(9), config.spkcacheLen, config.spkcacheLen + 5,
                         config.spkcacheLen * 2 - 7}) {
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(n * 10 + round);
                // Every row names its frame, so equal embeddings mean that the same frames were
                // chosen and put in the same slots.
                const std::vector<float> embeddings = cacheFrameRows(0, n, config.preEncoderDims);
                // Odd rounds repeat a few rows, so equal scores compete at every ranking's edge.
                std::vector<float> predictions = randomCachePredictions(random, n, config.numSpeakers);
                if (round % 2 == 1) {
                    const qint64 S = config.numSpeakers;
                    const std::vector<float> pool = randomCachePredictions(random, 3, S);
                    std::uniform_int_distribution<int> pick(0, 2);
                    for (qint64 t = 0; t < n; ++t)
                        std::copy_n(pool.begin() + pick(random) * S, S, predictions.begin() + t * S);
                }
                const Nemotron3StateUpdater::CompressedCache cache =
                    updater.compressSpkcache(embeddings, predictions, n);
                const Nemotron3StateUpdater::CompressedCache expected =
                    bruteForceCacheCompress(config, embeddings, predictions, n);
                // Exact equality is right here, since the compression copies rows and calculates
                // no new values. The assertion ends the test at the first mismatch, before later
                // rounds repeat it.
                ASSERT_EQ(cache.embeddings, expected.embeddings);
                ASSERT_EQ(cache.predictions, expected.predictions);
            }
        }
    }
}

TEST(Nemotron3StateUpdater, compressionGroupsFramesBySpeakerWithSilenceSlots) {
    const Nemotron3Config config = smallCacheConfig();
    const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
    const qint64 S = config.numSpeakers;
    struct Case {
        const char* name;
        std::vector<std::vector<float>> rows;
        std::vector<std::vector<qint64>> groups;
    };
    // In the second case frame 0 scores log 0.9 + 3 log 0.1 + ln 2, about -6.3, for each speaker.
    // It is kept all the same, because nobody has a positive score and the minimum is 1. Frame 1
    // is below one half throughout and is dropped.
    const Case cases[] = {
        // Speaker 3 never passes 0.5: only its silence slot; the last 16 - 4 - 4 slots are unfilled.
        {"silent speaker and unfilled slots",
         {{0.9f, 0.1f, 0.1f, 0.3f}, {0.1f, 0.9f, 0.1f, 0.3f}, {0.1f, 0.1f, 0.9f, 0.3f}, {0.8f, 0.1f, 0.1f, 0.2f}},
         {{0, 3}, {1}, {2}, {}}},
        // Frame 0 speaks for every slot and lands in every group.
        {"one frame in several groups", {{0.9f, 0.9f, 0.9f, 0.9f}, {0.1f, 0.1f, 0.1f, 0.1f}},
         {{0}, {0}, {0}, {0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 n = qint64(c.rows.size());
        std::vector<float> predictions;
        for (const std::vector<float>& row : c.rows)
            predictions.insert(predictions.end(), row.begin(), row.end());
        const Nemotron3StateUpdater::CompressedCache cache =
            updater.compressSpkcache(cacheFrameRows(0, n, config.preEncoderDims), predictions, n);
        const std::vector<std::vector<qint64>> groups = cacheSpeakerGroups(config, cache);
        EXPECT_EQ(groups, c.groups);
        // The slots after the groups are unfilled: silence too.
        qint64 grouped = 0;
        // Each group takes its frames plus one silence slot. The first case gives 3 + 2 + 2 + 1 =
        // 8, so slots 8 to 15 are unfilled.
        for (const std::vector<qint64>& group : groups)
            grouped += qint64(group.size()) + 1;
        for (qint64 slot = grouped; slot < config.spkcacheLen; ++slot)
            EXPECT_EQ(cache.embeddings[std::size_t(slot * config.preEncoderDims)], kCacheSilenceValue) << slot;
        // Every disabled slot, the groups' silence slots and the unfilled ones, has zero predictions.
        for (qint64 slot = 0; slot < config.spkcacheLen; ++slot) {
            if (cache.embeddings[std::size_t(slot * config.preEncoderDims)] == kCacheSilenceValue) {
                EXPECT_TRUE(std::all_of(cache.predictions.begin() + slot * S,
                                        cache.predictions.begin() + (slot + 1) * S, [](float v) { return v == 0; }));
            }
        }
    }
}

TEST(Nemotron3StateUpdater, equalScoresForTheLastPlaceGoToTheEarlierFrame) {
    // Speaker 0 speaks in 16 frames of equal score but frame 5, which speaker 1 shares and which
    // scores lower for speaker 0. Its boosts go to the earliest frames, and the slots the other
    // groups leave go to the earliest of the rest.
    const Nemotron3Config config = smallCacheConfig();
    const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
    const qint64 n = 16;
    std::vector<float> predictions;
    // Speaker 0 scores about 0.154 in its lone frames, but about -2.04 in frame 5, which is
    // dropped because enough positive scores exist. Speaker 1 has only frame 5, at about -1.23.
    // Both boosts raise it by 3 ln 2 to about 0.85, above speaker 0's unboosted frames. Without
    // them, the 15 frames of speaker 0 would take all 12 places.
    for (qint64 t = 0; t < n; ++t)
        predictions.insert(predictions.end(), {0.8f, t == 5 ? 0.9f : 0.1f, 0.1f, 0.1f});
    const Nemotron3StateUpdater::CompressedCache cache =
        updater.compressSpkcache(cacheFrameRows(0, n, config.preEncoderDims), predictions, n);
    const std::vector<std::vector<qint64>> groups = cacheSpeakerGroups(config, cache);
    // Asserted first, since the checks below index the groups.
    ASSERT_EQ(groups.size(), 4u);
    // 16 slots: 4 silence, frame 5 for speaker 1, 11 left for speaker 0.
    EXPECT_EQ(groups[0], (std::vector<qint64>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(groups[1], (std::vector<qint64>{5}));
    EXPECT_TRUE(groups[2].empty() && groups[3].empty());
}

TEST(Nemotron3StateUpdater, rejectsShortOutputsWithoutTouchingTheState) {
    const Nemotron3Config config = cacheTestConfig();
    const Nemotron3StateUpdater updater = cacheUpdaterFor(config);
    std::mt19937 random(2);
    Nemotron3StreamingState state = Nemotron3StreamingState::empty(config);
    const CacheModelOutput output = cacheModelOutput(config, random, 0);
    // One accepted chunk fills both buffers, so a rejected call that wrote anything before its
    // checks would show in the comparison with `before`.
    updater.streamingUpdate(state, output.embeddings, 132, output.predictions, output.highRes, 0, 4);
    const Nemotron3StreamingState before = state;
    const std::span<const float> embeddings(output.embeddings), predictions(output.predictions),
        highRes(output.highRes);
    // Rows of cache, FIFO and core together, 256. Each short input below is one value less than
    // required: 8 predictions a row, 64 high-resolution values a row, and 512 embedding values for
    // each of the 128 core frames. Look-ahead rows are not required.
    const qint64 needed = 88 + 40 + 128;
    // Each is the diarizer's own invalid-state error, which the run reports
    // like any other diarizer failure.
    const auto invalidState = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const Nemotron3Error& error) {
            return error.kind() == Nemotron3Error::Kind::invalidState;
        }
        return false;
    };
    EXPECT_TRUE(invalidState(
        [&] { updater.streamingUpdate(state, embeddings, 132, predictions.first(needed * 8 - 1), highRes, 0, 4); }));
    EXPECT_TRUE(invalidState(
        [&] { updater.streamingUpdate(state, embeddings, 132, predictions, highRes.first(needed * 64 - 1), 0, 4); }));
    EXPECT_TRUE(invalidState(
        [&] { updater.streamingUpdate(state, embeddings.first(128 * 512 - 1), 132, predictions, highRes, 0, 4); }));
    // Contexts of 100 + 40 frames do not fit into a chunk of 132 and are an error, whereas a chunk
    // no longer than its left context, with no right context, counts as an empty core.
    EXPECT_TRUE(invalidState([&] { updater.streamingUpdate(state, embeddings, 132, predictions, highRes, 100, 40); }));
    EXPECT_TRUE(invalidState([&] { updater.streamingUpdate(state, embeddings, 132, predictions, highRes, -1, 4); }));
    // Compared once after all five rejected calls, so a change made by any of them is caught.
    EXPECT_EQ(state, before);
    // One value short of the 512-wide embedding, refused at construction before any update can
    // run.
    EXPECT_TRUE(invalidState([&] { Nemotron3StateUpdater(config, std::vector<float>(511, 0.0f)); }));
}
