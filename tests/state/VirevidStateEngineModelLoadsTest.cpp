/*
 * Drives the loads of the SenseVoice and Qwen3-ASR engines through the state and checks what each
 * outcome leaves behind: ready flags, error text, task handles, settings and log lines. The
 * engines are fakes of the harness that a test can hold in mid-load, then finish or fail, while
 * time-outs run on a fake clock. A load superseded by a newer one, a time-out or an invalidation
 * is stale: its late result may not touch the state, and an engine that still loaded is unloaded.
 * The two engines differ in one point that many cases rest on. A second SenseVoice load starts
 * beside the first, whereas Qwen3-ASR allows one physical load at a time and remembers a restart
 * request until it ends.
 */
#include "StateHarness.h"

#include "state/ProgressTicker.h"
#include "core/TaskHandle.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/sensevoice/SenseVoiceError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/models/ModelsState.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shares one harness among all states a test makes, so fakes, settings and call counts carry over
// when a test replaces `state`.
class EngineModelLoadsTest : public ::testing::Test {
protected:
    // The limit is only ever raised: a pool of 4 threads gets 8, one of 16 stays at 16. The pool
    // belongs to the whole process, so the new limit outlasts the test.
    EngineModelLoadsTest() {
        // Held loads each keep a pool thread; the pool must still have room
        // for the work that runs meanwhile.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(8, QThreadPool::globalInstance()->maxThreadCount()));
    }
    // The state goes first, so nothing new is started. The pool is then drained, and last come the
    // events that the ending work posted, all while the harness and its fakes still exist.
    void TearDown() override {
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    FakeModelLoadServices& loads() { return harness.modelLoads; }
    void activate(const QString& backend) { state->setActiveBackend(backend); }

    // A resumed task may post the event that resumes the next one, so a single pass is not enough.
    // It does not wait for other threads; for those a test needs spinUntil.
    static void settle() {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Awake time passes and the woken tasks run.
    void advance(double seconds) {
        // Moving the clock makes sleeps due, and the code after them runs in settle(). Without it
        // a check right after the step would still see the state from before.
        harness.clock.advance(seconds);
        settle();
    }

    // The log is declared first, so it records what the harness and the state write from their
    // creation to their destruction.
    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
};

// Expected texts are written out here instead of being taken from the state's code, so a changed
// wording fails the tests.
const QString kSenseVoiceNotDownloadedText = u"The SenseVoice model is not installed."_s;
const QString kEngineLoadTimeoutText = u"Loading the model took too long. Try again, or restart the application."_s;

// --- SenseVoice -------------------------------------------------------------------

TEST_F(EngineModelLoadsTest, senseVoiceLoadsFromItsFolderAndBecomesTheReadyModel) {
    activate(u"senseVoice"_s);
    loads().installSenseVoiceModel();
    // Held, so that the load is seen under way: an engine that has already
    // loaded when the state awaits it completes within the call.
    loads().holdSenseVoiceLoads = true;
    // Set beforehand so that the success has something to clear; a flag that was false all along
    // would prove nothing.
    state->setRetryingModelLoad(true);
    state->models().loadSenseVoiceModel();
    // Checked before the event loop turns again: the load's task, its time-out and the progress
    // timer must exist as soon as the call returns.
    EXPECT_TRUE(state->models().senseVoiceModelLoadingTask);
    EXPECT_TRUE(state->models().senseVoiceModelTimeoutTask);
    EXPECT_TRUE(state->models().modelLoadingProgressTimer);

    // The load has to reach its hold before it can be let go, since it gets there on a pool thread
    // at a time of its own.
    ASSERT_TRUE(spinUntil([&] { return loads().pendingSenseVoiceLoads() == 1; }));
    loads().finishSenseVoiceLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    ASSERT_TRUE(state->senseVoiceContext);
    EXPECT_TRUE(state->senseVoiceContext->isLoaded());
    EXPECT_TRUE(state->isSenseVoiceModelLoaded());
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
    // Success must drop the progress timer and both tasks. A time-out left running could later
    // report an error over a ready model.
    EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);
    EXPECT_EQ(state->models().senseVoiceModelLoadingTask, nullptr);
    EXPECT_EQ(state->models().senseVoiceModelTimeoutTask, nullptr);
    // This setting remembers the first success and shortens later time-outs from 2700 to 600
    // seconds, as the time-out case below shows.
    EXPECT_EQ(harness.settings.boolValue(u"senseVoiceModelLoadedSuccessfully"_s), true);
    EXPECT_EQ(log.countStartingWith(u"⏱️ [SenseVoice] Model loaded in "_s), 1);
    EXPECT_TRUE(log.contains(u"[VirevidState] SenseVoice model loaded successfully"_s));
    settle();
    EXPECT_TRUE(harness.modelLifecycle.calls().contains(u"models.prewarmRecorder(true)"_s));
}

// A parked engine is kept in senseVoiceContext with its own loaded flag, ready for a later switch.
// The flags shared by all backends stay as the active one set them, and the usual success line is
// not written.
TEST_F(EngineModelLoadsTest, aSenseVoiceLoadFinishingUnderAnotherBackendIsParked) {
    // A stored value that names no backend is Parakeet, never SenseVoice.
    for (const QString& active : {u"parakeet"_s, u"retiredBackend"_s}) {
        SCOPED_TRACE(active.toStdString());
        log.clear();
        // Each round gets a new state, so an engine parked in the first cannot satisfy the checks
        // of the second.
        state = harness.makeState();
        activate(active);
        loads().installSenseVoiceModel();
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
        state->models().loadSenseVoiceModel();
        ASSERT_TRUE(spinUntil([&] { return state->isSenseVoiceModelLoaded(); }));
        ASSERT_TRUE(state->senseVoiceContext);
        EXPECT_TRUE(state->senseVoiceContext->isLoaded());
        // The line names parakeet in both rounds, so the unknown stored value has been resolved to
        // a backend before the comparison.
        EXPECT_TRUE(log.contains(
            u"[VirevidState] SenseVoice finished loading while parakeet is active — parked for adoption"_s));
        EXPECT_FALSE(log.contains(u"[VirevidState] SenseVoice model loaded successfully"_s));
        EXPECT_TRUE(state->isModelLoaded());
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(state->models().senseVoiceModelLoadingTask, nullptr);
    }
}

// Two loads are held at once and finished in the order they started, so the stale one ends while
// the current one is still running.
TEST_F(EngineModelLoadsTest, aSecondSenseVoiceLoadMakesTheFirstStaleAndItsEngineIsUnloaded) {
    activate(u"senseVoice"_s);
    loads().installSenseVoiceModel();
    loads().holdSenseVoiceLoads = true;
    state->models().loadSenseVoiceModel();
    ASSERT_TRUE(spinUntil([&] { return loads().pendingSenseVoiceLoads() == 1; }));
    // Kept to compare identities later: it tells the engine that was unloaded from the one the
    // state adopted.
    const std::shared_ptr<SenseVoiceContext> first = loads().heldSenseVoiceEngine();
    state->models().loadSenseVoiceModel();
    ASSERT_TRUE(spinUntil([&] { return loads().pendingSenseVoiceLoads() == 2; }));

    loads().finishSenseVoiceLoad();
    ASSERT_TRUE(spinUntil([&] { return loads().unloadedSenseVoice().size() == 1; }));
    EXPECT_EQ(loads().unloadedSenseVoice().front(), first);
    // The stale result changes nothing: no model becomes ready, and the task handle, which now
    // belongs to the second load, is not cleared by the first.
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_EQ(state->senseVoiceContext, nullptr);
    EXPECT_TRUE(state->models().senseVoiceModelLoadingTask);

    loads().finishSenseVoiceLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_NE(state->senseVoiceContext, first);
    EXPECT_TRUE(state->senseVoiceContext->isLoaded());
    // Still one unloaded engine, so the second load did not discard its own result.
    EXPECT_EQ(loads().unloadedSenseVoice().size(), 1u);
    EXPECT_EQ(log.count(u"[VirevidState] SenseVoice model loaded successfully"_s), 1);
}

// All flags are seeded as if a model were ready, so each false below was written by the refused
// request. The shared ones are cleared too, although parakeet is the active backend.
TEST_F(EngineModelLoadsTest, aMissingSenseVoiceModelClearsTheReadyFlagsWhateverBackendIsActive) {
    activate(u"parakeet"_s);
    state->setModelLoaded(true);
    state->setCanTranscribe(true);
    state->setSenseVoiceModelLoaded(true);
    state->setRetryingModelLoad(true);
    state->models().loadSenseVoiceModel();
    settle();
    EXPECT_TRUE(log.contains(u"[VirevidState] SenseVoice model not cached — user must download via Settings first"_s));
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_FALSE(state->isSenseVoiceModelLoaded());
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(state->modelLoadError(), kSenseVoiceNotDownloadedText);
    EXPECT_EQ(state->models().senseVoiceModelLoadingTask, nullptr);
    EXPECT_EQ(state->models().senseVoiceModelTimeoutTask, nullptr);
    // The missing model is noticed before the engine is asked to load, so no time-out or late
    // result can follow.
    EXPECT_EQ(loads().senseVoiceLoadCalls(), 0);
}

// The allowance depends on whether the model has ever loaded. Each round looks just before and
// just after its limit: 2699 and 2700.5 seconds, then 599 and 600.5.
TEST_F(EngineModelLoadsTest, senseVoiceTimesOutAfter2700sFirstAnd600sOnceItLoaded) {
    struct Case {
        bool loadedBefore;
        double seconds;
    };
    for (const Case& run : {Case{false, 2700}, Case{true, 600}}) {
        SCOPED_TRACE(run.seconds);
        log.clear();
        state = harness.makeState();
        activate(u"senseVoice"_s);
        harness.settings.setValue(u"senseVoiceModelLoadedSuccessfully"_s, run.loadedBefore);
        loads().installSenseVoiceModel();
        loads().holdSenseVoiceLoads = true;
        state->setRetryingModelLoad(true);
        state->models().loadSenseVoiceModel();
        ASSERT_TRUE(spinUntil([&] { return loads().pendingSenseVoiceLoads() == 1; }));
        // Read while the load runs, to show that the time-out raises it by one. That step is what
        // makes the result of the running load stale.
        const quint64 generation = state->models().senseVoiceModelLoadGeneration;

        advance(run.seconds - 1);
        EXPECT_EQ(state->modelLoadError(), std::nullopt);
        advance(1.5);
        EXPECT_EQ(state->modelLoadError(), kEngineLoadTimeoutText);
        EXPECT_TRUE(log.contains(u"[VirevidState] SenseVoice model loading timed out after %1s"_s.arg(
            qint64(run.seconds))));
        EXPECT_EQ(state->models().senseVoiceModelLoadGeneration, generation + 1);
        EXPECT_FALSE(state->isRetryingModelLoad());
        // The time-out lets go of the load's handle although the load itself is still held.
        // Qwen3-ASR keeps its handle in the same situation.
        EXPECT_EQ(state->models().senseVoiceModelLoadingTask, nullptr);
        EXPECT_EQ(state->models().senseVoiceModelTimeoutTask, nullptr);
        EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);

        // The late success is stale: unloaded, and the time-out stays on show.
        const std::size_t unloadedBefore = loads().unloadedSenseVoice().size();
        loads().finishSenseVoiceLoad();
        ASSERT_TRUE(spinUntil([&] { return loads().unloadedSenseVoice().size() == unloadedBefore + 1; }));
        EXPECT_FALSE(state->isSenseVoiceModelLoaded());
        EXPECT_EQ(state->modelLoadError(), kEngineLoadTimeoutText);
        loads().holdSenseVoiceLoads = false;
    }
}

TEST_F(EngineModelLoadsTest, theShippedUnavailableLibraryFailsASenseVoiceLoadOnceAndNothingRetries) {
    activate(u"senseVoice"_s);
    loads().installSenseVoiceModel();
    loads().unavailableModelLibraries = true;
    state->setRetryingModelLoad(true);
    state->models().loadSenseVoiceModel();
    ASSERT_TRUE(spinUntil([&] { return state->modelLoadError().has_value(); }));
    EXPECT_TRUE(state->modelLoadError()->startsWith(u"Failed to load model: "_s));
    // The text must go on after the prefix, so the user also gets a reason and not just the fact.
    EXPECT_GT(state->modelLoadError()->size(), u"Failed to load model: "_s.size());
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] SenseVoice model loading failed: "_s), 1);
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(state->models().senseVoiceModelLoadingTask, nullptr);
    EXPECT_EQ(state->models().senseVoiceModelTimeoutTask, nullptr);
    EXPECT_EQ(state->senseVoiceContext, nullptr);

    // 3000 seconds lie beyond the longest time-out of 2700, so both a retry and a forgotten
    // time-out would have shown by now.
    advance(3000);
    EXPECT_EQ(loads().senseVoiceLoadCalls(), 1);
    // The prefix is shorter than the one checked above and also matches the timed-out line. A
    // count of 1 therefore means the failure was the only outcome reported.
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] SenseVoice model loading"_s), 1);
}

// SenseVoice, Virevid and SenseVoice again, without waiting for the loads,
// and the state goes: the first load is stale and is unloaded by its own
// work, which runs on after the state on the harness's engine objects and
// fakes. The harness goes only after that work has ended, and no engine
// object outlives it. Both loads are either let go at the last moment or
// left to run as they come.
TEST(SenseVoiceLoadsAfterTheStateTest, loadsLeftRunningBySwitchesEndBeforeTheHarnessGoes) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held loads let go as the state goes" : "loads running as they come");
        auto harness = std::make_unique<StateHarness>();
        // Seeded before the state is made, so it starts on Virevid and the first change below is a
        // real switch.
        harness->settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        harness->modelLoads.installSenseVoiceModel();
        harness->modelLoads.holdSenseVoiceLoads = held;
        std::unique_ptr<VirevidState> state = harness->makeState();

        // Each switch is run to its end, but the load it starts is not awaited, so the next switch
        // overtakes it.
        runTask(state->models().changeBackend(ASRBackend::senseVoice, std::nullopt, false));
        runTask(state->models().changeBackend(ASRBackend::virevid, std::nullopt, false));
        runTask(state->models().changeBackend(ASRBackend::senseVoice, std::nullopt, false));
        // The two switches to SenseVoice each start a load; the one to Virevid in between starts
        // none of this kind.
        EXPECT_EQ(harness->modelLoads.senseVoiceLoadCalls(), 2);
        EXPECT_EQ(state->activeBackend(), u"senseVoice"_s);

        // Weak pointers watch the engines without keeping them alive; a shared one held here would
        // make the expiry check fail by itself.
        std::vector<std::weak_ptr<SenseVoiceContext>> engines;
        if (held) {
            ASSERT_TRUE(spinUntil([&] { return harness->modelLoads.pendingSenseVoiceLoads() == 2; }));
            for (int load = 0; load < 2; ++load) {
                // The engine is taken before its load is finished, because finishing moves on to
                // the next held load and this one could no longer be asked for.
                engines.push_back(harness->modelLoads.heldSenseVoiceEngine());
                harness->modelLoads.finishSenseVoiceLoad();
            }
        }
        state.reset();
        harness.reset();

        // What outlived the harness would run now, on its freed fakes.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        // The list is filled only in the held round. In the other round the test is that nothing
        // still runs on the freed harness during the 50 ms above.
        for (const std::weak_ptr<SenseVoiceContext>& engine : engines)
            EXPECT_TRUE(engine.expired());
    }
}

// --- Qwen3-ASR --------------------------------------------------------------------

class Qwen3LoadsTest : public EngineModelLoadsTest {
protected:
    void SetUp() override {
        activate(u"qwen3Asr17BMLX8Bit"_s);
        loads().installQwen3Model();
    }
    // The held physical load, as it was started.
    std::shared_ptr<Qwen3ASR17BContext> startHeldLoad(bool restart = false) {
        // ASSERT macros cannot be used in a function that returns a value. A load that never
        // reaches its hold gives a null engine instead, which the callers assert on.
        loads().holdQwen3Loads = true;
        state->models().loadQwen3ASRModel(restart);
        EXPECT_TRUE(spinUntil([&] { return loads().pendingQwen3Loads() == 1; }));
        return loads().pendingQwen3Loads() == 1 ? loads().heldQwen3Engine() : nullptr;
    }
    // The line is written for a dropped request and for a remembered restart alike, so the count
    // tells that a request met a running load but not what became of it.
    int inFlightLines() const { return log.count(u"[VirevidState] Qwen3-ASR 1.7B physical load already in flight"_s); }
};

TEST_F(Qwen3LoadsTest, anInstalledModelLoadsAndBecomesTheReadyModel) {
    // Held, so that the load is seen under way (see the SenseVoice case).
    loads().holdQwen3Loads = true;
    state->setRetryingModelLoad(true);
    state->models().loadQwen3ASRModel(false);
    // The physical load has an id of its own beside its task. The id, the task and the time-out
    // must all be gone once the load has succeeded.
    EXPECT_TRUE(state->models().qwen3ASR17BModelLoadingTask);
    EXPECT_TRUE(state->models().qwen3ASR17BPhysicalModelLoadID);
    EXPECT_TRUE(state->models().qwen3ASR17BModelTimeoutTask);

    ASSERT_TRUE(spinUntil([&] { return loads().pendingQwen3Loads() == 1; }));
    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    ASSERT_TRUE(state->qwen3ASR17BContext);
    EXPECT_TRUE(state->qwen3ASR17BContext->isLoaded());
    EXPECT_TRUE(state->isQwen3ModelLoaded());
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
    EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);
    EXPECT_EQ(state->models().qwen3ASR17BModelLoadingTask, nullptr);
    EXPECT_EQ(state->models().qwen3ASR17BPhysicalModelLoadID, std::nullopt);
    EXPECT_EQ(state->models().qwen3ASR17BModelTimeoutTask, nullptr);
    EXPECT_TRUE(log.contains(u"[VirevidState] Qwen3-ASR 1.7B model loaded successfully"_s));
    settle();
    EXPECT_TRUE(harness.modelLifecycle.calls().contains(u"models.prewarmRecorder(true)"_s));
}

// Every case is refused before a load starts, and for its own reason: the system, the missing
// marker file, or a recorded crash. Only the last also raises the recovery dialog.
TEST_F(Qwen3LoadsTest, eachEarlyRefusalLeavesTheBackendUnusableAndStartsNoLoad) {
    struct Case {
        const char* name;
        std::function<void(StateHarness&)> arrange;
        QString text;
        bool dialog;
    };
    const std::vector<Case> cases{
        {"system too old", [](StateHarness& h) { h.osFeatures.qwen3ASRSystem = false; },
         Qwen3ASR17BError::runtimeUnsupported().userText(), false},
        {"not installed", [](StateHarness& h) { QFile::remove(h.modelLoads.qwen3MarkerPath()); },
         Qwen3ASR17BError::modelNotLoaded().userText(), false},
        {"crash breaker", [](StateHarness& h) { h.settings.setValue(u"qwenMLXFailCount"_s, 1); },
         Qwen3ASR17BError::backendDisabled().userText(), true},
    };
    for (const Case& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        // Each case needs its own harness, since what it arranges, such as a removed marker file,
        // would otherwise spoil the next one.
        auto fresh = std::make_unique<StateHarness>();
        fresh->settings.setValue(u"activeASRBackend"_s, u"qwen3Asr17BMLX8Bit"_s);
        fresh->modelLoads.installQwen3Model();
        refusal.arrange(*fresh);
        std::unique_ptr<VirevidState> refused = fresh->makeState();
        // The refusal holds for every request, not only the first.
        for (int request = 0; request < 2; ++request) {
            // The flags are set again before each request, so the second refusal must clear them
            // anew. That request asks for a restart, which must not get round the refusal.
            refused->setModelLoaded(true);
            refused->setCanTranscribe(true);
            refused->setQwen3ModelLoaded(true);
            refused->setRetryingModelLoad(true);
            refused->setShowQwenCrashRecoveryDialog(false);
            refused->models().loadQwen3ASRModel(request == 1);
            EXPECT_FALSE(refused->isModelLoaded());
            EXPECT_FALSE(refused->canTranscribe());
            EXPECT_FALSE(refused->isQwen3ModelLoaded());
            EXPECT_FALSE(refused->isRetryingModelLoad());
            EXPECT_EQ(refused->modelLoadError(), refusal.text);
            EXPECT_EQ(refused->showQwenCrashRecoveryDialog(), refusal.dialog);
            EXPECT_EQ(refused->models().qwen3ASR17BModelLoadingTask, nullptr);
        }
        // Queued work gets its turn before the calls are counted, so a load that was merely
        // postponed would be seen.
        settle();
        EXPECT_EQ(fresh->modelLoads.qwen3LoadCalls(), 0);
        refused.reset();
    }
}

// The second request is dropped for good and not queued: after the first load has ended there is
// still one load call and none pending.
TEST_F(Qwen3LoadsTest, aRequestWithoutRestartWhileALoadRunsIsDropped) {
    ASSERT_TRUE(startHeldLoad());
    state->models().loadQwen3ASRModel(false);
    EXPECT_EQ(inFlightLines(), 1);
    EXPECT_FALSE(state->models().qwen3ASR17BModelRestartRequested);

    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    settle();
    EXPECT_EQ(loads().qwen3LoadCalls(), 1);
    EXPECT_EQ(loads().pendingQwen3Loads(), 0);
}

// The running load cannot be replaced at once, so the restart is only noted. When the load ends,
// its engine is unloaded and a new load starts, which makes two load calls in all.
TEST_F(Qwen3LoadsTest, aRestartRequestedDuringALoadUnloadsItsResultAndLoadsAgain) {
    const std::shared_ptr<Qwen3ASR17BContext> first = startHeldLoad();
    ASSERT_TRUE(first);
    state->models().loadQwen3ASRModel(true);
    EXPECT_TRUE(state->models().qwen3ASR17BModelRestartRequested);
    EXPECT_EQ(inFlightLines(), 1);

    loads().finishQwen3Load();
    // One load is pending again, and this time it is the restarted one; the first engine is
    // already unloaded.
    ASSERT_TRUE(spinUntil([&] { return loads().pendingQwen3Loads() == 1; }));
    ASSERT_EQ(loads().unloadedQwen3().size(), 1u);
    EXPECT_EQ(loads().unloadedQwen3().front(), first);
    EXPECT_FALSE(first->isLoaded());
    EXPECT_FALSE(state->isQwen3ModelLoaded());
    EXPECT_EQ(loads().qwen3LoadCalls(), 2);

    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_NE(state->qwen3ASR17BContext, first);
    EXPECT_TRUE(state->qwen3ASR17BContext->isLoaded());
    // The request is used up by the second load. If it stayed set, that load's result would be
    // discarded as well.
    EXPECT_FALSE(state->models().qwen3ASR17BModelRestartRequested);
}

// The noted restart still makes the first result unwanted, so it is unloaded. The follow-up load
// depends on the backend active at that moment, and with parakeet active it does not start.
TEST_F(Qwen3LoadsTest, aRestartRequestIsNotFollowedOnceAnotherBackendIsActive) {
    const std::shared_ptr<Qwen3ASR17BContext> first = startHeldLoad();
    ASSERT_TRUE(first);
    state->models().loadQwen3ASRModel(true);
    activate(u"parakeet"_s);

    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return loads().unloadedQwen3().size() == 1; }));
    settle();
    EXPECT_EQ(loads().unloadedQwen3().front(), first);
    EXPECT_EQ(loads().qwen3LoadCalls(), 1);
    EXPECT_FALSE(state->isQwen3ModelLoaded());
    EXPECT_EQ(state->qwen3ASR17BContext, nullptr);
    EXPECT_EQ(state->models().qwen3ASR17BModelLoadingTask, nullptr);
    EXPECT_FALSE(state->models().qwen3ASR17BModelRestartRequested);
}

// The time-out ends the user's wait, not the work on the pool thread. The load's later success or
// failure must then leave the shown error alone and only tidy up after itself.
TEST_F(Qwen3LoadsTest, aTimeOutAt90sKeepsThePhysicalLoadAndMakesItsLateOutcomeStale) {
    for (const bool lateSuccess : {true, false}) {
        SCOPED_TRACE(lateSuccess ? "late success" : "late failure");
        log.clear();
        state = harness.makeState();
        const std::shared_ptr<Qwen3ASR17BContext> engine = startHeldLoad();
        ASSERT_TRUE(engine);
        state->setRetryingModelLoad(true);
        const quint64 generation = state->models().qwen3ASR17BModelLoadGeneration;

        // The clock goes to 89 seconds and then to 90.5, so the two checks stand on either side of
        // the limit.
        advance(89);
        EXPECT_EQ(state->modelLoadError(), std::nullopt);
        advance(1.5);
        EXPECT_EQ(state->modelLoadError(), kEngineLoadTimeoutText);
        EXPECT_EQ(log.count(u"[VirevidState] Qwen3-ASR 1.7B model loading timed out"_s), 1);
        EXPECT_EQ(state->models().qwen3ASR17BModelLoadGeneration, generation + 1);
        EXPECT_FALSE(state->isRetryingModelLoad());
        EXPECT_FALSE(state->isModelLoaded());
        EXPECT_EQ(state->models().qwen3ASR17BModelTimeoutTask, nullptr);
        EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);
        // The physical load runs on: it keeps its handle, so nothing starts beside it.
        ASSERT_TRUE(state->models().qwen3ASR17BModelLoadingTask);
        // The task is marked cancelled but its handle stays, and that handle is what turns away
        // the request on the next line.
        EXPECT_TRUE(state->models().qwen3ASR17BModelLoadingTask->isCancelled());
        state->models().loadQwen3ASRModel(false);
        EXPECT_EQ(inFlightLines(), 1);

        const std::size_t unloadedBefore = loads().unloadedQwen3().size();
        if (lateSuccess) {
            loads().finishQwen3Load();
            ASSERT_TRUE(spinUntil([&] { return loads().unloadedQwen3().size() == unloadedBefore + 1; }));
            EXPECT_EQ(loads().unloadedQwen3().back(), engine);
        } else {
            // A failed load leaves no engine, so nothing is unloaded, and the end is recognised by
            // the released handle. Its own error text must not replace the time-out's.
            loads().failQwen3Load(std::make_exception_ptr(Qwen3ASR17BError::transcriptionFailed(u"late"_s)));
            ASSERT_TRUE(spinUntil([&] { return state->models().qwen3ASR17BModelLoadingTask == nullptr; }));
            EXPECT_EQ(loads().unloadedQwen3().size(), unloadedBefore);
        }
        settle();
        EXPECT_EQ(state->modelLoadError(), kEngineLoadTimeoutText);
        EXPECT_FALSE(state->isQwen3ModelLoaded());
        EXPECT_EQ(state->qwen3ASR17BContext, nullptr);
        // The handle and the id are released once the physical load has really ended, so a later
        // request is no longer turned away as in flight.
        EXPECT_EQ(state->models().qwen3ASR17BModelLoadingTask, nullptr);
        EXPECT_EQ(state->models().qwen3ASR17BPhysicalModelLoadID, std::nullopt);
        EXPECT_EQ(log.count(u"[VirevidState] Qwen3-ASR 1.7B model loading timed out"_s), 1);
    }
}

// The load ends at 60 seconds and the clock then goes on to 180, well past the limit of 90. A
// time-out that was not stopped by the success would fire here.
TEST_F(Qwen3LoadsTest, aLoadThatEndsInTimeNeverTimesOut) {
    ASSERT_TRUE(startHeldLoad());
    advance(60);
    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    advance(120);
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_TRUE(state->isQwen3ModelLoaded());
    EXPECT_FALSE(log.contains(u"[VirevidState] Qwen3-ASR 1.7B model loading timed out"_s));
}

TEST_F(Qwen3LoadsTest, theShippedUnavailableLibraryFailsOnceWithItsOwnTextAndNothingRetries) {
    loads().unavailableModelLibraries = true;
    state->setRetryingModelLoad(true);
    state->models().loadQwen3ASRModel(false);
    ASSERT_TRUE(spinUntil([&] { return state->modelLoadError().has_value(); }));
    // No separator between the prefix and the description.
    EXPECT_EQ(state->modelLoadError(),
              u"Failed to load model: "_s + Qwen3ASR17BError::runtimeUnsupported().userText());
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_EQ(state->models().qwen3ASR17BModelLoadingTask, nullptr);
    // 200 seconds is past the 90 second limit, so the unchanged text below shows that no time-out
    // came after the failure, and the call count shows no retry.
    advance(200);
    EXPECT_EQ(loads().qwen3LoadCalls(), 1);
    EXPECT_EQ(state->modelLoadError(),
              u"Failed to load model: "_s + Qwen3ASR17BError::runtimeUnsupported().userText());
}

TEST_F(Qwen3LoadsTest, aStateReleasedDuringTheLoadLeavesNothingLoaded) {
    const std::shared_ptr<Qwen3ASR17BContext> engine = startHeldLoad();
    ASSERT_TRUE(engine);
    // The held load outlives the state that started it. When it succeeds there is no state left to
    // adopt the engine, so its own work has to unload it.
    state.reset();
    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return loads().unloadedQwen3().size() == 1; }));
    EXPECT_EQ(loads().unloadedQwen3().front(), engine);
    EXPECT_FALSE(engine->isLoaded());
}

// An invalidation does what the time-out does to a running load but also drops the noted restart,
// and it shows no error. The handle stays until the physical load has ended.
TEST_F(Qwen3LoadsTest, anInvalidationMakesTheRunningLoadStaleAndDropsTheRestartRequest) {
    const std::shared_ptr<Qwen3ASR17BContext> engine = startHeldLoad();
    ASSERT_TRUE(engine);
    state->models().loadQwen3ASRModel(true);
    state->models().invalidateQwen3ASRModelLoad();
    EXPECT_FALSE(state->models().qwen3ASR17BModelRestartRequested);
    EXPECT_EQ(state->models().qwen3ASR17BModelTimeoutTask, nullptr);
    ASSERT_TRUE(state->models().qwen3ASR17BModelLoadingTask);
    EXPECT_TRUE(state->models().qwen3ASR17BModelLoadingTask->isCancelled());

    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return loads().unloadedQwen3().size() == 1; }));
    settle();
    // Still one call: had the restart request survived the invalidation, a second load would have
    // started here, as it does in the restart case above.
    EXPECT_EQ(loads().qwen3LoadCalls(), 1);
    EXPECT_FALSE(state->isQwen3ModelLoaded());
    EXPECT_EQ(state->models().qwen3ASR17BModelLoadingTask, nullptr);
}

} // namespace
