#include "speakers/engine/Nemotron3Diarizer.h"

#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "speakers/engine/Nemotron3Error.h"
#include "speakers/engine/Nemotron3StreamingFrontend.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// A toy model folder, the runtime over it and a diarizer loaded from it.
struct WholeArrayToy {
    explicit WholeArrayToy(bool splitGraph = true) {
        const Nemotron3Config config =
            splitGraph ? *Nemotron3Config::preset(u"c128-split-w8a8"_s)
                       : Nemotron3Config(128, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_c128_split_w8a8.mlmodelc"_s,
                                         false);
        const QString folder = writeToySpeakerModel(store.path(), splitGraph
                                                                      ? ToySpeakerModelParameters::defaults()
                                                                      : ToySpeakerModelParameters::wholeGraph());
        diarizer = std::make_unique<Nemotron3Diarizer>(
            config, Nemotron3Models::load(config, runtime, QDir(folder).filePath(config.modelFileName), folder,
                                          SpeakerComputeUnits::all));
    }

    std::vector<ToySpeakerModelRuntime::Call> predictions() const {
        std::vector<ToySpeakerModelRuntime::Call> found;
        for (const ToySpeakerModelRuntime::Call& call : runtime.calls())
            if (call.kind == ToySpeakerModelRuntime::Call::Kind::predict)
                found.push_back(call);
        return found;
    }

    TempDir store;
    ToySpeakerModelRuntime runtime;
    std::unique_ptr<Nemotron3Diarizer> diarizer;
};

// Two tones whose loudness sweeps up and down, with faint noise: the toy's
// slots then pass through the middle of their range, where a mel frame
// computed differently shows in the probabilities, rather than sitting at 0
// or 1.
std::vector<float> wholeArrayAudio(qint64 count) {
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 1e-4f);
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        const double t = double(i) / 16000.0;
        const double low = 0.02 * (1.0 + std::sin(2.0 * std::numbers::pi * t / 7.0));
        const double high = 0.01 * (1.0 + std::cos(2.0 * std::numbers::pi * t / 5.0));
        samples[std::size_t(i)] = float(low * std::sin(2.0 * std::numbers::pi * 300.0 * t)
                                        + high * std::sin(2.0 * std::numbers::pi * 1500.0 * t))
                                  + noise(random);
    }
    return samples;
}

// Mel frames of `samples` samples with the centred padding.
qint64 wholeArrayMelFrames(qint64 samples) {
    return samples == 0 ? 0 : (samples + 512 - 400) / 160 + 1;
}

// The streaming run as the activity pass drives it: reset, the audio in
// blocks with the available chunks after each, then the final ones.
std::vector<float> wholeArrayStreamed(Nemotron3Diarizer& diarizer, const std::vector<float>& audio,
                                      unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> blockSize(1, 90'000);
    std::vector<float> values;
    const auto take = [&](const std::vector<Nemotron3ChunkResult>& chunks) {
        for (const Nemotron3ChunkResult& chunk : chunks)
            values.insert(values.end(), chunk.probabilities.begin(), chunk.probabilities.end());
    };
    diarizer.reset();
    for (qint64 at = 0; at < qint64(audio.size());) {
        const qint64 n = std::min(blockSize(random), qint64(audio.size()) - at);
        diarizer.appendAudio(std::span(audio).subspan(std::size_t(at), std::size_t(n)));
        take(diarizer.processAvailable(false));
        at += n;
    }
    take(diarizer.finish());
    return values;
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
}

// 25 s: three windows whose cores are mel frames [0, 1024), [1024, 2048)
// and [2048, 2501).
constexpr qint64 kWholeArrayMaskedSamples = 400'000;
constexpr qint64 kWholeArrayMaskedFrames = 2501;

} // namespace

// Without a mask the whole array goes through the same windows, model
// inputs and state updates as the stream, so its rows are the stream's
// concatenated chunks, one per mel frame. The streamed run comes first on
// the same diarizer, so a whole-array run that did not start afresh would
// hand the model another cache and FIFO.
TEST(Nemotron3Diarizer, runsAWholeArrayAsTheStreamDoesRowForRow) {
    struct Case {
        bool splitGraph;
        qint64 samples;
        qint64 windows;
    };
    const Case cases[] = {
        {true, 0, 0},
        {true, 16'000, 1},
        {true, kWholeArrayMaskedSamples, 3},
        {true, 2063 * 160 - 112, 3}, // 2064 frames: a look-ahead of 16 frames, then a 16-frame tail
        {true, 2047 * 160 - 112, 2}, // exactly two cores
        {false, kWholeArrayMaskedSamples, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.splitGraph ? "split " : "whole ") << c.samples);
        WholeArrayToy toy(c.splitGraph);
        toy.runtime.switches().recordInputs = true;
        Nemotron3Diarizer& diarizer = *toy.diarizer;
        const std::vector<float> audio = wholeArrayAudio(c.samples);

        const std::vector<float> streamed = wholeArrayStreamed(diarizer, audio, unsigned(c.samples));
        const Nemotron3StreamingState streamedState = diarizer.state();
        const std::vector<ToySpeakerModelRuntime::Call> streamedCalls = toy.predictions();
        toy.runtime.clearCalls();

        const Nemotron3Diarizer::SamplesResult whole = diarizer.processSamples(audio);
        EXPECT_EQ(whole.frameCount, wholeArrayMelFrames(c.samples));
        EXPECT_EQ(qint64(whole.probabilities.size()), whole.frameCount * 8);
        expectNear(whole.probabilities, streamed, 1e-4f);
        EXPECT_EQ(diarizer.lastProfile().chunkCount, c.windows);
        EXPECT_EQ(diarizer.lastProfile().skippedChunks, 0);

        // The model saw the same inputs chunk by chunk. Three windows never
        // reach a compressed cache before the last model run, so no tie
        // between equal scores can pick other cache rows here.
        const std::vector<ToySpeakerModelRuntime::Call> wholeCalls = toy.predictions();
        ASSERT_EQ(qint64(streamedCalls.size()), c.windows);
        ASSERT_EQ(wholeCalls.size(), streamedCalls.size());
        for (std::size_t call = 0; call < wholeCalls.size(); ++call) {
            SCOPED_TRACE(call);
            ASSERT_EQ(wholeCalls[call].inputs, streamedCalls[call].inputs);
            for (const auto& [name, values] : streamedCalls[call].inputValues) {
                SCOPED_TRACE(name.toStdString());
                expectNear(wholeCalls[call].inputValues.at(name), values, 1e-3f);
            }
        }
        const Nemotron3StreamingState& state = diarizer.state();
        EXPECT_EQ(state.spkcacheLength, streamedState.spkcacheLength);
        EXPECT_EQ(state.fifoLength, streamedState.fifoLength);
        EXPECT_EQ(state.spkcacheCompressed, streamedState.spkcacheCompressed);
        expectNear(state.fifo, streamedState.fifo, 1e-3f);
        expectNear(state.fifoPreds, streamedState.fifoPreds, 1e-4f);
        EXPECT_FALSE(diarizer.streamFinished());
    }
}

// A chunk runs when the mask marks speech in some frame of its core; frames
// past the mask's end, or past the audio, mark none. A skipped chunk gives
// zero rows and leaves the state alone, so a later chunk sees the state the
// chunks that did run left.
TEST(Nemotron3Diarizer, skipsChunksWhoseCoreTheMaskMarksSilent) {
    struct Case {
        const char* name;
        qint64 maskLength;
        bool everywhere; // every flag set, else only `speech`
        std::vector<qint64> speech;
        std::set<qint64> run; // windows that reach the model
    };
    const Case cases[] = {
        {"false everywhere", kWholeArrayMaskedFrames, false, {}, {}},
        {"empty", 0, false, {}, {}},
        {"true everywhere", kWholeArrayMaskedFrames, true, {}, {0, 1, 2}},
        {"ends with the first core", 1024, true, {}, {0}},
        {"last frame of the first core", kWholeArrayMaskedFrames, false, {1023}, {0}},
        {"first frame of the second core", 1025, false, {1024}, {1}},
        {"last mel frame", kWholeArrayMaskedFrames, false, {2500}, {2}},
        {"first and last cores", kWholeArrayMaskedFrames, false, {0, 2500}, {0, 2}},
        {"speech only past the audio", 5000, false, {2501, 3000}, {}},
    };
    const std::vector<float> audio = wholeArrayAudio(kWholeArrayMaskedSamples);
    WholeArrayToy reference;
    const Nemotron3Diarizer::SamplesResult unmasked = reference.diarizer->processSamples(audio);
    ASSERT_EQ(unmasked.frameCount, kWholeArrayMaskedFrames);
    const qint64 coreStarts[] = {0, 1024, 2048, kWholeArrayMaskedFrames};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WholeArrayToy toy;
        Nemotron3Diarizer& diarizer = *toy.diarizer;
        std::vector<bool> mask(std::size_t(c.maskLength), c.everywhere);
        for (qint64 frame : c.speech)
            mask[std::size_t(frame)] = true;

        const Nemotron3Diarizer::SamplesResult masked = diarizer.processSamples(audio, mask);
        ASSERT_EQ(masked.frameCount, kWholeArrayMaskedFrames);
        ASSERT_EQ(masked.probabilities.size(), unmasked.probabilities.size());
        for (qint64 window = 0; window < 3; ++window) {
            SCOPED_TRACE(window);
            const bool ran = c.run.count(window) > 0;
            // The toy's rows of a chunk depend on that chunk alone, so a
            // chunk that ran matches the unmasked run.
            for (qint64 i = coreStarts[window] * 8; i < coreStarts[window + 1] * 8; ++i)
                ASSERT_FLOAT_EQ(masked.probabilities[std::size_t(i)],
                                ran ? unmasked.probabilities[std::size_t(i)] : 0.0f)
                    << "value " << i;
        }
        EXPECT_EQ(diarizer.lastProfile().chunkCount, qint64(c.run.size()));
        EXPECT_EQ(diarizer.lastProfile().skippedChunks, 3 - qint64(c.run.size()));
        EXPECT_EQ(toy.runtime.count(ToySpeakerModelRuntime::Call::Kind::predict), qint64(c.run.size()));
    }
}

// The state after a masked run is that of the chunks that ran, one after
// the other, as if the skipped ones were never there.
TEST(Nemotron3Diarizer, leavesTheStateAloneForSkippedChunks) {
    struct Case {
        std::vector<qint64> speech;
        qint64 spkcacheLength;
        qint64 fifoLength;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{1500}, 88, 40},       // the second chunk alone: the first full chunk of a stream
        {{0, 2500}, 145, 40},   // a full chunk, then the 57-frame tail pops 57 rows
        {{0, 1500}, 216, 40},   // two full chunks
    };
    const std::vector<float> audio = wholeArrayAudio(kWholeArrayMaskedSamples);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spkcacheLength);
        WholeArrayToy toy;
        Nemotron3Diarizer& diarizer = *toy.diarizer;
        std::vector<bool> mask(std::size_t(kWholeArrayMaskedFrames), false);
        for (qint64 frame : c.speech)
            mask[std::size_t(frame)] = true;
        diarizer.processSamples(audio, mask);
        EXPECT_EQ(diarizer.state().spkcacheLength, c.spkcacheLength);
        EXPECT_EQ(diarizer.state().fifoLength, c.fifoLength);
        EXPECT_FALSE(diarizer.state().spkcacheCompressed);
        if (c.speech.empty()) {
            EXPECT_EQ(diarizer.state(), Nemotron3StreamingState::empty(diarizer.config()));
        }
    }
}

// An empty array yields no window and no row, and still completes a run.
TEST(Nemotron3Diarizer, givesNothingForAnEmptyArrayWithOrWithoutAMask) {
    WholeArrayToy toy;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    for (const std::optional<std::vector<bool>>& mask :
         {std::optional<std::vector<bool>>(), std::optional(std::vector<bool>(10, true))}) {
        const Nemotron3Diarizer::SamplesResult result = diarizer.processSamples({}, mask);
        EXPECT_EQ(result.frameCount, 0);
        EXPECT_TRUE(result.probabilities.empty());
        EXPECT_EQ(diarizer.lastProfile().chunkCount, 0);
        EXPECT_EQ(diarizer.lastProfile().skippedChunks, 0);
    }
    EXPECT_EQ(toy.runtime.count(ToySpeakerModelRuntime::Call::Kind::predict), 0);
}

// The profile is all zero until a run completes, then holds that run's
// counts and non-negative stage times; a failed run keeps the one before.
TEST(Nemotron3Diarizer, profilesTheLastCompletedRunOnly) {
    WholeArrayToy toy;
    Nemotron3Diarizer& diarizer = *toy.diarizer;
    EXPECT_EQ(diarizer.lastProfile(), Nemotron3Diarizer::PipelineProfile{});

    const std::vector<float> audio = wholeArrayAudio(kWholeArrayMaskedSamples);
    std::vector<bool> mask(std::size_t(kWholeArrayMaskedFrames), false);
    mask[0] = mask[2500] = true;
    diarizer.processSamples(audio, mask);
    const Nemotron3Diarizer::PipelineProfile profile = diarizer.lastProfile();
    EXPECT_EQ(profile.chunkCount, 2);
    EXPECT_EQ(profile.skippedChunks, 1);
    for (double seconds : {profile.melSeconds, profile.chunkSliceSeconds, profile.inferenceSeconds,
                           profile.inputPrepSeconds, profile.predictSeconds, profile.readbackSeconds,
                           profile.stateUpdateSeconds, profile.outputAppendSeconds, profile.totalSeconds})
        EXPECT_GE(seconds, 0.0);
    const Nemotron3StreamingState afterMasked = diarizer.state();
    ASSERT_NE(afterMasked, Nemotron3StreamingState::empty(diarizer.config()));

    // The first chunk fails: the error arrives unchanged, the profile stays,
    // and the state is the fresh stream's, not the last run's.
    toy.runtime.switches().failPredictions = true;
    EXPECT_THROW(diarizer.processSamples(audio), SpeakerModelRuntimeError);
    EXPECT_EQ(diarizer.lastProfile(), profile);
    EXPECT_EQ(diarizer.state(), Nemotron3StreamingState::empty(diarizer.config()));

    toy.runtime.switches().failPredictions = false;
    diarizer.processSamples(std::span(audio).first(16'000));
    EXPECT_EQ(diarizer.lastProfile().chunkCount, 1);
    EXPECT_EQ(diarizer.lastProfile().skippedChunks, 0);
}

// Runs above the threshold per speaker, kept from the minimum duration on
// in single precision, sorted by start with ties in speaker order.
TEST(Nemotron3Diarizer, extractsSegmentsPerSpeakerSortedByStart) {
    struct Run {
        qint64 speaker;
        qint64 from;
        qint64 to; // exclusive
        float value = 0.9f;
    };
    struct Case {
        const char* name;
        qint64 frames;
        qint64 speakers;
        std::vector<Run> runs;
        float minimum;
        std::vector<Nemotron3Segment> expected;
    };
    const auto seg = [](qint64 speaker, qint64 from, qint64 to) {
        return Nemotron3Segment{speaker, 0.01f * float(from), 0.01f * float(to)};
    };
    const Case cases[] = {
        {"a run of 25 frames", 100, 2, {{1, 10, 35}}, 0.2f, {seg(1, 10, 35)}},
        {"active at the last frame", 100, 2, {{0, 70, 100}}, 0.2f, {seg(0, 70, 100)}},
        {"no frame above the threshold", 100, 2, {{0, 0, 100, 0.5f}, {1, 0, 100, 0.1f}}, 0.2f, {}},
        {"20 frames fall short in single precision", 100, 1, {{0, 5, 25}, {0, 40, 61}}, 0.2f, {seg(0, 40, 61)}},
        // 0.01f x 25 rounds to 0.25 exactly; in double it falls just short.
        {"25 frames reach 0.25 in single precision", 100, 1, {{0, 10, 35}}, 0.25f, {seg(0, 10, 35)}},
        {"a gap of one frame splits a run", 100, 1, {{0, 0, 30}, {0, 31, 60}}, 0.2f,
         {seg(0, 0, 30), seg(0, 31, 60)}},
        {"equal starts keep speaker order", 200, 3, {{2, 50, 80}, {0, 50, 90}, {1, 20, 45}}, 0.2f,
         {seg(1, 20, 45), seg(0, 50, 90), seg(2, 50, 80)}},
        {"minimum 0 keeps single frames", 10, 1, {{0, 3, 4}, {0, 9, 10}}, 0.0f, {seg(0, 3, 4), seg(0, 9, 10)}},
        {"no frames", 0, 8, {}, 0.2f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> probabilities(std::size_t(c.frames * c.speakers), 0.2f);
        for (const Run& run : c.runs)
            for (qint64 t = run.from; t < run.to; ++t)
                probabilities[std::size_t(t * c.speakers + run.speaker)] = run.value;
        EXPECT_EQ(Nemotron3Diarizer::extractSegments(probabilities, c.frames, c.speakers, 0.5f, 0.01f, c.minimum),
                  c.expected);
    }
}

// Counts that the probabilities cannot hold are refused before any read.
TEST(Nemotron3Diarizer, refusesSegmentCountsThatOverrunTheProbabilities) {
    const std::vector<float> probabilities(80, 0.9f);
    EXPECT_EQ(Nemotron3Diarizer::extractSegments(probabilities, 10, 8, 0.5f, 0.01f, 0.0f).size(), 8u);
    const std::pair<qint64, qint64> refused[] = {{11, 8}, {10, 9}, {-1, 8}, {10, -1}, {qint64(1) << 62, 8}};
    for (const auto& [frames, speakers] : refused) {
        SCOPED_TRACE(testing::Message() << frames << " x " << speakers);
        try {
            Nemotron3Diarizer::extractSegments(probabilities, frames, speakers, 0.5f, 0.01f, 0.0f);
            ADD_FAILURE() << "no Nemotron3Error";
        } catch (const Nemotron3Error& error) {
            EXPECT_EQ(error.kind(), Nemotron3Error::Kind::invalidState);
        }
    }
}
