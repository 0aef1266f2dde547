/*
 * Checks the engine around the speech runtime: how the model folder gets installed, repaired or
 * refused, how a failed load is classified and retried on other compute units, and how previews
 * and file runs share one loaded model. ParakeetContextTest builds an engine from fakes over a
 * temporary folder and drives load and unload. ParakeetTranscriptionTest installs and loads first,
 * with WordPerWindowManager in place of the runtime's manager, so that texts, failures and waiting
 * are controlled through its Shared state. Fixture settings must be changed before the engine is
 * built, and tests that need a model install it first.
 */
#include "recognition/parakeet/engine/ParakeetContext.h"

#include "models/parakeet/ModelFolderFixture.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeMemoryStatus.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "fakes/runtimes/parakeet/ScriptedParakeetModelRuntime.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "audio/decode/AudioDecodeError.h"
#include "models/CoreMLFallbackRegistry.h"
#include "support/TestFiles.h"
#include "models/ParakeetLoadFailure.h"
#include "models/parakeet/ParakeetError.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace {

using Failure = ScriptedParakeetModelRuntime::Failure;

// Works on a copy of the captured lines and keeps their order, so a test can compare the whole
// list and also notice a line logged twice.
QStringList linesWith(const LogCapture& log, const QString& prefix) {
    QStringList found = log.lines();
    found.removeIf([&](const QString& line) { return !line.startsWith(prefix); });
    return found;
}

// A manager whose every window answers one word at its first own frame,
// "▁Hello" or, for a window of silence-level samples, nothing; scripted
// failures come first, one per window, and a held window waits for the test.
class WordPerWindowManager final : public ParakeetAsrManager {
public:
    // State common to all managers made from the same pointer. A reload replaces the manager, but
    // the count, the pending failures and the hold carry on, which lets a test script a first
    // attempt and its retry in advance. While a run is active, the mutex must be held to touch it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        // Taken from the front, one per window, before the hold is looked at: a window that fails
        // never waits.
        std::deque<std::exception_ptr> failures;
        bool hold = false;
        // When set, only the call with this number (counted from 0) is held.
        std::optional<int> heldCall;
        // Counts every call from its start, including those that then fail or are cancelled. Its
        // value before a call is that call's number.
        int windows = 0;
        // When set, the window's word sits on its last frame instead of its first.
        bool wordOnLastFrame = false;
    };

    explicit WordPerWindowManager(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    ParakeetAsrConfig config() const override { return {}; }
    std::optional<ParakeetModelVersion> loadedModelVersion() const override { return ParakeetModelVersion::tdt06bV3; }
    // Hands on the same Shared, so windows decoded by further managers are counted and scripted
    // together with the others.
    std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const override {
        return std::make_unique<WordPerWindowManager>(m_shared);
    }
    ParakeetVocabulary vocabulary() const override { return {{0, u"\u2581Hello"_s}, {1, u"."_s}}; }
    // The answers depend on the input alone, so the state has nothing to keep or reset.
    std::unique_ptr<ParakeetDecoderState> makeDecoderState(int) const override {
        struct State final : ParakeetDecoderState {
            void reset() override {}
        };
        return std::make_unique<State>();
    }
    ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState&,
                                         std::stop_token stop) override {
        // Held for the whole call, so windows are answered one at a time; the wait below gives the
        // mutex up while it sleeps.
        std::unique_lock lock(m_shared->mutex);
        // The number is taken before anything can throw, so a failed first attempt is call 0 and
        // its retry call 1.
        const int call = m_shared->windows++;
        if (!m_shared->failures.empty()) {
            const std::exception_ptr failure = m_shared->failures.front();
            m_shared->failures.pop_front();
            std::rethrow_exception(failure);
        }
        // Polls every 5 ms because the tests clear the hold or request a stop without notifying
        // the condition. wait_for releases the mutex meanwhile; otherwise a test could not take it
        // to clear the hold, and a second window could not pass a held one.
        while (m_shared->hold && (!m_shared->heldCall || *m_shared->heldCall == call) && !stop.stop_requested())
            m_shared->changed.wait_for(lock, std::chrono::milliseconds(5));
        // Reached after a hold or without one, so a stop also cancels a window that was never
        // held.
        if (stop.stop_requested())
            throw CancelledError();
        ParakeetWindowHypothesis hypothesis;
        // Skips the context: with one context frame the window's own audio starts at sample 1280.
        // That single sample decides between a word and silence, which is enough for test audio
        // that is constant over long stretches.
        const qint64 own = input.contextFrames * 1280;
        if (own < input.validSampleCount && std::abs(input.samples[static_cast<size_t>(own)]) > 0.01f) {
            hypothesis.tokenIds = {0};
            // Timestamps count from the start of the whole input, hence the offset. A window of
            // 186 frames at offset 161 puts its word on 161 or, with wordOnLastFrame, on 346.
            hypothesis.timestamps = {input.frameOffset + (m_shared->wordOnLastFrame ? input.framesToDecode - 1 : 0)};
            hypothesis.confidences = {0.8f};
            // Two frames long, so a word on the last frame reaches one frame past what was
            // decoded. The test about the end of the audio relies on that.
            hypothesis.durations = {2};
        }
        // Set for silence too: the window was encoded and just holds no word.
        hypothesis.encodedFrameCount = input.framesToDecode;
        return hypothesis;
    }
    // Joins the pieces, turns the word marker into a space and trims the ends: ids 0 and 1 give
    // "Hello.". An id outside the vocabulary adds an empty string.
    QString tokensToText(const std::vector<qint64>& tokenIds) const override {
        QString text;
        for (qint64 id : tokenIds)
            text += vocabulary().value(id);
        return text.replace(u"\u2581"_s, u" "_s).trimmed();
    }
    // Converts frames to seconds at 0.08 s each: a word at frame 10 with duration 2 runs from 0.80
    // to 0.96 s. The three other lists must be at least as long as tokenIds, since they are read
    // by the same index.
    std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& tokenIds,
                                                  const std::vector<qint64>& timestamps,
                                                  const std::vector<float>& confidences,
                                                  const std::vector<qint64>& durations) const override {
        std::vector<ParakeetTokenTiming> timings;
        for (size_t i = 0; i < tokenIds.size(); ++i)
            timings.push_back({vocabulary().value(tokenIds[i]), tokenIds[i], timestamps[i] * 0.08,
                               (timestamps[i] + durations[i]) * 0.08, confidences[i]});
        return timings;
    }
    // A fixed 0.8 for any text and 0 for none, whatever the single confidences are. The test with
    // a silent chunk builds on these two values.
    float overallConfidence(qint64 tokenCount, bool textIsEmpty, const std::vector<float>&) const override {
        return textIsEmpty || tokenCount == 0 ? 0.0f : 0.8f;
    }
    // Throws so that a run which unexpectedly takes this path fails loudly instead of returning an
    // empty result.
    QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun) override {
        throw std::logic_error("not used");
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// Speech-level samples: every one loud enough to be answered.
std::vector<float> speech(qint64 count) { return std::vector<float>(static_cast<size_t>(count), 0.5f); }

// Base fixture with two places under a temporary root: bundle() is the copy that comes with the
// program, modelFolder() the installed one. Installing and repairing go from the first to the
// second.
class ParakeetContextTest : public ::testing::Test {
protected:
    QString models() const { return root.path() + u"/share/Murmurscribe/Models"_s; }
    QString modelFolder() const { return models() + u"/parakeet-tdt-0.6b-v3"_s; }
    QString bundle() const { return root.path() + u"/bundle/parakeet-tdt-0.6b-v3-coreml"_s; }

    // Writes just the program's copy and keeps its manifest. The models folder does not exist yet,
    // so a test that needs an installed model has to call ensureModelInstalled() itself.
    void SetUp() override { manifest = writeModelFolder(bundle()); }

    // Reads manifest, hostedByTestRunner and weightFileCheck at the time of the call. A test that
    // changes one of them must do so before it calls this or context(). Without the bundle there
    // is nothing to install or repair from.
    ParakeetInstallation installation(bool withBundle = true) {
        return ParakeetInstallation {files, {models(), withBundle ? std::optional<QString>(bundle()) : std::nullopt},
                                     manifest, hostedByTestRunner, weightFileCheck};
    }

    std::unique_ptr<ParakeetContext> context(bool withBundle = true) {
        // The same fake clock fills two of the services, so one advance moves time for both.
        return std::make_unique<ParakeetContext>(ParakeetContext::Services {
            installation(withBundle), runtime, registry, {}, clock, clock, settings, memory, languages});
    }

    // The load failure, or a test failure when the load succeeded.
    ParakeetLoadFailure loadFailure(ParakeetContext& engine, std::stop_token stop = {}) {
        try {
            runTask(engine.load(stop), std::chrono::seconds(30));
        } catch (const ParakeetLoadFailure& failure) {
            return failure;
        }
        // ADD_FAILURE records the failure but goes on, and there is no failure object to return,
        // so the throw ends the test.
        ADD_FAILURE() << "the load succeeded";
        throw std::runtime_error("no failure");
    }

    // The held exception may come from the program or from elsewhere. Errors of the program's own
    // type give their user text, others their what().
    static QString underlyingText(const ParakeetLoadFailure& failure) {
        QString text;
        visitError(failure.underlyingError(), [&](const std::exception& held) {
            const auto* ours = dynamic_cast<const Error*>(&held);
            text = ours ? ours->userText() : QString::fromUtf8(held.what());
        });
        return text;
    }

    TempDir root;
    FaultInjectingFileOps files;
    FakeClock clock;
    FakeSettingsStore settings;
    FakeMemoryStatus memory;
    FakeDominantLanguageRecognizer languages;
    // Built from clock, which therefore has to be declared above it: members are initialised in
    // the order of declaration.
    CoreMLFallbackRegistry registry {clock};
    ScriptedParakeetModelRuntime runtime;
    std::optional<ParakeetModelManifest> manifest;
    bool hostedByTestRunner = false;
    ParakeetWeightFileCheck weightFileCheck;
};

} // namespace

TEST_F(ParakeetContextTest, theFirstInstallCopiesTheProgramsModelThroughAStagingFolder) {
    const ParakeetInstallation install = installation();
    ASSERT_FALSE(install.modelFilesExist());
    // Counts are compared with a baseline and not with fixed numbers, so operations from the setup
    // do not matter.
    const int renamesBefore = files.count(FileOps::Op::renameNoReplace);
    EXPECT_TRUE(install.ensureModelInstalled());
    EXPECT_TRUE(install.modelFilesExist());
    // The copy arrived by one rename of a staging folder onto the target.
    EXPECT_EQ(files.count(FileOps::Op::renameNoReplace), renamesBefore + 1);
    // No staging folder, hidden or not, is left beside the installed model.
    EXPECT_EQ(QDir(models()).entryList({u"parakeet-tdt-0.6b-v3.partial-*"_s}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    const int opensBefore = files.count(FileOps::Op::open);
    EXPECT_TRUE(install.ensureModelInstalled());
    // Installed already: neither the lock file nor any model file is opened.
    EXPECT_EQ(files.count(FileOps::Op::open), opensBefore);
}

TEST_F(ParakeetContextTest, theToolkitsOlderFolderIsMovedInsteadOfCopied) {
    // Written with different content from the program's copy, so the bytes read at the end show
    // which of the two folders was used.
    writeModelFolder(models() + u"/parakeet-tdt-0.6b-v3-coreml"_s, "legacy");
    LogCapture log;
    EXPECT_TRUE(installation().ensureModelInstalled());
    EXPECT_TRUE(linesWith(log, u"[ParakeetContext] Migrated cache: "_s).size() == 1);
    EXPECT_FALSE(QFileInfo::exists(models() + u"/parakeet-tdt-0.6b-v3-coreml"_s));
    // The moved files, not the program's.
    EXPECT_EQ(readFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s),
              smallFileContent(u"Encoder.mlmodelc/model.mil"_s, "legacy"));
}

TEST_F(ParakeetContextTest, withoutAnyModelTheLoadFailsAsNotLoadedAndNotPersistent) {
    // Without the program's copy and without an installed folder, the return value just reports
    // that no model is there.
    EXPECT_FALSE(installation(false).ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context(false);
    LogCapture log;
    const ParakeetLoadFailure failure = loadFailure(*engine);
    // Not persistent: the model may be there on a later attempt, so the failure is not marked as
    // final.
    EXPECT_FALSE(failure.isPersistent());
    EXPECT_EQ(failure.reason(), u"propagate(reason: \"cache_unverifiable\")"_s);
    EXPECT_EQ(underlyingText(failure), u"Parakeet model not loaded"_s);
    EXPECT_EQ(linesWith(log, u"[ParakeetContext] Model load failed"_s),
              QStringList {u"[ParakeetContext] Model load failed error=ParakeetError#3 class=other "
                           u"cache=unverifiable mode=cpuAndNeuralEngine decision=propagate(reason: "
                           u"\"cache_unverifiable\")"_s});
    // The load stops before the runtime is asked, because there is no folder to hand it.
    EXPECT_TRUE(runtime.loads().empty());
    EXPECT_FALSE(engine->isLoaded());
}

TEST_F(ParakeetContextTest, aLoadSetsUpTheManagerAndAnotherLoadReleasesTheFirst) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::standard);
    ASSERT_EQ(runtime.loads().size(), 1u);
    // The standard mode hands no configuration: the toolkit's default applies.
    EXPECT_FALSE(runtime.loads().front());
    // A second load on a loaded engine replaces the model. The first one is released exactly once,
    // so two models do not stay loaded.
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_EQ(runtime.releases(), 1);
    runTask(engine->unload());
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(runtime.releases(), 2);
    // Unloading an engine that holds nothing changes nothing: the count stays at 2.
    runTask(engine->unload());
    EXPECT_EQ(runtime.releases(), 2);
}

TEST_F(ParakeetContextTest, anExecutionFailureOnAnIntactCacheIsRetriedOnceOnCpuAndGpuForTheRestOfTheLaunch) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    // Armed for the standard units alone, so the second attempt on CPU and GPU gets through.
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    LogCapture log;
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::gpuFallback);
    const auto loads = runtime.loads();
    // One call to load() reached the runtime twice, first on the standard units and then on the
    // fallback. Just the second attempt carries a configuration.
    ASSERT_EQ(loads.size(), 2u);
    ASSERT_TRUE(loads[1]);
    EXPECT_EQ(loads[1]->computeUnits, ParakeetComputeUnits::cpuAndGPU);
    EXPECT_TRUE(loads[1]->allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(linesWith(log, u"[ParakeetContext] Model load failed"_s),
              QStringList {u"[ParakeetContext] Model load failed error=com.apple.CoreML#0 class=coreml_execution "
                           u"cache=intact mode=cpuAndNeuralEngine decision=retryWithGPU"_s});
    EXPECT_TRUE(log.lines().contains(u"[CoreMLFallback] Parakeet loaded with cpuAndGPU compute units"_s));
    // The mode is also kept in the registry and not just in the engine, and the registry records
    // what triggered the switch.
    EXPECT_EQ(registry.parakeetMode(), ParakeetComputeUnitsMode::gpuFallback);
    EXPECT_TRUE(registry.summary().join(u'\n').contains(u"parakeet_fallback_active trigger=load error=com.apple.CoreML#0"_s));

    // The next load of this launch starts on the fallback; the same error
    // there is not retried.
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndGPU, Failure::coreMLExecution);
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_EQ(failure.reason(), u"propagate(reason: \"cache_intact\")"_s);
    EXPECT_FALSE(failure.isPersistent());
    // Two loads from the first call and one from this one. With the fallback already in use there
    // are no other units left to try.
    EXPECT_EQ(runtime.loads().size(), 3u);
}

TEST_F(ParakeetContextTest, aFailedGpuRetryIsPersistent) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    // The two failures strike different steps: the first attempt fails while loading, the GPU
    // attempt while its manager is initialised.
    runtime.failNextInitialise(Failure::other);
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_TRUE(failure.isPersistent());
    EXPECT_EQ(failure.reason(), u"retryWithGPU"_s);
    // The caller sees the error of the GPU attempt and not the execution failure that led to it,
    // while the reason names the decision that was taken.
    EXPECT_EQ(underlyingText(failure), u"Model load failed."_s);
    // A fallback that did not work is not recorded, so a later load would not start on it.
    EXPECT_EQ(registry.parakeetMode(), ParakeetComputeUnitsMode::standard);
}

TEST_F(ParakeetContextTest, aMissingWeightFileOnADamagedCacheIsReinstalledFullyHashedAndLoadedAgain) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    // Damages the installed copy and leaves the program's copy complete, so a reinstall can put
    // the file back.
    ASSERT_TRUE(QFile::remove(modelFolder() + u'/' + kWeightFile));
    const std::unique_ptr<ParakeetContext> engine = context();
    LogCapture log;
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_TRUE(engine->isLoaded());
    // The damage explains the failure, so the model is loaded again on the same units and not on
    // the fallback.
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::standard);
    const QStringList failed = linesWith(log, u"[ParakeetContext] Model load failed"_s);
    // Just the first failure is logged; the load after the reinstall succeeded.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(u" class=other cache=damaged("_s)) << failed[0].toStdString();
    EXPECT_TRUE(failed[0].endsWith(u" decision=wipeAndRebootstrap"_s));
    EXPECT_TRUE(log.lines().contains(u"[ParakeetContext] Model cache damaged — reinstalling from bundle"_s));
    // A repair hashes everything and leaves its receipt in the model folder.
    EXPECT_TRUE(QFileInfo::exists(modelFolder() + u"/.murmurscribe-parakeet-receipt.json"_s));
    EXPECT_TRUE(QFileInfo::exists(modelFolder() + u'/' + kWeightFile));
}

TEST_F(ParakeetContextTest, afterAReinstallAnExecutionFailureGetsOneGpuAttempt) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    ASSERT_TRUE(QFile::remove(modelFolder() + u'/' + kWeightFile));
    const std::unique_ptr<ParakeetContext> engine = context();
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::gpuFallback);
    // The trigger names the load after the reinstall. Repairing the folder does not use up the one
    // attempt on the GPU.
    EXPECT_TRUE(registry.summary().join(u'\n').contains(
        u"parakeet_fallback_active trigger=load_after_rebootstrap error=com.apple.CoreML#0"_s));
}

TEST_F(ParakeetContextTest, aFolderTheGateCannotRepairIsRefusedOnceAndPersistently) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    // Same size, other bytes; and a test runner lets the gate write nothing.
    writeFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s,
                   smallFileContent(u"Encoder.mlmodelc/model.mil"_s, "v2"));
    // Set after the install above and before context(), which reads it.
    hostedByTestRunner = true;
    const std::unique_ptr<ParakeetContext> engine = context();
    LogCapture log;
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_TRUE(failure.isPersistent());
    EXPECT_EQ(failure.reason(), u"model_integrity_refused"_s);
    // The folder is refused before the runtime sees it, and the refusal is not reported as a
    // failed load in the log.
    EXPECT_TRUE(runtime.loads().empty());
    EXPECT_TRUE(linesWith(log, u"[ParakeetContext] Model load failed"_s).isEmpty());
}

TEST_F(ParakeetContextTest, underATestRunnerTheRepairNeverTouchesTheModelFolder) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    hostedByTestRunner = true;
    const QByteArray before = readFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s);
    LogCapture log;
    try {
        installation().repairFromBundle();
        // FAIL returns from the test, so a repair that ran is not followed by misleading checks.
        FAIL() << "the repair ran";
    } catch (const ParakeetModelInstallError& error) {
        // The refusal arrives as the error of an incomplete copy; the log line checked below tells
        // the real reason.
        EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::stagedCopyIncomplete);
        EXPECT_EQ(error.userText(), u"bundled model is incomplete"_s);
    }
    EXPECT_TRUE(log.lines().contains(u"[ParakeetContext] hosting XCTest — not repairing the real model folder"_s));
    // Compares the bytes, because a repair from the same bundle would otherwise leave no visible
    // trace.
    EXPECT_EQ(readFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s), before);
}

TEST_F(ParakeetContextTest, aCancelledLoadIsNotExaminedNorRetried) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    std::stop_source stop;
    // The stop is requested before the load starts. The armed failure still occurs, and the order
    // in which the two are judged decides the outcome.
    stop.request_stop();
    LogCapture log;
    const ParakeetLoadFailure failure = loadFailure(*engine, stop.get_token());
    EXPECT_EQ(failure.reason(), u"propagate(reason: \"cancelled\")"_s);
    EXPECT_FALSE(failure.isPersistent());
    const QStringList failed = linesWith(log, u"[ParakeetContext] Model load failed"_s);
    ASSERT_EQ(failed.size(), 1);
    // An intact folder reported as unverifiable shows that it was not examined after the
    // cancellation.
    EXPECT_TRUE(failed[0].contains(u" cache=unverifiable "_s));
    // One attempt and no second one on the GPU, although the same error without a stop leads to a
    // retry.
    EXPECT_EQ(runtime.loads().size(), 1u);
}

TEST_F(ParakeetContextTest, aFolderWithoutACoreMLJointNetworkLoadsWithoutARestore) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    // Removes a whole subfolder of the installed model, which the load has to do without.
    ASSERT_TRUE(QDir(modelFolder() + u"/JointDecisionv3.mlmodelc"_s).removeRecursively());
    const std::unique_ptr<ParakeetContext> engine = context();
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_TRUE(engine->isLoaded());
}

TEST_F(ParakeetContextTest, withoutTheProgramsCopyTheInstallOnlyLooks) {
    // An older folder of the Core ML layout holds no weight file: it stays.
    const QString legacy = models() + u"/parakeet-tdt-0.6b-v3-coreml"_s;
    // Has the name of the older folder but no weights, so it must not be taken for a usable model
    // and moved.
    ASSERT_TRUE(QDir().mkpath(legacy + u"/Encoder.mlmodelc"_s));
    const int opensBefore = files.count(FileOps::Op::open);
    const int renamesBefore = files.count(FileOps::Op::rename);
    EXPECT_FALSE(installation(false).ensureModelInstalled());
    EXPECT_EQ(files.count(FileOps::Op::open), opensBefore);
    EXPECT_EQ(files.count(FileOps::Op::rename), renamesBefore);
    // The listing includes hidden entries, so a leftover lock or staging folder would show up here
    // as well.
    EXPECT_EQ(QDir(models()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {u"parakeet-tdt-0.6b-v3-coreml"_s});
    // On a fresh profile not even the models folder is made.
    ASSERT_TRUE(QDir(models()).removeRecursively());
    EXPECT_FALSE(installation(false).ensureModelInstalled());
    EXPECT_FALSE(QFileInfo::exists(models()));
}

TEST_F(ParakeetContextTest, theHeaderCheckOfTheInstallationRefusesAFolderWithoutAManifest) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    // Without a manifest there are no sizes or hashes to compare with, and the weight file check
    // decides instead. Both are changed before context() so that the engine gets them.
    manifest.reset();
    // Filled through a reference by the check below. It is declared before the engine and so
    // outlives it.
    QStringList asked;
    weightFileCheck = [&asked](const QString& path) -> std::optional<ParakeetWeightFileProblem> {
        asked.append(path);
        return ParakeetWeightFileProblem {ParakeetWeightFileProblem::Kind::truncated, u"ends early"_s};
    };
    const std::unique_ptr<ParakeetContext> engine = context();
    LogCapture log;
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_TRUE(failure.isPersistent());
    EXPECT_EQ(failure.reason(), u"model_integrity_refused"_s);
    // The check is asked once, for the weight file and no other.
    EXPECT_EQ(asked, QStringList {modelFolder() + u'/' + kWeightFile});
    EXPECT_TRUE(runtime.loads().empty());
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=parakeet event=refused file=%1 check=size "
                             u"reason=size_mismatch issues=1 manifest=absent problem=ends early"_s.arg(kWeightFile)));
}

TEST_F(ParakeetContextTest, withoutARuntimeEveryLoadFailsAtOnceTheSameWayAndTouchesNothing) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    // The installed model is complete, so the missing runtime is the sole reason for the failure.
    runtime.setAvailable(false);
    const std::unique_ptr<ParakeetContext> engine = context();
    LogCapture log;
    const int opensBefore = files.count(FileOps::Op::open);
    // Several attempts on one engine show that the first failure leaves nothing behind that would
    // change the later ones.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ParakeetLoadFailure failure = loadFailure(*engine);
        EXPECT_TRUE(failure.isPersistent());
        EXPECT_EQ(failure.reason(), u"runtime_unavailable"_s);
        visitError(failure.underlyingError(), [](const std::exception& held) {
            const auto* runtimeError = dynamic_cast<const ParakeetRuntimeError*>(&held);
            // Returns from the lambda alone, before the null pointer is used; the loop goes on.
            ASSERT_TRUE(runtimeError);
            EXPECT_EQ(runtimeError->kind(), ParakeetRuntimeError::Kind::runtimeUnavailable);
        });
    }
    // Logged once per process at most (an earlier test may have logged it).
    EXPECT_LE(linesWith(log, u"[ParakeetContext] The Parakeet speech runtime is not available"_s).size(), 1);
    EXPECT_TRUE(runtime.loads().empty());
    // The runtime is asked before the folder is looked at, so not even a lock or model file is
    // opened.
    EXPECT_EQ(files.count(FileOps::Op::open), opensBefore);
}

namespace {

// Adds an installed, loaded engine whose answers come from WordPerWindowManager. Each test starts
// with no window decoded, nothing held and no failure pending.
class ParakeetTranscriptionTest : public ParakeetContextTest {
protected:
    void SetUp() override {
        // Has to come first, as it writes the copy that the next line installs.
        ParakeetContextTest::SetUp();
        ASSERT_TRUE(installation().ensureModelInstalled());
        // Set before the load, which is when the engine gets its manager. Managers made for a
        // later reload receive the same Shared.
        runtime.setManagerFactory([this] { return std::make_unique<WordPerWindowManager>(shared); });
        engine = context();
        runTask(engine->load(), std::chrono::seconds(30));
    }

    // Runs a file transcription to its end. The callback writes through the progress pointer,
    // which stays valid because runTask does not return before the run is over.
    ParakeetTranscriptionResult transcribe(std::vector<float> samples,
                                           std::vector<ParakeetTranscriptionResult>* progress = nullptr) {
        ParakeetProgressCallback report;
        if (progress)
            report = [progress](const ParakeetTranscriptionResult& result) { progress->push_back(result); };
        return runTask(engine->transcribeSamples(std::move(samples), std::nullopt, report), std::chrono::seconds(60));
    }

    // Runs the task and returns its failure as a copy. An exception of another type is not caught
    // here and fails the test, so the template argument is itself an expectation.
    template <typename E>
    E failureOf(QCoro::Task<ParakeetTranscriptionResult> task) {
        try {
            runTask(std::move(task), std::chrono::seconds(60));
        } catch (const E& error) {
            return error;
        }
        ADD_FAILURE() << "the run did not fail as expected";
        throw std::runtime_error("no failure");
    }

    std::shared_ptr<WordPerWindowManager::Shared> shared = std::make_shared<WordPerWindowManager::Shared>();
    // Destroyed before the fakes: members go in reverse order, and those of this class before
    // those of the base, which holds the runtime, registry and settings.
    std::unique_ptr<ParakeetContext> engine;
};

} // namespace

TEST_F(ParakeetTranscriptionTest, aPreviewTakesFromPointThreeToFourteenPointFiveSeconds) {
    struct Case {
        qint64 samples;
        bool accepted;
    };
    // At 16,000 samples per second the limits are 4,800 and 232,000. Both belong to the accepted
    // range, and one sample beyond either is refused.
    for (const Case c : {Case {4'800, true}, Case {232'000, true}, Case {4'799, false}, Case {232'001, false}}) {
        SCOPED_TRACE(c.samples);
        if (c.accepted) {
            const ParakeetTranscriptionResult result =
                runTask(engine->transcribePreview(speech(c.samples)), std::chrono::seconds(30));
            EXPECT_EQ(result.text, u"Hello"_s);
            EXPECT_EQ(result.chunksTotal, 1);
            // A preview delivers its text without token timings.
            EXPECT_TRUE(result.tokenTimings.empty());
            EXPECT_DOUBLE_EQ(result.audioDuration, c.samples / 16000.0);
        } else {
            const ParakeetError error = failureOf<ParakeetError>(engine->transcribePreview(speech(c.samples)));
            EXPECT_EQ(error.userText(), u"Parakeet transcription failed: preview call of %1 samples outside [0.3 s, "
                                        u"14.5 s]"_s.arg(c.samples));
        }
    }
    // Refused and finished previews alike leave the engine free for the next one.
    EXPECT_FALSE(engine->previewRunning());
}

TEST_F(ParakeetTranscriptionTest, aBusyEngineRefusesPreviewsRatherThanQueueingThem) {
    // Set without the lock, as no window is being decoded yet.
    shared->hold = true;
    QCoro::Task<ParakeetTranscriptionResult> first = engine->transcribePreview(speech(16'000));
    // The task starts to run when it is called and not when it is awaited, so the engine is busy
    // already here.
    ASSERT_TRUE(engine->previewRunning());
    EXPECT_EQ(failureOf<ParakeetPreviewSkipped>(engine->transcribePreview(speech(16'000))).reason(),
              u"a preview call is already running"_s);
    {
        // The scope lets go of the mutex before the task is awaited; the held window needs it to
        // see the change and go on.
        std::lock_guard lock(shared->mutex);
        shared->hold = false;
    }
    EXPECT_EQ(runTask(std::move(first), std::chrono::seconds(30)).text, u"Hello"_s);

    // A file run waits for a preview; a preview meanwhile is refused.
    shared->hold = true;
    QCoro::Task<ParakeetTranscriptionResult> file = engine->transcribeSamples(speech(32'000));
    // A file run counts from the moment it is called, before its first window is answered.
    ASSERT_EQ(engine->transcriptionsInFlight(), 1);
    // The reason differs from the one for a running preview, so a caller can tell the two apart.
    EXPECT_EQ(failureOf<ParakeetPreviewSkipped>(engine->transcribePreview(speech(16'000))).reason(),
              u"another transcription is running"_s);
    {
        std::lock_guard lock(shared->mutex);
        shared->hold = false;
    }
    EXPECT_EQ(runTask(std::move(file), std::chrono::seconds(30)).text, u"Hello"_s);
    EXPECT_EQ(engine->transcriptionsInFlight(), 0);
}

TEST_F(ParakeetTranscriptionTest, aFileRunWaitsTwoSecondsFromThePreviewsStartAndThenGoesOn) {
    {
        std::lock_guard lock(shared->mutex);
        // Holds just the next window, which is the preview's. The file run's window has a higher
        // number and passes while the preview is still stuck.
        shared->heldCall = shared->windows;
        shared->hold = true;
    }
    QCoro::Task<ParakeetTranscriptionResult> preview = engine->transcribePreview(speech(16'000));
    // The file run arrives half a second into the preview. The two seconds count from the
    // preview's start, so 1.5 s of waiting remain and not 2.
    clock.advance(0.5);
    QCoro::Task<ParakeetTranscriptionResult> file = engine->transcribeSamples(speech(32'000));
    const auto windowsNow = [this] {
        std::lock_guard lock(shared->mutex);
        return shared->windows;
    };
    // The preview's own window is taken; the file run has not started.
    QDeadlineTimer started(10'000);
    while (windowsNow() == 0 && !started.hasExpired())
        waitForEvents(std::chrono::milliseconds(5));
    const int windowsBefore = windowsNow();
    ASSERT_EQ(windowsBefore, 1);
    // 0.5 + 1.4 = 1.9 s since the preview's start, just short of the limit.
    clock.advance(1.4);
    // Room for a run that did not wait to reach the toolkit.
    QDeadlineTimer settle(50);
    while (!settle.hasExpired())
        waitForEvents(std::chrono::milliseconds(5));
    EXPECT_EQ(windowsNow(), windowsBefore);
    // Now 2.1 s have passed and the file run goes on without the preview having ended.
    clock.advance(0.2);
    EXPECT_EQ(runTask(std::move(file), std::chrono::seconds(30)).text, u"Hello"_s);
    // The wait running out does not cancel the preview: it is still held here and delivers its
    // text below.
    EXPECT_TRUE(engine->previewRunning());
    {
        std::lock_guard lock(shared->mutex);
        shared->hold = false;
    }
    EXPECT_EQ(runTask(std::move(preview), std::chrono::seconds(30)).text, u"Hello"_s);
    EXPECT_FALSE(engine->previewRunning());
}

TEST_F(ParakeetTranscriptionTest, aCancelledCallerStopsItsRunAndKeepsNothing) {
    // Keeps the window from finishing, so that the stop always arrives during the run and not
    // after it.
    shared->hold = true;
    std::stop_source fileStop;
    std::vector<ParakeetTranscriptionResult> progress;
    QCoro::Task<ParakeetTranscriptionResult> file = engine->transcribeSamples(
        speech(32'000), std::nullopt,
        [&progress](const ParakeetTranscriptionResult& result) { progress.push_back(result); }, fileStop.get_token());
    fileStop.request_stop();
    failureOf<CancelledError>(std::move(file));
    EXPECT_TRUE(progress.empty());
    // A cancelled run takes itself off the count; otherwise previews would be refused from then
    // on.
    EXPECT_EQ(engine->transcriptionsInFlight(), 0);

    // The preview's own task is stopped with its caller, and clears itself.
    std::stop_source previewStop;
    QCoro::Task<ParakeetTranscriptionResult> preview =
        engine->transcribePreview(speech(16'000), previewStop.get_token());
    ASSERT_TRUE(engine->previewRunning());
    previewStop.request_stop();
    failureOf<CancelledError>(std::move(preview));
    EXPECT_FALSE(engine->previewRunning());
    {
        std::lock_guard lock(shared->mutex);
        shared->hold = false;
    }
    // A new run succeeds on the same engine, so neither cancellation left it blocked.
    EXPECT_EQ(transcribe(speech(16'000)).text, u"Hello"_s);
}

TEST_F(ParakeetTranscriptionTest, onlyAudioOverThreeHundredSecondsIsPlannedIntoChunks) {
    std::vector<ParakeetTranscriptionResult> progress;
    // 4,800,000 samples are exactly 300 s and still count as one chunk, although that takes many
    // windows of the model.
    const ParakeetTranscriptionResult whole = transcribe(speech(4'800'000), &progress);
    EXPECT_EQ(whole.chunksTotal, 1);
    ASSERT_EQ(progress.size(), 1u);
    // The progress report leaves the token timings out; the final result of the same run has them.
    EXPECT_TRUE(progress[0].tokenTimings.empty());
    EXPECT_FALSE(whole.tokenTimings.empty());

    progress.clear();
    // One sample over 300 s is enough for a plan of two chunks, each followed by its own progress
    // report.
    const ParakeetTranscriptionResult planned = transcribe(speech(4'800'001), &progress);
    EXPECT_EQ(planned.chunksTotal, 2);
    EXPECT_EQ(planned.chunksCompleted, 2);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].chunksCompleted, 1);
    // The second chunk's tokens are placed from the start of the whole audio.
    EXPECT_GT(planned.tokenTimings.back().start, 290.0);
}

// Token times come in whole 80 ms frames: a word on the last frame of audio
// that ends inside one is kept inside the audio, in its timing and its line,
// for one window, for the chunk processor's windows and for a preview.
TEST_F(ParakeetTranscriptionTest, aWordOnTheLastFrameEndsWithTheAudio) {
    // The word lasts two frames. On the last frame of 2.1 s of audio its end would lie beyond 2.1
    // s if nothing cut it off.
    shared->wordOnLastFrame = true;
    struct Case {
        const char* name;
        qint64 samples;
        bool preview;
    };
    // 2.1 s is 26.25 frames; 250,000 samples go through the chunk processor.
    for (const Case c : {Case {"one window", 33'600, false}, Case {"processor windows", 250'000, false},
                         Case {"preview", 33'600, true}}) {
        SCOPED_TRACE(c.name);
        // 250,000 samples are 15.625 s, more than a single window of 14.88 s can hold.
        const double seconds = static_cast<double>(c.samples) / 16'000.0;
        const ParakeetTranscriptionResult result =
            c.preview ? runTask(engine->transcribePreview(speech(c.samples)), std::chrono::seconds(30))
                      : transcribe(speech(c.samples));
        ASSERT_FALSE(result.timestampedText.isEmpty());
        EXPECT_TRUE(result.timestampedText.contains(
            u" --> "_s + ParakeetTranscription::formatTimestamp(seconds) + u"]"_s))
            << result.timestampedText.toStdString();
        // Previews return no timings, so for them the line of text is the one place where the end
        // can be checked.
        EXPECT_EQ(result.tokenTimings.empty(), c.preview);
        for (const ASRTokenTiming& timing : result.tokenTimings) {
            // Cutting off the end must not put it before the start, even for a word that begins in
            // the last, incomplete frame.
            EXPECT_LE(timing.start, timing.end);
            EXPECT_LE(timing.end, seconds);
        }
        if (!c.preview) {
            // The last word ends exactly with the audio: its end is cut to the length and the word
            // is not dropped.
            EXPECT_DOUBLE_EQ(result.tokenTimings.back().end, seconds);
        }
    }
}

TEST_F(ParakeetTranscriptionTest, emptyAudioAndAnUnloadedModelAreRefused) {
    // Checked on a loaded model, so the refusal is about the audio and not about a missing model.
    EXPECT_EQ(failureOf<ParakeetError>(engine->transcribeSamples({})).userText(),
              u"Parakeet transcription failed: audio is empty"_s);
    // From here on the audio is valid, and the missing model is the one reason left for file runs
    // and previews to be refused.
    runTask(engine->unload());
    EXPECT_EQ(failureOf<ParakeetError>(engine->transcribeSamples(speech(16'000))).kind(),
              ParakeetError::Kind::modelNotLoaded);
    EXPECT_EQ(failureOf<ParakeetError>(engine->transcribePreview(speech(16'000))).kind(),
              ParakeetError::Kind::modelNotLoaded);
}

TEST_F(ParakeetTranscriptionTest, aNormalisedFileIsReadThroughItsMappingAndItsSizeIsCheckedFirst) {
    const QString path = root.path() + u"/normalized.f32"_s;
    const std::vector<float> samples = speech(160'000);
    // The file is bare 32-bit floats without a header: 160,000 samples make 640,000 bytes.
    writeFileBytes(path, QByteArray(reinterpret_cast<const char*>(samples.data()),
                                    static_cast<qsizetype>(samples.size() * sizeof(float))));
    NormalizedAudioSourceReceipt receipt;
    receipt.url = QUrl::fromLocalFile(path);
    // The file itself does not say how long it is meant to be. The count in the receipt must match
    // its size.
    receipt.sampleCount = 160'000;
    const ParakeetTranscriptionResult result =
        runTask(engine->transcribeNormalized(receipt), std::chrono::seconds(30));
    EXPECT_EQ(result.text, u"Hello"_s);
    EXPECT_EQ(result.chunksTotal, 1);
    EXPECT_DOUBLE_EQ(result.audioDuration, 10.0);

    // One sample more would need 640,004 bytes. The run is refused instead of reading past the end
    // or going on with less audio.
    receipt.sampleCount = 160'001;
    const int windowsBefore = shared->windows;
    EXPECT_EQ(failureOf<NormalizedAudioSourceError>(engine->transcribeNormalized(receipt)).kind(),
              NormalizedAudioSourceError::Kind::invalidPayloadSize);
    // No window was decoded, so the size is compared before any inference.
    EXPECT_EQ(shared->windows, windowsBefore);
}

TEST_F(ParakeetTranscriptionTest, aSilentChunkAddsNoTextButCountsInTheConfidence) {
    // Two chunks: speech, then silence.
    std::vector<float> samples = speech(4'800'001);
    // Silent from 293.75 s on, which leaves the second chunk without a word.
    std::fill(samples.begin() + 4'700'000, samples.end(), 0.0f);
    std::vector<ParakeetTranscriptionResult> progress;
    const ParakeetTranscriptionResult result = transcribe(samples, &progress);
    ASSERT_EQ(result.chunksTotal, 2);
    ASSERT_EQ(progress.size(), 2u);
    // Equal to the text after the first chunk, so the empty one adds no separator and no blank
    // line either.
    EXPECT_EQ(result.text, progress[0].text);
    EXPECT_EQ(result.timestampedText, progress[0].timestampedText);
    // The silent chunk's samples weigh its confidence of 0 in.
    EXPECT_LT(result.confidence, progress[0].confidence);
}

TEST_F(ParakeetTranscriptionTest, aSimulatedPredictionFailureIsRetriedOnCpuAndGpuOnce) {
    // Two failures are asked for, but just one is used: the first attempt takes it and leaves 1,
    // and the retry already runs on the fallback.
    settings.setValue(u"debugSimulateParakeetCoreMLPredictionFailures"_s, 2);
    LogCapture log;
    const ParakeetTranscriptionResult result = transcribe(speech(16'000));
    EXPECT_EQ(result.text, u"Hello"_s);
    // The engine stays on the fallback after the retry succeeded, and does not go back for the
    // next run.
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::gpuFallback);
    EXPECT_EQ(settings.intValue(u"debugSimulateParakeetCoreMLPredictionFailures"_s, 0), 1);
    // The registry tells the whole story: the failure with the action taken, the retry's success
    // and the switch with its trigger.
    const QString events = registry.summary().join(u'\n');
    EXPECT_TRUE(events.contains(u"parakeet_prediction_failure error=com.apple.CoreML#0 "
                                u"action=reload_cpuAndGPU_and_retry"_s));
    EXPECT_TRUE(events.contains(u"parakeet_gpu_retry_succeeded"_s));
    EXPECT_TRUE(events.contains(u"parakeet_fallback_active trigger=prediction error=com.apple.CoreML#0"_s));
    EXPECT_TRUE(log.lines().contains(u"[CoreMLFallback] Simulating a Parakeet Core ML prediction failure "
                                     u"(debugSimulateParakeetCoreMLPredictionFailures, 1 left)"_s));
    // On the fallback the count is not consulted.
    transcribe(speech(16'000));
    // The count is still 1 after a second run, so the setting applies to the standard units alone.
    EXPECT_EQ(settings.intValue(u"debugSimulateParakeetCoreMLPredictionFailures"_s, 0), 1);
}

TEST_F(ParakeetTranscriptionTest, aFailureOfAnotherClassIsThrownAtOnceWithoutAnEvent) {
    // Thrown by the first window of the run. It is not an execution failure, so other compute
    // units are not tried.
    shared->failures.push_back(ScriptedParakeetModelRuntime::errorFor(Failure::other));
    const QStringList before = registry.summary();
    failureOf<ScriptedToolkitError>(engine->transcribeSamples(speech(16'000)));
    EXPECT_EQ(registry.summary(), before);
    // Still the one load from the fixture: the model was not reloaded for a retry.
    EXPECT_EQ(runtime.loads().size(), 1u);
}

TEST_F(ParakeetTranscriptionTest, aFailedRetryPutsTheModelBackOnTheStandardUnits) {
    // The order matters: the first failure meets the run on the standard units and causes the
    // retry, the second one meets that retry.
    shared->failures.push_back(ScriptedParakeetModelRuntime::errorFor(Failure::coreMLExecution));
    shared->failures.push_back(ScriptedParakeetModelRuntime::errorFor(Failure::other));
    const ScriptedToolkitError error = failureOf<ScriptedToolkitError>(engine->transcribeSamples(speech(16'000)));
    // The caller gets the retry's error and not the one that started it.
    EXPECT_EQ(error.userText(), u"Model load failed."_s);
    EXPECT_TRUE(registry.summary().join(u'\n').contains(
        u"parakeet_gpu_retry_failed error=FluidAudio.ASRError#3 restore_standard=true"_s));
    // After the failed retry the engine is loaded and back in its first mode, and the registry
    // agrees. The next run starts as if no fallback had been tried.
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::standard);
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(registry.parakeetMode(), ParakeetComputeUnitsMode::standard);
}

TEST(ParakeetTranscriptionText, aChunkAtFiveMinutesGetsItsLinesAndTimesFromTheWholeAudio) {
    ParakeetAsrResult chunk;
    chunk.text = u" Hello world."_s;
    chunk.duration = 2;
    // The times are relative to the chunk. With the offset of 300 s, 0.0 to 1.2 becomes
    // 00:05:00.000 to 00:05:01.200, and the three pieces share one line.
    chunk.tokenTimings = {{u"\u2581Hello"_s, 0, 0.0, 0.5, 0.9f},
                          {u"\u2581world"_s, 1, 0.5, 1.0, 0.9f},
                          {u"."_s, 2, 1.0, 1.2, 0.9f}};
    EXPECT_EQ(ParakeetTranscription::timestampedText(chunk, 300),
              u"[00:05:00.000 --> 00:05:01.200]  Hello world."_s);
    // Without timings a single line covers the chunk's duration: 3661.0015 s plus 2 s gives
    // 01:01:01.001 to 01:01:03.001, with the half millisecond dropped.
    chunk.tokenTimings.clear();
    EXPECT_EQ(ParakeetTranscription::timestampedText(chunk, 3661.0015),
              u"[01:01:01.001 --> 01:01:03.001]   Hello world."_s);
}

TEST(ParakeetTranscriptionText, onlyTheToolkitsPassedOnLanguagesAreHinted) {
    EXPECT_EQ(ParakeetTranscription::languageHint(u"de"_s), u"de"_s);
    EXPECT_EQ(ParakeetTranscription::languageHint(u"bs"_s), u"bs"_s);
    // The comparison is case-sensitive, so "DE" gets no hint although "de" does. "auto" is no
    // language and gives none either.
    for (const QString& code : {u"ru"_s, u"el"_s, u"auto"_s, u"xx"_s, u"DE"_s})
        EXPECT_EQ(ParakeetTranscription::languageHint(code), std::nullopt) << code.toStdString();
    EXPECT_EQ(ParakeetTranscription::languageHint(std::nullopt), std::nullopt);
}
