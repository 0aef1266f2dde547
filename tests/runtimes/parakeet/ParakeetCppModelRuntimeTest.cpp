/*
 * Runs the Parakeet runtime end to end on small generated model files: loading and release, single
 * windows, two managers at once, cancellation, ten-minute chunked runs, and folders that must be
 * refused. A test loads a manager through the runtime, takes a decoder state from it, and passes
 * both a window and that state to the decode call. The main model folder is written once and
 * shared by the suite, while the runtime is built anew for each test. The chunked tests put a
 * recording wrapper around the real manager, so they can see which windows the processor asked for
 * and stop the run midway.
 */
#include "runtimes/parakeet/ParakeetCppModelRuntime.h"

#include "ParakeetTestFiles.h"
#include "core/CancelledError.h"
#include "fakes/core/FakeClock.h"
#include "recognition/parakeet/chunks/ChunkProcessor.h"
#include "runtimes/parakeet/ParakeetCppAsrManager.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "virevid-model-gen/VirevidModelFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace parakeetfiles;

namespace {

// Samples at 16 kHz, so this is 15 seconds, or 187.5 frames of 1,280 samples.
constexpr qint64 kModelWindow = 240'000;
// One encoder frame in samples: 1,280 / 16,000 = 0.08 seconds, the factor the timing checks below
// multiply by.
constexpr qint64 kFrame = 1'280;
constexpr qint64 kTenMinutes = 600 * 16'000;

// `count` samples of the input from `first`, zero-filled to the model window.
std::vector<float> windowSamples(qint64 first, qint64 count) {
    // The larger of the two sizes wins, so a short window gets a silent tail and a two-minute one
    // keeps its full length. The zeros are not audio; the valid sample count passed along with the
    // window tells them apart.
    std::vector<float> samples(static_cast<std::size_t>(std::max(count, kModelWindow)), 0.0f);
    for (qint64 i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = toneWithNoiseAt(first + i);
    return samples;
}

// `validSamples` includes the left context, and `frameOffset` is the whole-input position of the
// first frame after it. With one context frame, the samples therefore have to begin one frame
// before `frameOffset`.
ParakeetWindowInput windowInput(const std::vector<float>& samples, qint64 frameOffset, qint64 contextFrames,
                                qint64 validSamples) {
    ParakeetWindowInput input;
    input.samples = samples;
    input.validSampleCount = validSamples;
    input.contextFrames = contextFrames;
    // Rounds up, so a partly filled last frame is still decoded. For 150,000 valid samples and one
    // context frame: 148,720 samples remain, and (148,720 + 1,279) / 1,280 gives 117.
    input.framesToDecode = (validSamples - contextFrames * kFrame + kFrame - 1) / kFrame;
    input.frameOffset = frameOffset;
    return input;
}

// The samples are read through a callback on demand, so the 9,600,000 samples are not built up
// front here.
ChunkProcessor tenMinutes() {
    ChunkProcessor processor;
    processor.totalSamples = kTenMinutes;
    processor.sampleSource = readToneWithNoise;
    return processor;
}

// Compares confidences bit for bit in effect, with no tolerance: a repeated decode must give the
// very same floats, not close ones. A NaN confidence would make even identical runs differ.
bool sameHypothesis(const ParakeetWindowHypothesis& a, const ParakeetWindowHypothesis& b) {
    return a.tokenIds == b.tokenIds && a.timestamps == b.timestamps && a.confidences == b.confidences &&
           a.durations == b.durations && a.encodedFrameCount == b.encodedFrameCount;
}

// Forwards to a real manager and records every window it was asked for;
// its workers share the records, and it can stop a run once a window is done.
class RecordingManager final : public ParakeetAsrManager {
public:
    // One instance serves the wrapper and every worker made from it. The test keeps its own
    // pointer to read the records after the run.
    struct Shared {
        std::mutex mutex;
        // A set drops repeats, so a window decoded twice shows up as `windows` exceeding the size
        // of this set.
        std::set<qint64> frameOffsets;
        int windows = 0;
        // Counts windows that were begun but ended in a cancellation; a window nobody asked for
        // appears in neither count.
        int cancelledWindows = 0;
        // Null means the run is not stopped. Otherwise it points at the test's own stop source,
        // which has to outlive the run.
        std::stop_source* stopAfterFirstWindow = nullptr;
    };

    RecordingManager(std::unique_ptr<ParakeetAsrManager> real, std::shared_ptr<Shared> shared)
        : m_real(std::move(real)), m_shared(std::move(shared)) {}

    ParakeetAsrConfig config() const override { return m_real->config(); }
    std::optional<ParakeetModelVersion> loadedModelVersion() const override { return m_real->loadedModelVersion(); }
    // The sharing manager is wrapped as well. Returning the real one directly would let the pool's
    // workers decode windows that leave no record.
    std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const override {
        return std::make_unique<RecordingManager>(m_real->makeManagerSharingModels(), m_shared);
    }
    ParakeetVocabulary vocabulary() const override { return m_real->vocabulary(); }
    std::unique_ptr<ParakeetDecoderState> makeDecoderState(int layerCount) const override {
        return m_real->makeDecoderState(layerCount);
    }
    ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState& state,
                                         std::stop_token stop) override {
        try {
            // Decodes before taking the lock, so workers still run side by side and hold the mutex
            // just for the bookkeeping.
            ParakeetWindowHypothesis hypothesis = m_real->inferWindow(input, state, stop);
            std::lock_guard lock(m_shared->mutex);
            m_shared->frameOffsets.insert(input.frameOffset);
            ++m_shared->windows;
            // Later windows ask again, which has no effect on a source already stopped. Stop
            // callbacks run on this thread with the mutex held, so none of them may lock it again.
            if (m_shared->stopAfterFirstWindow != nullptr)
                m_shared->stopAfterFirstWindow->request_stop();
            return hypothesis;
        } catch (const CancelledError&) {
            std::lock_guard lock(m_shared->mutex);
            ++m_shared->cancelledWindows;
            // Passes the cancellation on unchanged after counting it, so the processor sees what
            // it would see from the real manager.
            throw;
        }
    }
    QString tokensToText(const std::vector<qint64>& ids) const override { return m_real->tokensToText(ids); }
    std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& ids, const std::vector<qint64>& timestamps,
                                                  const std::vector<float>& confidences,
                                                  const std::vector<qint64>& durations) const override {
        return m_real->tokenTimings(ids, timestamps, confidences, durations);
    }
    float overallConfidence(qint64 count, bool empty, const std::vector<float>& confidences) const override {
        return m_real->overallConfidence(count, empty, confidences);
    }
    // The real manager does not know this wrapper, so windows it decodes by itself in here would
    // not be recorded.
    QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun run) override {
        return m_real->transcribeWithDualDecodeArbitration(std::move(run));
    }

private:
    std::unique_ptr<ParakeetAsrManager> m_real;
    std::shared_ptr<Shared> m_shared;
};

// One tiny model folder for the whole suite; a runtime with one thread per
// manager, which keeps a loaded two-core machine fast and results exact.
class ParakeetCppModelRuntimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<TempDir>();
        // The folder carries a model name, and the weight file inside it the f16 name the runtime
        // looks for. The directory has to exist before the model is written.
        s_modelFolder = s_folder->file(u"parakeet-tdt-0.6b-v3"_s);
        QDir().mkpath(s_modelFolder);
        s_modelPath = encoded(QDir(s_modelFolder).filePath(kParakeetF16ModelFileName.toString()));
        // The layout is kept because the damaged-file test needs it to find a byte position inside
        // the file.
        s_layout = writeParakeetModel(s_modelPath, ParakeetModelShape::tiny(), kSeed);
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // Each call loads the model again; to get a second manager over the same model, use
    // `makeManagerSharingModels` on the first.
    std::unique_ptr<ParakeetAsrManager> loadedManager() {
        return runtime.makeInitialisedManager(runtime.loadModels(s_modelFolder, std::nullopt));
    }

    static std::unique_ptr<TempDir> s_folder;
    static QString s_modelFolder;
    static std::string s_modelPath;
    static ParakeetModelFileLayout s_layout;

    // Managers are locals of the test bodies, so they are destroyed before this member is.
    ParakeetCppModelRuntime runtime{1};
};

std::unique_ptr<TempDir> ParakeetCppModelRuntimeTest::s_folder;
QString ParakeetCppModelRuntimeTest::s_modelFolder;
std::string ParakeetCppModelRuntimeTest::s_modelPath;
ParakeetModelFileLayout ParakeetCppModelRuntimeTest::s_layout;

} // namespace

// The model loads through the library, which logs into ours; the manager
// answers the two-layer decoder's version, the file's vocabulary and the
// toolkit's default configuration, and releasing leaves it without a model.
TEST_F(ParakeetCppModelRuntimeTest, loadsTheFoldersModelAndReleasesIt) {
    EXPECT_TRUE(runtime.isAvailable());
    // Has to exist before the load, or the library's load line would be missed.
    LogCapture log;
    const std::unique_ptr<ParakeetAsrManager> manager = loadedManager();
    EXPECT_EQ(log.count(kLibraryLoadLine), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(manager->config(), ParakeetAsrConfig{});
    EXPECT_EQ(manager->loadedModelVersion(), ParakeetModelVersion::tdt06bV3);
    const ParakeetVocabulary vocabulary = manager->vocabulary();
    EXPECT_EQ(vocabulary.size(), ParakeetModelShape::tiny().n_vocab);
    EXPECT_EQ(vocabulary.value(0), u"<unk>"_s);
    EXPECT_EQ(vocabulary.value(1), u"▁a"_s);
    EXPECT_NE(manager->makeDecoderState(2), nullptr);
    // The tiny model's decoder has two layers, so a state for one layer is refused instead of
    // being built with the wrong shape.
    EXPECT_THROW(manager->makeDecoderState(1), ParakeetRuntimeError);

    runtime.releaseModels(*manager);
    EXPECT_EQ(manager->loadedModelVersion(), std::nullopt);
    EXPECT_TRUE(manager->vocabulary().isEmpty());
    // The same call succeeded before the release, so this failure comes from the missing model and
    // not from the layer count.
    EXPECT_THROW(manager->makeDecoderState(2), ParakeetRuntimeError);
}

// Without the f16 file the q8_0 one loads; a single-layer decoder is the
// other version the engine knows.
TEST_F(ParakeetCppModelRuntimeTest, loadsTheQuantisedFileAndASingleLayerDecoder) {
    // Uses a folder of its own, since the suite's folder holds an f16 file and this test needs one
    // without it.
    TempDir folder;
    ParakeetModelShape shape = ParakeetModelShape::tiny();
    shape.ftype = 7;
    shape.n_pred_layers = 1;
    writeParakeetModel(encoded(folder.file(kParakeetQ8ModelFileName.toString())), shape, kSeed);
    const std::unique_ptr<ParakeetAsrManager> manager =
        runtime.makeInitialisedManager(runtime.loadModels(folder.path(), std::nullopt));
    EXPECT_EQ(manager->loadedModelVersion(), ParakeetModelVersion::singleLayerDecoder);
    // The layer count must follow the file: one here, where the other tests ask for two.
    const std::unique_ptr<ParakeetDecoderState> state = manager->makeDecoderState(1);
    const std::vector<float> samples = windowSamples(0, 48'000);
    const ParakeetWindowHypothesis hypothesis = manager->inferWindow(windowInput(samples, 0, 0, 48'000), *state, {});
    EXPECT_FALSE(hypothesis.tokenIds.empty());
}

// A window's tokens lie in its own frames of the whole input (never in its
// left context, never past its end), its four lists agree, and the text and
// timings are built from the vocabulary's pieces.
TEST_F(ParakeetCppModelRuntimeTest, keepsAWindowsTokensInsideItsOwnFrames) {
    const std::unique_ptr<ParakeetAsrManager> manager = loadedManager();
    const std::unique_ptr<ParakeetDecoderState> state = manager->makeDecoderState(2);
    constexpr qint64 kOffset = 161;
    constexpr qint64 kValid = 150'000;
    // Starts at sample 160 * 1,280 = 204,800, one frame early, so that the context frame comes
    // first and the window's own audio begins at frame 161.
    const std::vector<float> samples = windowSamples((kOffset - 1) * kFrame, kValid);
    const ParakeetWindowInput input = windowInput(samples, kOffset, 1, kValid);
    // Checks the helper's arithmetic first, since the bounds below rest on it: own frames run from
    // 161 up to, but not including, 278.
    ASSERT_EQ(input.framesToDecode, 117);

    const ParakeetWindowHypothesis hypothesis = manager->inferWindow(input, *state, {});
    const std::size_t count = hypothesis.tokenIds.size();
    // Stops here on an empty result, because the loops below would then pass without checking
    // anything.
    ASSERT_GT(count, 0u);
    EXPECT_EQ(hypothesis.timestamps.size(), count);
    EXPECT_EQ(hypothesis.confidences.size(), count);
    EXPECT_EQ(hypothesis.durations.size(), count);
    EXPECT_EQ(hypothesis.encodedFrameCount, input.framesToDecode);
    const ParakeetVocabulary vocabulary = manager->vocabulary();
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(vocabulary.contains(hypothesis.tokenIds[i]));
        EXPECT_GE(hypothesis.timestamps[i], kOffset);
        EXPECT_LT(hypothesis.timestamps[i], kOffset + input.framesToDecode);
        if (i > 0) {
            EXPECT_GE(hypothesis.timestamps[i], hypothesis.timestamps[i - 1]);
        }
        EXPECT_GE(hypothesis.durations[i], 0);
        // A token has to start before frame 278 but may end exactly on it, hence the looser
        // comparison than for the timestamp.
        EXPECT_LE(hypothesis.timestamps[i] + hypothesis.durations[i], kOffset + input.framesToDecode);
        EXPECT_GE(hypothesis.confidences[i], 0.0f);
        EXPECT_LE(hypothesis.confidences[i], 1.0f);
    }

    const QString text = manager->tokensToText(hypothesis.tokenIds);
    EXPECT_FALSE(text.isEmpty());
    // The pieces mark a word's start with this character; the text must have turned it into spaces
    // and dropped the leading one.
    EXPECT_FALSE(text.contains(u"▁"_s));
    EXPECT_EQ(text, text.trimmed());
    const std::vector<ParakeetTokenTiming> timings = manager->tokenTimings(
        hypothesis.tokenIds, hypothesis.timestamps, hypothesis.confidences, hypothesis.durations);
    ASSERT_EQ(timings.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(timings[i].token, vocabulary.value(hypothesis.tokenIds[i]));
        // Timestamps count frames of the whole input, so a token at frame 161 starts at 161 * 0.08
        // = 12.88 seconds, not at zero.
        EXPECT_DOUBLE_EQ(timings[i].startTime, static_cast<double>(hypothesis.timestamps[i]) * 0.08);
        // Holds for zero durations too, which the loop above permits: such a token still has to
        // get a visible length.
        EXPECT_GT(timings[i].endTime, timings[i].startTime);
    }
    const float confidence = manager->overallConfidence(static_cast<qint64>(count), false, hypothesis.confidences);
    EXPECT_GT(confidence, 0.0f);
    EXPECT_LE(confidence, 1.0f);
    EXPECT_EQ(manager->overallConfidence(0, true, {}), 0.0f);
}

// A reset state decodes as a fresh one does, after a run that carried it.
TEST_F(ParakeetCppModelRuntimeTest, decodesAgainAlikeOnceTheStateIsReset) {
    const std::unique_ptr<ParakeetAsrManager> manager = loadedManager();
    const std::unique_ptr<ParakeetDecoderState> state = manager->makeDecoderState(2);
    const std::vector<float> samples = windowSamples(0, 64'000);
    const ParakeetWindowInput input = windowInput(samples, 0, 0, 64'000);
    const ParakeetWindowHypothesis fresh = manager->inferWindow(input, *state, {});
    // Run just to leave the state changed; its result is not compared, as it starts from what the
    // first run left behind.
    manager->inferWindow(input, *state, {});
    state->reset();
    EXPECT_TRUE(sameHypothesis(manager->inferWindow(input, *state, {}), fresh));
}

// Two managers over the same model decode at once, each on its own library
// state, and give what one gives for the same windows one after the other.
TEST_F(ParakeetCppModelRuntimeTest, decodesOnTwoManagersAtOnceAsOneAfterTheOther) {
    const std::unique_ptr<ParakeetAsrManager> first = loadedManager();
    const std::unique_ptr<ParakeetAsrManager> second = first->makeManagerSharingModels();
    ASSERT_EQ(second->loadedModelVersion(), ParakeetModelVersion::tdt06bV3);
    const std::vector<float> a = windowSamples(0, kModelWindow);
    const std::vector<float> b = windowSamples(200'000, kModelWindow);
    const ParakeetWindowInput inputA = windowInput(a, 0, 0, kModelWindow);
    // Sample 200,000 lies at frame 156.25, and the offset is its whole part.
    const ParakeetWindowInput inputB = windowInput(b, 156, 0, kModelWindow);

    // Takes a fresh state for each call, so no result depends on what was decoded before it.
    const auto decode = [](ParakeetAsrManager& manager, const ParakeetWindowInput& input) {
        const std::unique_ptr<ParakeetDecoderState> state = manager.makeDecoderState(2);
        return manager.inferWindow(input, *state, {});
    };
    const ParakeetWindowHypothesis aAlone = decode(*first, inputA);
    // Both reference results come from the first manager, so the later comparison for `b` also
    // shows that the second manager agrees with the first.
    const ParakeetWindowHypothesis bAlone = decode(*first, inputB);

    ParakeetWindowHypothesis aTogether;
    ParakeetWindowHypothesis bTogether;
    // Holds each thread until the other has arrived, so the two decodes start together instead of
    // one finishing while the other thread is still being created.
    std::latch start(2);
    std::thread other([&] {
        start.arrive_and_wait();
        bTogether = decode(*second, inputB);
    });
    start.arrive_and_wait();
    aTogether = decode(*first, inputA);
    // The join has to come before `bTogether` is read, as the other thread writes it.
    other.join();
    EXPECT_TRUE(sameHypothesis(aTogether, aAlone));
    EXPECT_TRUE(sameHypothesis(bTogether, bAlone));
    // Shows that the two inputs give different results; otherwise the equalities above would hold
    // even if the managers mixed up their windows.
    EXPECT_FALSE(sameHypothesis(aAlone, bAlone));
}

// A stop asked for while the library decodes ends the run through its abort
// callback, as a cancellation; one asked for before the run ends it at once.
TEST_F(ParakeetCppModelRuntimeTest, endsAWindowOnceItsStopIsRequested) {
    const std::unique_ptr<ParakeetAsrManager> manager = loadedManager();
    const std::unique_ptr<ParakeetDecoderState> state = manager->makeDecoderState(2);
    // Two minutes in one run: long enough that the stop below lands inside it.
    constexpr qint64 kLong = 120 * 16'000;
    const std::vector<float> samples = windowSamples(0, kLong);
    const ParakeetWindowInput input = windowInput(samples, 0, 0, kLong);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(manager->inferWindow(input, *state, stopped.get_token()), CancelledError);

    std::stop_source stop;
    std::latch started(1);
    std::exception_ptr failure;
    std::thread decoding([&] {
        // Signals just before the decode call, so the stop is not requested until the thread is
        // running.
        started.count_down();
        try {
            manager->inferWindow(input, *state, stop.get_token());
        } catch (...) {
            // An exception leaving the thread function would end the whole program, so it is
            // carried over to the test's thread.
            failure = std::current_exception();
        }
    });
    started.wait();
    stop.request_stop();
    decoding.join();
    // A null pointer means the window was decoded to its end despite the stop. It must not reach
    // `rethrow_exception`, which requires a captured exception.
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), CancelledError);

    // The manager is whole after the abort.
    state->reset();
    // Reuses the two-minute buffer, but declares 32,000 samples valid, so 25 frames are decoded.
    EXPECT_FALSE(manager->inferWindow(windowInput(samples, 0, 0, 32'000), *state, {}).tokenIds.empty());
}

// Ten minutes through the chunk processor: every window of the stride grid
// is decoded on the pool, and the merged tokens are ordered and inside the
// audio.
TEST_F(ParakeetCppModelRuntimeTest, transcribesTenMinutesThroughTheChunkProcessor) {
    auto shared = std::make_shared<RecordingManager::Shared>();
    RecordingManager manager(loadedManager(), shared);
    const ChunkProcessor processor = tenMinutes();
    FakeClock clock;
    const ParakeetAsrResult result =
        runTask(processor.process(manager, clock, clock.monotonicSeconds(), {}, std::nullopt));

    std::set<qint64> expected;
    // The stride is 161 frames (161 * 1,280 = 206,080). Starts below 9,600,000 give 47 windows,
    // with frame offsets 0, 161, 322 and so on up to 7,406.
    for (qint64 start = 0; start < kTenMinutes; start += 206'080)
        expected.insert(start / kFrame);
    EXPECT_EQ(shared->frameOffsets, expected);
    // Together with the set comparison, this shows that no window was decoded twice.
    EXPECT_EQ(shared->windows, static_cast<int>(expected.size()));
    EXPECT_DOUBLE_EQ(result.duration, 600.0);
    EXPECT_FALSE(result.text.isEmpty());
    ASSERT_FALSE(result.tokenTimings.empty());
    for (std::size_t i = 0; i < result.tokenTimings.size(); ++i) {
        const ParakeetTokenTiming& timing = result.tokenTimings[i];
        if (i > 0) {
            ASSERT_GE(timing.startTime, result.tokenTimings[i - 1].startTime) << i;
        }
        ASSERT_GE(timing.startTime, 0.0);
        ASSERT_LT(timing.startTime, 600.0);
        // The end may touch the end of the audio, and the small margin absorbs rounding in the
        // multiplication by the frame length.
        ASSERT_LE(timing.endTime, 600.0 + 1e-9);
    }
    // Shows that merging kept the tail: the last window starts at 9,479,680 / 16,000 = 592.48
    // seconds.
    EXPECT_GT(result.tokenTimings.back().startTime, 590.0);
}

// A run whose stop is asked for after its first window ends as a
// cancellation before it has decoded every window.
TEST_F(ParakeetCppModelRuntimeTest, endsAChunkedRunAsCancelledOnceItsStopIsRequested) {
    std::stop_source stop;
    auto shared = std::make_shared<RecordingManager::Shared>();
    // The source the manager stops is the same one whose token the processor receives below.
    shared->stopAfterFirstWindow = &stop;
    RecordingManager manager(loadedManager(), shared);
    const ChunkProcessor processor = tenMinutes();
    FakeClock clock;
    EXPECT_THROW(runTask(processor.process(manager, clock, clock.monotonicSeconds(), {}, std::nullopt,
                                           stop.get_token())),
                 CancelledError);
    // The stop is requested from a finished window, so at least one has to be recorded.
    EXPECT_GE(shared->windows, 1);
    // The full grid has 47 windows. Counting aborted ones too, fewer than that must have been
    // begun, so the processor also has to stop handing out new windows.
    EXPECT_LT(shared->windows + shared->cancelledWindows, 47);
}

// Every damaged file, a Virevid model in the Parakeet file's place and an
// empty folder fail the load before the library reads anything.
TEST_F(ParakeetCppModelRuntimeTest, refusesEveryUnusableFolderBeforeTheLibraryReadsIt) {
    // The intact bytes are read once; the cases that need them damage a copy, so the suite's
    // shared file stays as it is.
    const std::string good = readAll(s_modelPath);
    const ParakeetModelShape shape = ParakeetModelShape::tiny();
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        QString problem;
    };
    const Case cases[] = {
        {"empty", [](const std::string& path) { writeAll(path, {}); }, u"empty file"_s},
        {"truncated", [&](const std::string& path) { writeAll(path, good.substr(0, good.size() / 2)); },
         u"truncated "_s},
        {"a header claiming more than the file",
         [&](const std::string& path) {
             std::string bytes = good;
             // Overwrites the first vocabulary piece's length with the largest signed 32-bit
             // value, far beyond the bytes that follow.
             putInt32(bytes, firstPieceLength(shape, s_layout), 0x7fffffff);
             writeAll(path, bytes);
         },
         u"the header claims more than the file holds"_s},
        {"other dimensions",
         [&](const std::string& path) {
             std::string bytes = good;
             // Changes one header field and leaves the tensors alone, so the header now describes
             // a model whose tensors the file does not contain.
             putInt32(bytes, headerField(4), 3);
             writeAll(path, bytes);
         },
         u"missing tensor encoder.layers.1."_s},
        {"a Virevid model",
         [](const std::string& path) { writeVirevidSpeechModel(path, VirevidSpeechModelShape::tiny(), kSeed); },
         u"a Virevid model file, not a Parakeet model file"_s},
        {"no weight file", [](const std::string&) {}, u"cannot open (ENOENT)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's file from reaching the next; the last case
        // writes nothing and depends on finding no file.
        TempDir folder;
        // Every case gets the f16 name, even the Virevid model, so it is the content that has to
        // be refused and not the name.
        c.make(encoded(folder.file(kParakeetF16ModelFileName.toString())));
        expectModelUnusable(runtime, folder.path(), c.problem);
    }
}
