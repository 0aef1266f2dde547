#include "speakers/engine/Nemotron3Diarizer.h"

#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "speakers/engine/Nemotron3Error.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"
#include "speakers/engine/Nemotron3StreamingFrontend.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

Nemotron3Config diarizerSplitConfig() {
    return *Nemotron3Config::preset(u"c128-split-w8a8"_s);
}

Nemotron3Config diarizerWholeConfig() {
    return Nemotron3Config(128, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_c128_split_w8a8.mlmodelc"_s, false);
}

// A toy model folder, the runtime over it and a diarizer loaded from it.
struct DiarizerToy {
    explicit DiarizerToy(const Nemotron3Config& config = diarizerSplitConfig(),
                         const ToySpeakerModelParameters& parameters = ToySpeakerModelParameters::defaults()) {
        const QString folder = writeToySpeakerModel(store.path(), parameters);
        diarizer = std::make_unique<Nemotron3Diarizer>(
            config, Nemotron3Models::load(config, runtime, QDir(folder).filePath(config.modelFileName), folder,
                                          SpeakerComputeUnits::all));
    }

    TempDir store;
    ToySpeakerModelRuntime runtime;
    std::unique_ptr<Nemotron3Diarizer> diarizer;
};

std::vector<float> diarizerTone(double hertz, qint64 count, qint64 firstSample = 0, float amplitude = 0.5f) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        samples[std::size_t(i)] =
            amplitude * float(std::sin(2.0 * std::numbers::pi * hertz * double(firstSample + i) / 16000.0));
    return samples;
}

qint64 diarizerRows(const std::vector<Nemotron3ChunkResult>& chunks) {
    qint64 rows = 0;
    for (const Nemotron3ChunkResult& chunk : chunks) {
        EXPECT_EQ(chunk.numSpeakers, 8);
        EXPECT_EQ(qint64(chunk.probabilities.size()), chunk.frameCount * chunk.numSpeakers);
        rows += chunk.frameCount;
    }
    return rows;
}

std::vector<float> diarizerValues(const std::vector<Nemotron3ChunkResult>& chunks) {
    std::vector<float> values;
    for (const Nemotron3ChunkResult& chunk : chunks)
        values.insert(values.end(), chunk.probabilities.begin(), chunk.probabilities.end());
    return values;
}

Nemotron3Error::Kind diarizerErrorKind(const std::function<void()>& call, QString* message = nullptr) {
    try {
        call();
    } catch (const Nemotron3Error& error) {
        if (message)
            *message = error.message();
        return error.kind();
    }
    ADD_FAILURE() << "no Nemotron3Error";
    return Nemotron3Error::Kind::modelLoadFailed;
}

// A sample source over a block-by-block tone pattern.
class DiarizerToneSource final : public SpeakerDetectionSampleSource {
public:
    explicit DiarizerToneSource(std::vector<float> samples) : m_samples(std::move(samples)) {}
    qint64 sampleCount() const override { return qint64(m_samples.size()); }
    void copySamples(qint64 start, qint64 count, float* destination) const override {
        std::copy_n(m_samples.begin() + start, count, destination);
    }

private:
    std::vector<float> m_samples;
};

constexpr qint64 kDiarizerFirstWindowSamples = 1055 * 160 + 256; // the 1056th frame's span complete

} // namespace

// Nothing runs before a whole window and its look-ahead exist; then one full
// window gives the core's 1024 rows of 8 slots.
TEST(Nemotron3Diarizer, runsNothingBeforeTheFirstWholeWindowAndThenGivesItsCore) {
    DiarizerToy toy;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    const std::vector<float> audio = diarizerTone(300, kDiarizerFirstWindowSamples);
    diarizer.appendAudio(std::span(audio).first(audio.size() - 1));
    EXPECT_TRUE(diarizer.processAvailable(false).empty());
    EXPECT_EQ(diarizer.frontend().melFramesComputed(), 1055);
    EXPECT_EQ(diarizer.state(), Nemotron3StreamingState::empty(diarizer.config()));
    EXPECT_EQ(toy.runtime.count(ToySpeakerModelRuntime::Call::Kind::predict), 0);

    diarizer.appendAudio(std::span(audio).last(1));
    const std::vector<Nemotron3ChunkResult> chunks = diarizer.process();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].frameCount, 1024);
    EXPECT_EQ(chunks[0].numSpeakers, 8);
    EXPECT_EQ(chunks[0].probabilities.size(), 1024u * 8u);
    EXPECT_EQ(diarizer.streamedFrameCount(), 1024);
    EXPECT_EQ(diarizer.state().spkcacheLength, 88);
    EXPECT_EQ(diarizer.state().fifoLength, 40);
}

// The final windows hand out exactly one row per mel frame of the stream:
// the rows of the zero padding after the last sample are cut.
TEST(Nemotron3Diarizer, cutsTheFinalWindowsToTheStreamsMelFrames) {
    struct Case {
        qint64 samples;
        qint64 windowsBeforeFinish;
        qint64 finalRows; // rows of the last window
        qint64 totalRows;
    };
    const Case cases[] = {
        {16000, 0, 101, 101},
        {1073 * 160 - 112, 1, 50, 1074}, // the last window holds 50 mel frames: 7 encoder frames, 56 rows
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        DiarizerToy toy;
        Nemotron3Diarizer& diarizer = *toy.diarizer;
        const std::vector<float> audio = diarizerTone(1500, c.samples);
        diarizer.appendAudio(audio);
        const std::vector<Nemotron3ChunkResult> early = diarizer.processAvailable(false);
        EXPECT_EQ(qint64(early.size()), c.windowsBeforeFinish);
        const std::vector<Nemotron3ChunkResult> tail = diarizer.finish();
        if (c.finalRows > 0) {
            ASSERT_EQ(tail.size(), 1u);
            EXPECT_EQ(tail[0].frameCount, c.finalRows);
        } else {
            EXPECT_TRUE(tail.empty());
        }
        EXPECT_EQ(diarizerRows(early) + diarizerRows(tail), c.totalRows);
        EXPECT_EQ(diarizer.streamedFrameCount(), c.totalRows);
        EXPECT_EQ(diarizer.frontend().melFramesComputed(), c.totalRows);
    }
}

// A finished stream gives nothing more and takes no audio until a reset.
TEST(Nemotron3Diarizer, finishesOnceAndRefusesAudioUntilReset) {
    DiarizerToy toy;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    const std::vector<float> audio = diarizerTone(300, 16000);
    diarizer.appendAudio(audio);
    EXPECT_EQ(diarizerRows(diarizer.finish()), 101);
    EXPECT_TRUE(diarizer.streamFinished());
    EXPECT_TRUE(diarizer.finish().empty());
    QString message;
    EXPECT_EQ(diarizerErrorKind([&] { diarizer.appendAudio(audio); }, &message),
              Nemotron3Error::Kind::invalidState);
    EXPECT_FALSE(message.isEmpty());

    diarizer.reset();
    EXPECT_FALSE(diarizer.streamFinished());
    EXPECT_EQ(diarizer.streamedFrameCount(), 0);
    EXPECT_EQ(diarizer.state(), Nemotron3StreamingState::empty(diarizer.config()));
    EXPECT_EQ(diarizer.frontend().samplesReceived(), 0);
    diarizer.appendAudio(audio);
    EXPECT_EQ(diarizerRows(diarizer.finish()), 101);
}

// With the default toy a 300 Hz tone is slot 0, a 1500 Hz tone slot 1 and
// silence neither, and the activity pass cuts them into those segments:
// the end-to-end tests of speaker identification stand on this.
TEST(Nemotron3Diarizer, tellsTheToysTwoTonesFromEachOtherAndFromSilence) {
    DiarizerToy toy;
    std::vector<float> audio = diarizerTone(300, 3 * 16000);
    audio.resize(6 * 16000, 0.0f);
    const std::vector<float> high = diarizerTone(1500, 3 * 16000, 6 * 16000, 0.2f);
    audio.insert(audio.end(), high.begin(), high.end());
    audio.resize(12 * 16000, 0.0f);

    const Nemotron3SpeakerDetection::Activity activity =
        Nemotron3SpeakerDetection::collectActivity(*toy.diarizer, DiarizerToneSource(audio));
    ASSERT_EQ(activity.frameCount, 1201);
    const auto at = [&](double seconds, qint64 slot) {
        return activity.values[std::size_t(qint64(seconds * 100) * 8 + slot)];
    };
    for (double t : {0.3, 1.5, 2.7}) {
        EXPECT_GT(at(t, 0), 0.9f) << t;
        EXPECT_LT(at(t, 1), 0.1f) << t;
    }
    for (double t : {3.3, 4.5, 5.7, 9.3, 11.5}) {
        EXPECT_LT(at(t, 0), 0.1f) << t;
        EXPECT_LT(at(t, 1), 0.1f) << t;
    }
    for (double t : {6.3, 7.5, 8.7}) {
        EXPECT_LT(at(t, 0), 0.1f) << t;
        EXPECT_GT(at(t, 1), 0.9f) << t;
    }
    for (qint64 slot = 2; slot < 8; ++slot)
        EXPECT_LT(at(1.5, slot), 0.01f);

    const std::vector<Nemotron3SpeakerDetection::Segment> segments = Nemotron3SpeakerDetection::segments(activity);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].slot, 0);
    EXPECT_NEAR(segments[0].start, 0.0, 0.1);
    EXPECT_NEAR(segments[0].end, 3.0, 0.1);
    EXPECT_EQ(segments[1].slot, 1);
    EXPECT_NEAR(segments[1].start, 6.0, 0.1);
    EXPECT_NEAR(segments[1].end, 9.0, 0.1);
}

// The split graph's rows are the cache's, then the FIFO's, then the valid
// chunk rows, then masked padding: each part has its own toy signature, so
// a swapped or shifted part shows in the predictions.
TEST(Nemotron3Diarizer, packsCacheThenFifoThenChunkRowsForTheSplitGraph) {
    DiarizerToy toy;
    toy.runtime.switches().recordInputs = true;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    const Nemotron3Config& config = diarizer.config();
    Nemotron3StreamingState state = Nemotron3StreamingState::empty(config);
    const float silence = ToySpeakerModelParameters::defaults().silenceEmbedding[0];
    state.spkcacheLength = 3;
    for (qint64 row = 0; row < 3; ++row) {
        state.spkcache[std::size_t(row * 512)] = 0.0f; // slot 0 on
        state.spkcache[std::size_t(row * 512 + 1)] = silence;
    }
    state.fifoLength = 2;
    for (qint64 row = 0; row < 2; ++row) {
        state.fifo[std::size_t(row * 512)] = silence;
        state.fifo[std::size_t(row * 512 + 1)] = 0.0f; // slot 1 on
    }
    // 20 valid mel frames of log-mel 0: three encoder frames with both on.
    std::vector<float> chunk(std::size_t(1056 * 128), 0.0f);
    const qint64 n = 3 + 2 + 3;

    const Nemotron3Models::Output output = diarizer.runSplit(chunk, 20, state);
    EXPECT_EQ(output.chunkLength, 3);
    ASSERT_EQ(output.predictions.size(), 436u * 8u);
    ASSERT_EQ(output.highResPredictions.size(), 3488u * 8u);
    const auto on = [&](qint64 row, qint64 slot) { return output.predictions[std::size_t(row * 8 + slot)] > 0.9f; };
    for (qint64 row = 0; row < 436; ++row) {
        SCOPED_TRACE(row);
        const bool slot0 = row < 3 || (row >= 5 && row < n);
        const bool slot1 = row >= 3 && row < n;
        EXPECT_EQ(on(row, 0), slot0);
        EXPECT_EQ(on(row, 1), slot1);
        if (row >= n) {
            for (qint64 slot = 0; slot < 8; ++slot)
                ASSERT_EQ(output.predictions[std::size_t(row * 8 + slot)], 0.0f);
        }
        for (qint64 k = 0; k < 8; ++k)
            for (qint64 slot = 0; slot < 8; ++slot)
                ASSERT_EQ(output.highResPredictions[std::size_t((row * 8 + k) * 8 + slot)],
                          output.predictions[std::size_t(row * 8 + slot)]);
    }

    const std::vector<ToySpeakerModelRuntime::Call> calls = toy.runtime.calls();
    const ToySpeakerModelRuntime::Call& predict = calls.back();
    EXPECT_EQ(predict.inputs, (QStringList{u"attn_bias"_s, u"output_mask"_s, u"packed"_s}));
    const std::vector<float>& bias = predict.inputValues.at(u"attn_bias"_s);
    const std::vector<float>& mask = predict.inputValues.at(u"output_mask"_s);
    for (qint64 i = 0; i < 436; ++i) {
        ASSERT_EQ(bias[std::size_t(i)], i < n ? 0.0f : -30000.0f) << i;
        ASSERT_EQ(mask[std::size_t(i)], i < n ? 1.0f : 0.0f) << i;
    }
}

// The pre-encode is one row-major product of the window's 1024-value rows
// with the projection; a transposed or mis-strided call gives other numbers.
TEST(Nemotron3Diarizer, preEncodesTheWindowAsARowMajorProductWithTheProjection) {
    const Nemotron3Config config = diarizerSplitConfig();
    TempDir store;
    ToySpeakerModelRuntime runtime;
    const QString folder = writeToySpeakerModel(store.path());
    const Nemotron3Models loaded =
        Nemotron3Models::load(config, runtime, QDir(folder).filePath(config.modelFileName), folder,
                              SpeakerComputeUnits::all);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> projection(1024 * 512);
    for (float& value : projection)
        value = uniform(random);
    Nemotron3Diarizer diarizer(config,
                               Nemotron3Models(config, loaded.model, loaded.silenceEmbedding, projection, 0.0));
    std::vector<float> chunk(std::size_t(1056 * 128));
    for (float& value : chunk)
        value = uniform(random);

    const Nemotron3Models::Output output =
        diarizer.runSplit(chunk, 1056, Nemotron3StreamingState::empty(config));
    ASSERT_EQ(output.chunkEmbeddings.size(), 132u * 512u);
    for (qint64 row = 0; row < 132; ++row)
        for (qint64 column = 0; column < 512; ++column) {
            double expected = 0;
            for (qint64 k = 0; k < 1024; ++k)
                expected += double(chunk[std::size_t(row * 1024 + k)])
                            * double(projection[std::size_t(k * 512 + column)]);
            ASSERT_NEAR(output.chunkEmbeddings[std::size_t(row * 512 + column)], expected, 1e-3)
                << row << ", " << column;
        }
    EXPECT_EQ(output.chunkLength, 132);
}

// A rejected backing costs one warning and one retry; the record's shared
// options then predict without backings for every later chunk and run.
TEST(Nemotron3Diarizer, dropsRejectedOutputBackingsOnceForAllLaterRuns) {
    DiarizerToy toy;
    toy.runtime.switches().rejectBackings = 1000;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    LogCapture log;
    const std::vector<float> audio = diarizerTone(300, 200'000);
    for (int run = 0; run < 2; ++run) {
        diarizer.reset();
        diarizer.appendAudio(audio);
        EXPECT_EQ(diarizerRows(diarizer.process()) + diarizerRows(diarizer.finish()), 1251);
    }
    EXPECT_EQ(log.countStartingWith(u"[Nemotron3Models] Output backings rejected"_s), 1);
    EXPECT_TRUE(log.contains(u"[Nemotron3Models] Output backings rejected (The speaker model could not make a "
                             u"prediction.); retrying without them"_s));
    const std::vector<ToySpeakerModelRuntime::Call> calls = toy.runtime.calls();
    std::vector<ToySpeakerModelRuntime::Call> predicts;
    for (const ToySpeakerModelRuntime::Call& call : calls)
        if (call.kind == ToySpeakerModelRuntime::Call::Kind::predict)
            predicts.push_back(call);
    ASSERT_EQ(predicts.size(), 5u); // the refused one, then two windows per run
    EXPECT_TRUE(predicts[0].rejected);
    EXPECT_EQ(predicts[0].backings, (QStringList{u"speaker_preds"_s, u"speaker_preds_10ms"_s}));
    for (std::size_t i = 1; i < predicts.size(); ++i) {
        EXPECT_FALSE(predicts[i].rejected);
        EXPECT_TRUE(predicts[i].backings.isEmpty());
    }
    EXPECT_TRUE(diarizer.models().predictionOptions->outputBackings.empty());
}

// Outputs that live only in their backing count while the prediction wrote
// them there. After the fallback the backing holds an earlier chunk's
// numbers, so an output missing from an unbacked prediction is an error,
// not a stale result.
TEST(Nemotron3Diarizer, takesAnOutputFromItsBackingOnlyWhenThatPredictionHadIt) {
    DiarizerToy toy;
    toy.runtime.switches().omitBackedOutputs = true;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    const std::vector<float> audio = diarizerTone(300, 16000);
    diarizer.appendAudio(audio);
    const std::vector<Nemotron3ChunkResult> backed = diarizer.finish();
    ASSERT_EQ(diarizerRows(backed), 101);
    EXPECT_GT(backed[0].probabilities[50 * 8], 0.9f);

    toy.runtime.switches().rejectBackings = 1;
    toy.runtime.switches().dropOutput = u"speaker_preds"_s;
    diarizer.reset();
    diarizer.appendAudio(audio);
    QString message;
    EXPECT_EQ(diarizerErrorKind([&] { diarizer.finish(); }, &message), Nemotron3Error::Kind::inferenceFailed);
    EXPECT_EQ(message, u"Missing speaker_preds output"_s);
    // The failed chunk left the state as it was.
    EXPECT_EQ(diarizer.state(), Nemotron3StreamingState::empty(diarizer.config()));
}

// Prediction failures other than a rejected backing, and the failure of the
// retry, reach the caller as the runtime's own error.
TEST(Nemotron3Diarizer, passesPredictionFailuresOnUnchanged) {
    DiarizerToy toy;
    toy.runtime.switches().failPredictions = true;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    diarizer.appendAudio(diarizerTone(300, 16000));
    EXPECT_THROW(diarizer.finish(), SpeakerModelRuntimeError);
    EXPECT_EQ(toy.runtime.count(ToySpeakerModelRuntime::Call::Kind::predict), 2); // with backings, then without
}

// A split configuration over models built without the split arrays cannot
// run its first chunk.
TEST(Nemotron3Diarizer, refusesTheSplitRunOnModelsWithoutSplitArrays) {
    DiarizerToy whole(diarizerWholeConfig(), ToySpeakerModelParameters::wholeGraph());
    Nemotron3Diarizer diarizer(diarizerSplitConfig(), whole.diarizer->models());
    diarizer.appendAudio(diarizerTone(300, 16000));
    QString message;
    EXPECT_EQ(diarizerErrorKind([&] { diarizer.finish(); }, &message), Nemotron3Error::Kind::invalidState);
    EXPECT_EQ(message, u"runSplit called on a non-split configuration"_s);
}

// The whole graph gets the window, cache and FIFO as separate inputs with
// their lengths; on the toy, whose two graphs compute the same, it gives the
// split graph's probabilities.
TEST(Nemotron3Diarizer, runsTheWholeGraphWithSeparateInputsAndTheSameResult) {
    DiarizerToy whole(diarizerWholeConfig(), ToySpeakerModelParameters::wholeGraph());
    DiarizerToy split;
    whole.runtime.switches().recordInputs = true;
    std::vector<float> audio = diarizerTone(300, 250'000);
    const std::vector<float> high = diarizerTone(1500, 200'000, 250'000);
    audio.insert(audio.end(), high.begin(), high.end());

    std::vector<std::vector<float>> results;
    for (DiarizerToy* toy : {&whole, &split}) {
        toy->diarizer->appendAudio(audio);
        std::vector<Nemotron3ChunkResult> chunks = toy->diarizer->process();
        const std::vector<Nemotron3ChunkResult> tail = toy->diarizer->finish();
        chunks.insert(chunks.end(), tail.begin(), tail.end());
        EXPECT_EQ(diarizerRows(chunks), 2814);
        results.push_back(diarizerValues(chunks));
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (std::size_t i = 0; i < results[0].size(); ++i)
        ASSERT_NEAR(results[0][i], results[1][i], 1e-4) << i;
    EXPECT_EQ(whole.diarizer->state().spkcacheLength, split.diarizer->state().spkcacheLength);

    const std::vector<ToySpeakerModelRuntime::Call> calls = whole.runtime.calls();
    std::vector<ToySpeakerModelRuntime::Call> predicts;
    for (const ToySpeakerModelRuntime::Call& call : calls)
        if (call.kind == ToySpeakerModelRuntime::Call::Kind::predict)
            predicts.push_back(call);
    ASSERT_EQ(predicts.size(), 3u);
    EXPECT_EQ(predicts[0].inputs, (QStringList{u"chunk"_s, u"chunk_lengths"_s, u"fifo"_s, u"fifo_lengths"_s,
                                               u"spkcache"_s, u"spkcache_lengths"_s}));
    EXPECT_EQ(predicts[0].backings,
              (QStringList{u"chunk_pre_encode_embs"_s, u"speaker_preds"_s, u"speaker_preds_10ms"_s}));
    const auto length = [&](std::size_t call, const QString& name) {
        return predicts[call].inputValues.at(name).at(0);
    };
    EXPECT_EQ(length(0, u"chunk_lengths"_s), 1056.0f);
    EXPECT_EQ(length(0, u"spkcache_lengths"_s), 0.0f);
    EXPECT_EQ(length(1, u"spkcache_lengths"_s), 88.0f);
    EXPECT_EQ(length(1, u"fifo_lengths"_s), 40.0f);
    EXPECT_EQ(length(2, u"spkcache_lengths"_s), 216.0f);
    EXPECT_EQ(length(2, u"chunk_lengths"_s), float(2814 - 2048));
}

// A caller's own window runs with no cut and no count of streamed rows.
TEST(Nemotron3Diarizer, processesACallersWindowWithoutCuttingIt) {
    DiarizerToy toy;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    const std::vector<float> chunk(std::size_t(1056 * 128), 0.0f);
    const Nemotron3ChunkResult result = diarizer.processChunk(chunk, 50, 0, 0);
    EXPECT_EQ(result.frameCount, 56);
    EXPECT_EQ(diarizer.streamedFrameCount(), 0);
    EXPECT_EQ(diarizer.state().fifoLength, 7);
    EXPECT_EQ(diarizerErrorKind([&] { diarizer.processChunk(std::span(chunk).first(1000), 50, 0, 0); }),
              Nemotron3Error::Kind::invalidState);
}

// Without backings the runtime's own outputs come back: Float16 rows padded
// to 32 elements read back as the same probabilities, to Float16 precision.
TEST(Nemotron3Diarizer, readsTheRuntimesOwnPaddedFloat16Outputs) {
    DiarizerToy padded;
    padded.runtime.switches().float16PaddedOutputs = true;
    padded.runtime.switches().rejectBackings = 1;
    DiarizerToy plain;
    std::vector<float> audio = diarizerTone(300, 100'000);
    const std::vector<float> high = diarizerTone(1500, 100'000, 100'000);
    audio.insert(audio.end(), high.begin(), high.end());

    std::vector<std::vector<float>> results;
    for (DiarizerToy* toy : {&padded, &plain}) {
        toy->diarizer->appendAudio(audio);
        std::vector<Nemotron3ChunkResult> chunks = toy->diarizer->process();
        const std::vector<Nemotron3ChunkResult> tail = toy->diarizer->finish();
        chunks.insert(chunks.end(), tail.begin(), tail.end());
        results.push_back(diarizerValues(chunks));
    }
    EXPECT_TRUE(padded.diarizer->models().predictionOptions->outputBackings.empty());
    ASSERT_EQ(results[0].size(), results[1].size());
    ASSERT_EQ(results[0].size(), 1251u * 8u);
    for (std::size_t i = 0; i < results[0].size(); ++i)
        ASSERT_NEAR(results[0][i], results[1][i], 1e-3) << i;
}
