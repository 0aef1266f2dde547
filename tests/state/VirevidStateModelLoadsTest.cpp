/*
 * Drives model loads from start to result against fake load services and a clock advanced by hand,
 * mostly for the Virevid and Parakeet backends. A load that finds its files probes the disk and
 * runs the engine in the background; its result returns through the event loop and is applied if
 * its generation number is still current. The tests hold a load in the fake, move time or start
 * another load, release it and compare state, log and call counts. Parakeet loads also report to
 * registered waiters. The last tests cover waiter hand-over, error texts and the lifecycle object
 * that forwards calls to the state.
 */
#include "StateHarness.h"
#include "models/parakeet/ModelFolderFixture.h"

#include "state/ParakeetFallbackLoadRace.h"
#include "state/ProgressTicker.h"
#include "state/StateModelLifecycle.h"
#include "core/TaskHandle.h"
#include "models/ParakeetLoadFailure.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Assessment = ModelDiskSpacePolicy::Assessment;

// The member initialisers have already built state when SetUp seeds the backend. Cases that need a
// different start build a harness of their own and seed it before makeState.
class ModelLoadsTest : public ::testing::Test {
protected:
    void SetUp() override { harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s); }
    // A load's background jobs use the fakes: none may outlive them.
    void TearDown() override {
        state.reset();
        drainBackgroundJobs();
    }
    // Static and free of fixture members, so that cases with a local harness can call it after
    // resetting their own state. The pool is emptied first, because its jobs may post events that
    // the loop then has to deliver.
    static void drainBackgroundJobs() {
        QThreadPool::globalInstance()->waitForDone();
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
    }

    FakeModelLoadServices& loads() { return harness.modelLoads; }

    // Lets the load's background steps (disk probe, engine load) report back.
    void settle() {
        // A delivered event may post the next one, so several passes are made. Work still on a
        // pool thread is not waited for; tests that need its result use spinUntil or awaitProbe.
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Advances awake time and lets the woken tasks run.
    void advance(double seconds) {
        // The clock moves in one step, so timers due anywhere within the span become due together;
        // the tasks they wake run in settle, before the caller checks anything.
        harness.clock.advance(seconds);
        settle();
    }
    // Until the disk probe of the n-th load has answered: its result comes
    // back through the event loop just after its log line.
    void awaitProbe(int measurements) {
        // The argument is the total of probe lines in the log so far, not the number of new ones:
        // a test on its third load passes 3. Clearing the log starts the count again. A failed
        // assertion here leaves this helper but not the calling test.
        ASSERT_TRUE(spinUntil([&] { return log.countStartingWith(u"[ModelDiskSpace] backend="_s) >= measurements; }));
        // The log line is written before the result is posted, so a few short real waits give the
        // probe's thread time to post it.
        for (int round = 0; round < 5; ++round)
            waitForEvents(std::chrono::milliseconds(5));
        settle();
    }

    // Filters its own copy of the lines, so the captured log stays whole for later checks.
    QStringList linesStartingWith(const QString& prefix) const {
        QStringList found = log.lines();
        found.removeIf([&](const QString& line) { return !line.startsWith(prefix); });
        return found;
    }

    // log comes first and state last, so that state is destroyed before the harness it was built
    // from.
    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
};

// --- Virevid --------------------------------------------------------------

TEST_F(ModelLoadsTest, virevidLoadFromASyntheticFileMakesTheModelReady) {
    const QString path = loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    state->models().loadVirevidModel();
    // The engine runs in the background, so right after the call the load is marked as running and
    // the model is not ready yet.
    EXPECT_TRUE(state->models().isLoadingVirevidModel);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::loading);
    EXPECT_FALSE(state->isModelLoaded());

    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_TRUE(state->canTranscribe());
    ASSERT_NE(state->virevidContext, nullptr);
    EXPECT_FALSE(state->models().isLoadingVirevidModel);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::ready);
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
    // With the load finished, the progress timer, both task handles and the attempt record must
    // all be gone; a time-out task left behind could still fire on a model that is ready.
    EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);
    EXPECT_FALSE(state->isModelFirstTimeLoad());
    EXPECT_EQ(state->models().virevidModelLoadingTask, nullptr);
    EXPECT_EQ(state->models().virevidModelTimeoutTask, nullptr);
    EXPECT_EQ(state->models().virevidModelLoadAttempt, nullptr);
    // The services were asked for one path and the runtime below them saw one load, so success did
    // not come from a repeated attempt.
    EXPECT_EQ(loads().virevidLoadPaths(), QStringList{path});
    EXPECT_EQ(loads().virevidRuntime.modelLoads().size(), 1u);

    const std::optional<VirevidModelLoadDiagnostics::Entry> entry = loads().virevidDiagnostics.latest();
    // Stops the test here, because the next lines dereference the entry.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->model, u"ggml-large-v3-turbo"_s);
    EXPECT_EQ(entry->format, u"f16"_s);
    EXPECT_EQ(entry->scope, u"own"_s);
    EXPECT_EQ(entry->failure, std::nullopt);

    EXPECT_TRUE(log.contains(u"✅ Virevid model loaded successfully"_s));
    // These lines are counted by prefix because their ends, such as the thread and the duration,
    // differ from run to run.
    EXPECT_EQ(linesStartingWith(u"🚀 Starting Virevid model loading on background thread..."_s).size(), 1);
    EXPECT_EQ(linesStartingWith(u"   Model: Virevid Large V3 Turbo, Thread: "_s).size(), 1);
    EXPECT_EQ(linesStartingWith(u"⏱️ [Virevid Large V3 Turbo] Model loaded in "_s).size(), 1);
    // Posted work is run before the check, so that a prewarm which is queued rather than made on
    // the spot is counted too.
    runPostedWork();
    EXPECT_TRUE(harness.modelLifecycle.calls().contains(u"models.prewarmRecorder(true)"_s));
}

// The file is looked up before anything is started or cancelled. A start without a file therefore
// costs no generation number, leaves no timer and does not touch a load that is already running.
TEST_F(ModelLoadsTest, aMissingModelFileFailsOnceWithoutStartingOrStoppingALoad) {
    // Raised by hand to show that the early failure also ends a retry under way.
    state->setRetryingModelLoad(true);
    state->models().loadVirevidModel();
    settle();
    EXPECT_EQ(state->modelLoadError(),
              u"The speech model file could not be found. Download it again to use it."_s);
    // The notice's download is offered beside it.
    EXPECT_EQ(state->virevidModelNeedingRedownload(), state->currentModel());
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::failed);
    EXPECT_EQ(log.count(u"Error: Could not locate model file"_s), 1);
    EXPECT_TRUE(loads().virevidLoadPaths().isEmpty());
    EXPECT_EQ(state->models().modelLoadGeneration, 0u);
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_FALSE(state->models().isLoadingVirevidModel);
    // No time-out and no hint was armed for a load that did not begin.
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);

    // A load in flight is neither cancelled nor invalidated by a later start
    // that finds no file.
    loads().holdVirevidLoads = true;
    // The file belongs to the model selected so far, so the next start succeeds; the switch to the
    // small model below selects one that has no file.
    loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    state->models().loadVirevidModel();
    const std::shared_ptr<TaskHandle> inFlight = state->models().virevidModelLoadingTask;
    state->setCurrentModel(VirevidModel::small);
    state->models().loadVirevidModel();
    // Still 1 from the load in flight. A higher number would make that load's result stale, and it
    // would be dropped on arrival although nothing replaced it.
    EXPECT_EQ(state->models().modelLoadGeneration, 1u);
    EXPECT_EQ(state->models().virevidModelLoadingTask, inFlight);
    EXPECT_FALSE(inFlight->isCancelled());
    loads().finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
}

// The file exists but the fake reports it as incomplete. The load ends before the engine is asked,
// so no path is recorded, while the diagnostics still get an entry with the reason.
TEST_F(ModelLoadsTest, anIncompleteFileIsNotLoadedAndOffersARedownload) {
    const QString path = loads().writeSyntheticVirevidModel(VirevidModel::small);
    loads().incompleteFiles.insert(path);
    state->setCurrentModel(VirevidModel::small);
    state->models().loadVirevidModel();
    settle();
    EXPECT_EQ(state->modelLoadError(), u"The model file is incomplete. Download it again to use it."_s);
    EXPECT_EQ(state->virevidModelNeedingRedownload(), VirevidModel::small);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::failed);
    EXPECT_TRUE(loads().virevidLoadPaths().isEmpty());
    EXPECT_TRUE(log.contains(u"[Virevid] model .bin incomplete — not loading it: model=ggml-small"_s));
    EXPECT_EQ(loads().virevidDiagnostics.latest()->failure, VirevidModelLoadFailureReason::incompleteFiles);
}

// The engine refuses the file either way; only a file that cannot be read as
// a model is offered again.
TEST_F(ModelLoadsTest, aFailedInitialisationOffersARedownloadOnlyForADamagedFile) {
    // scriptedFailure makes the fake runtime refuse a file whose bytes are fine; redownload says
    // whether the failure should offer the file again.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool scriptedFailure;
        bool redownload;
    };
    const Case cases[] = {
        {"bad magic", QByteArray(64, 'x'), false, true},
        {"empty file", QByteArray(), false, true},
        {"sound file the library refuses", FakeVirevidRuntime::fixtureModelBytes(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case has its own harness and state, so that an error or a download offer from the
        // previous case cannot satisfy its checks.
        StateHarness local;
        local.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        std::unique_ptr<VirevidState> loading = local.makeState();
        local.modelLoads.writeSyntheticVirevidModel(VirevidModel::largeTurbo, c.bytes);
        if (c.scriptedFailure)
            local.modelLoads.virevidRuntime.loads.push_back({true, false, false});
        // The captured log is shared by the cases, while the checks below expect exactly one
        // failure line each.
        log.clear();
        loading->models().loadVirevidModel();
        ASSERT_TRUE(spinUntil([&] { return loading->modelLoadError().has_value(); }));
        EXPECT_FALSE(loading->isModelLoaded());
        EXPECT_FALSE(loading->models().isLoadingVirevidModel);
        EXPECT_EQ(loading->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::failed);
        // No half-made context may stay in the state after a failed initialisation.
        EXPECT_EQ(loading->virevidContext, nullptr);
        // Both kinds of failure log the same reason; the difference lies in the message and in the
        // download offer.
        EXPECT_EQ(linesStartingWith(u"❌ Error loading model: "_s).size(), 1);
        EXPECT_EQ(linesStartingWith(u"[Virevid] load failure: failed reason=context_load_failed"_s).size(), 1);
        if (c.redownload) {
            EXPECT_EQ(loading->virevidModelNeedingRedownload(), VirevidModel::largeTurbo);
            EXPECT_EQ(loading->modelLoadError(),
                      u"The model file can't be read or is damaged. Download it again to use it."_s);
        } else {
            EXPECT_EQ(loading->virevidModelNeedingRedownload(), std::nullopt);
            // The file could be read as a model, so a new download would not help: the general
            // message is shown and no model is named for it.
            EXPECT_TRUE(loading->modelLoadError()->startsWith(u"Failed to load model: "_s));
        }
        // One attempt: nothing loops back into another load.
        EXPECT_EQ(local.modelLoads.virevidLoadPaths().size(), 1);
        // The local state must go before the local harness, which ends with this round and whose
        // fakes the background jobs use.
        loading.reset();
        drainBackgroundJobs();
    }
}

// Cancelling the first task does not stop its engine load, which still delivers a result. The
// generation number decides: the small model was started as 1, the large one raised it to 2, so
// the small result no longer matches and is thrown away.
TEST_F(ModelLoadsTest, aSupersededVirevidLoadIsDiscardedAndTheNewModelWins) {
    loads().holdVirevidLoads = true;
    const QString small = loads().writeSyntheticVirevidModel(VirevidModel::small);
    const QString large = loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    state->setCurrentModel(VirevidModel::small);
    state->models().loadVirevidModel();
    const std::shared_ptr<TaskHandle> first = state->models().virevidModelLoadingTask;
    state->setCurrentModel(VirevidModel::largeTurbo);
    state->models().loadVirevidModel();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(state->models().modelLoadGeneration, 2u);
    EXPECT_EQ(linesStartingWith(u"[ModelLoad] event=cancelled"_s).size(), 1);

    // The small model arrives after all and is dropped.
    loads().finishVirevidLoad(small);
    ASSERT_TRUE(spinUntil([&] { return log.contains(u"[VirevidState] Discarding stale model load (generation 1 vs 2)"_s); }));
    EXPECT_EQ(state->virevidContext, nullptr);
    EXPECT_FALSE(state->isModelLoaded());
    // The discarded result must not clear the running mark, which by now belongs to the newer
    // load.
    EXPECT_TRUE(state->models().isLoadingVirevidModel);

    loads().finishVirevidLoad(large);
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_NE(state->virevidContext, nullptr);
    EXPECT_EQ(loads().virevidRuntime.modelLoads().back().path, large);
    // Neither load's time-out nor hint fires later.
    advance(3000);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::ready);
    EXPECT_FALSE(state->modelLoadTakingLong());
}

// A first load may include a one-time optimisation; a model that loaded
// from the same place before gets the short time-out.
TEST_F(ModelLoadsTest, virevidTimesOutAfter2700sFirstAnd600sOnceItLoaded) {
    loads().holdVirevidLoads = true;
    loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    state->models().loadVirevidModel();
    // The probe's answer is taken in before the clock moves, so that it does not arrive in the
    // middle of the timed part.
    awaitProbe(1);
    // One second short of the limit the load still counts as running, with the hint for a long
    // load shown.
    advance(2699);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::firstOptimization);
    EXPECT_TRUE(state->modelLoadTakingLong());
    // 2699 + 1.5 = 2700.5 s, just past the limit.
    advance(1.5);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::timedOut);
    EXPECT_EQ(state->modelLoadError(), u"Loading the model took too long. Try again, or restart the application."_s);
    EXPECT_FALSE(state->modelLoadTakingLong());
    EXPECT_FALSE(state->models().isLoadingVirevidModel);
    // The time-out raises the generation from 1 to 2. That is what makes the engine's late result
    // stale, since the held engine call itself goes on.
    EXPECT_EQ(state->models().modelLoadGeneration, 2u);
    EXPECT_TRUE(log.contains(u"[VirevidState] Virevid model loading timed out after 2700s"_s));
    EXPECT_EQ(linesStartingWith(u"[ModelLoad] event=timeout"_s).size(), 1);

    // The late result changes nothing.
    loads().finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return log.contains(u"[VirevidState] Discarding stale model load (generation 1 vs 2)"_s); }));
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::timedOut);

    // A successful load from the same file records it; the next one gets 600 s.
    loads().holdVirevidLoads = false;
    state->models().loadVirevidModel();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    loads().holdVirevidLoads = true;
    state->models().loadVirevidModel();
    // This is the third load of the test, after the one that timed out and the one that succeeded.
    awaitProbe(3);
    // At 60 s the hint phase differs from that of a first load: this model has loaded from here
    // before, so a one-time optimisation no longer explains the wait.
    advance(60);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::suspectedRepeatedOptimization);
    // 60 + 540.5 = 600.5 s, just past the short limit.
    advance(540.5);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::timedOut);
    EXPECT_TRUE(log.contains(u"[VirevidState] Virevid model loading timed out after 600s"_s));
    // The timed-out engine load is still held; it is released so that it does not stay open when
    // the fixture is torn down.
    loads().finishVirevidLoad();
    settle();
}

// Brackets the 60 s mark: 59.9 s shows no hint, and 59.9 + 0.2 = 60.1 s does. Phase and hint
// change together, and the log gets a single line for it.
TEST_F(ModelLoadsTest, theLongLoadHintWaitsSixtySecondsAndNotAfterAnError) {
    loads().holdVirevidLoads = true;
    loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    state->models().loadVirevidModel();
    awaitProbe(1);
    advance(59.9);
    EXPECT_FALSE(state->modelLoadTakingLong());
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::loading);
    advance(0.2);
    EXPECT_TRUE(state->modelLoadTakingLong());
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::firstOptimization);
    EXPECT_EQ(linesStartingWith(u"[ModelLoad] event=long_running"_s).size(), 1);
    loads().finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_FALSE(state->modelLoadTakingLong());

    // An error shown meanwhile keeps the hint away.
    state->models().loadVirevidModel();
    awaitProbe(2);
    // Set while the load is still held and before its hint is due. The hint looks at the shown
    // error when its time comes, so at 61 s it stays away.
    state->setModelLoadError(u"something else"_s);
    advance(61);
    EXPECT_FALSE(state->modelLoadTakingLong());
    loads().finishVirevidLoad();
    settle();
}

// Runs the same failing load with little and with ample disk space. The notice appears during the
// load, and the same assessment later decides whether the error text gets a second line.
TEST_F(ModelLoadsTest, lowDiskSpaceShowsANoticeWhileLoadingAndAHintOnFailure) {
    struct Case {
        // Decimal bytes: 12'400'000'000 is shown as 12 GB, and 20'000'000'000 lies above the
        // recommended 15 GB, so it gives no notice.
        qint64 freeBytes;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {12'400'000'000, u"Low disk space: 12 GB free. At least 15 GB is recommended for loading models."_s},
        {20'000'000'000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeBytes);
        StateHarness local;
        local.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        std::unique_ptr<VirevidState> loading = local.makeState();
        local.modelLoads.holdVirevidLoads = true;
        local.modelLoads.writeSyntheticVirevidModel(VirevidModel::largeTurbo);
        // The kind of assessment follows the policy's own threshold rather than a copy of the
        // number in this test.
        const Assessment assessment = c.freeBytes < ModelDiskSpacePolicy::kLowSpaceThresholdBytes
                                          ? Assessment::low(c.freeBytes)
                                          : Assessment::sufficient(c.freeBytes);
        local.modelLoads.setDiskSpace(assessment);
        // awaitProbe(1) counts lines in the shared log, so the previous case's probe line has to
        // go first.
        log.clear();
        loading->models().loadVirevidModel();
        awaitProbe(1);
        const std::optional<QString> expected = c.notice;
        if (expected) {
            // The probe's log line comes before its result reaches the state, so the notice is
            // awaited rather than expected at once. The other case has nothing to wait for and
            // relies on the settling in awaitProbe.
            ASSERT_TRUE(spinUntil([&] { return loading->models().activeModelLoadDiskSpaceNotice().has_value(); }));
        }
        EXPECT_EQ(loading->models().activeModelLoadDiskSpaceNotice(), expected);
        if (expected) {
            EXPECT_EQ(loading->modelLoadDiskSpaceNotice()->backend, ASRBackend::virevid);
        }
        // Only the active backend's notice is shown.
        loading->setActiveBackend(u"parakeet"_s);
        EXPECT_EQ(loading->models().activeModelLoadDiskSpaceNotice(), std::nullopt);
        loading->setActiveBackend(u"virevid"_s);

        // Ends the held load with an exception whose text becomes the last part of the shown
        // message.
        local.modelLoads.failVirevidLoad(std::make_exception_ptr(std::runtime_error("boom")));
        ASSERT_TRUE(spinUntil([&] { return loading->modelLoadError().has_value(); }));
        EXPECT_EQ(loading->modelLoadError(), ModelDiskSpacePolicy::failureHint(u"Failed to load model: boom"_s, assessment));
        // The hint stands on a line of its own, so a line break is present exactly when the notice
        // was expected.
        EXPECT_EQ(loading->modelLoadError()->contains(u'\n'), expected.has_value());
        loading.reset();
        drainBackgroundJobs();
    }
}

// The low figure is in place when the first load starts and the ample one when the second does, so
// a notice could come from the first load alone. By then that load is superseded, and its probe
// result must be dropped like a stale engine result.
TEST_F(ModelLoadsTest, aStaleLoadNeverPublishesItsDiskNotice) {
    loads().holdVirevidLoads = true;
    loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    loads().setDiskSpace(Assessment::low(1'000'000'000));
    state->models().loadVirevidModel();
    loads().setDiskSpace(Assessment::sufficient(500'000'000'000));
    // Superseded before its probe can answer.
    state->models().loadVirevidModel();
    // Both probes have to answer, the stale one included; otherwise the empty notice would prove
    // nothing.
    awaitProbe(2);
    EXPECT_EQ(state->modelLoadDiskSpaceNotice(), std::nullopt);
    // Two engine loads are held, the superseded one and the current one, so two releases are
    // needed.
    loads().finishVirevidLoad();
    loads().finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
}

TEST_F(ModelLoadsTest, theProgressCurveApproachesButNeverReachesItsCeiling) {
    loads().holdVirevidLoads = true;
    loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    state->models().loadVirevidModel();
    advance(30);
    // The expected values fit 0.95 × (1 − e^(−t/30)): about 0.6005 at 30 s and, after 60 s more,
    // about 0.9027 at 90 s.
    EXPECT_NEAR(state->progressTicker->modelLoadingProgress(), 0.60, 0.01);
    advance(60);
    EXPECT_NEAR(state->progressTicker->modelLoadingProgress(), 0.90, 0.01);
    // The load is now 2090 s old and still within its 2700 s limit. On that curve the distance to
    // the ceiling has sunk below what a double can show, so the check allows 0.95 itself.
    advance(2000);
    EXPECT_LE(state->progressTicker->modelLoadingProgress(), 0.95);
    // Another path showing an error stops the timer at its next tick.
    state->models().loadVirevidModel();
    advance(1);
    const double shown = state->progressTicker->modelLoadingProgress();
    state->setModelLoadError(u"elsewhere"_s);
    // Long enough for one more tick, which sees the error and removes the timer.
    advance(0.1);
    EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);
    advance(5);
    // On a fresh curve progress is about 0.031 after 1 s and about 0.175 after 6.1 s, so a timer
    // still running would miss the tolerance of 0.01 clearly.
    EXPECT_NEAR(state->progressTicker->modelLoadingProgress(), shown, 0.01);
    loads().finishVirevidLoad();
    loads().finishVirevidLoad();
    settle();
}

// --- Parakeet ---------------------------------------------------------------

class ParakeetLoadsTest : public ModelLoadsTest {
protected:
    // Replaces the base version without calling it, so the backend is seeded as parakeet and not
    // as virevid first. Loads are held by default, which lets a test choose when each one ends.
    void SetUp() override {
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        loads().holdParakeetLoads = true;
    }

    // A waiter that counts its calls and keeps the last outcome.
    QUuid addWaiter() {
        const QUuid id = QUuid::createUuid();
        // The waiter captures the fixture, so it may not be called once the fixture is gone;
        // TearDown resets the state that holds it before that.
        state->systemSpeech().parakeetLoadWaiters.insert(id, [this, id](const ParakeetFallbackLoadOutcome& outcome) {
            ++calls[id];
            // The list exists once the waiter has been called. Reading its front before then would
            // touch an empty vector, so tests first establish that a call took place.
            outcomes[id].push_back(outcome);
        });
        return id;
    }

    // calls is read with value(), which gives 0 for a waiter not yet called and adds no entry.
    // Both tables are destroyed before the base's members, but by then TearDown has already reset
    // state.
    QHash<QUuid, int> calls;
    QHash<QUuid, std::vector<ParakeetFallbackLoadOutcome>> outcomes;
};

// Follows a load through to the stored success marker, then uses the marker: its key ends in the
// load tag, which contains the toolkit version, so a new version starts again without one.
TEST_F(ParakeetLoadsTest, aNormalLoadMakesTheActiveBackendReadyAndSetsTheMarker) {
    state->setRetryingModelLoad(true);
    state->models().loadParakeetModel(false);
    // A normal load makes the installation call once; a load started for a fallback leaves it out,
    // as the adoption test shows.
    EXPECT_EQ(loads().ensureInstalledCalls(), 1);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::loading);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    // Taken while the load is held, so that the finished state and the waiter's outcome can be
    // compared with this very object.
    const std::shared_ptr<ParakeetContext> engine = loads().heldParakeetEngine();
    // Registered after the load began; a waiter that joins a running load is still served by it.
    const QUuid waiter = addWaiter();
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_TRUE(state->isParakeetModelLoaded());
    EXPECT_EQ(state->parakeetContext, engine);
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::ready);
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
    EXPECT_EQ(state->models().parakeetModelLoadingTask, nullptr);
    EXPECT_EQ(calls.value(waiter), 1);
    EXPECT_EQ(outcomes[waiter].front().kind(), ParakeetFallbackLoadOutcome::Kind::loaded);
    EXPECT_EQ(outcomes[waiter].front().context(), engine);
    // The table is emptied as the waiters are called, so a later load cannot call them again.
    EXPECT_TRUE(state->systemSpeech().parakeetLoadWaiters.isEmpty());
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet model loaded successfully"_s));
    EXPECT_EQ(state->models().parakeetLoadTag(), u"ultra-95eaa59a.scripted-1"_s);
    EXPECT_EQ(harness.settings.boolValue(u"parakeetModelHasLoadedSuccessfully.ultra-95eaa59a.scripted-1"_s), true);

    // With the marker every later load gets the short time-out, until the toolkit changes.
    state->models().loadParakeetModel(false);
    awaitProbe(2);
    // The second load finds the marker, so 600.5 s is enough for its time-out.
    advance(600.5);
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet model loading timed out after 600s"_s));
    // Changes the tag and with it the marker's key; the stored success of the old version no
    // longer counts.
    loads().toolkitVersionTag = u"scripted-2"_s;
    state->models().loadParakeetModel(false);
    awaitProbe(3);
    advance(600.5);
    EXPECT_FALSE(log.contains(u"[VirevidState] Parakeet model loading timed out after 2700s"_s));
    // 600.5 + 2100 = 2700.5 s. The 600 s line is already in the log from the load before, so the
    // 2700 s line is the proof that this load got the long limit.
    advance(2100);
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet model loading timed out after 2700s"_s));
    // The two timed-out loads are still held in the fake and are released here.
    while (loads().pendingParakeetLoads() > 0)
        loads().finishParakeetLoad();
    settle();
}

// A fallback load runs unseen. When a normal request comes, it takes that load over: the fallback
// mark is cleared, and progress and phase start to show, but the generation stays, since a new
// number would make the running engine load stale.
TEST_F(ParakeetLoadsTest, aNormalRequestAdoptsAFallbackLoadWithoutRestartingIt) {
    state->models().loadParakeetModel(true);
    EXPECT_TRUE(state->systemSpeech().parakeetModelLoadStartedForFallback);
    EXPECT_EQ(loads().ensureInstalledCalls(), 0);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    // A fallback load leaves the shown state alone.
    EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);
    // Kept to compare with after the takeover.
    const quint64 generation = state->models().parakeetModelLoadGeneration;

    state->models().loadParakeetModel(false);
    EXPECT_TRUE(log.contains(u"[VirevidState] Adopting the in-flight Parakeet load started by an Apple Speech fallback"_s));
    EXPECT_FALSE(state->systemSpeech().parakeetModelLoadStartedForFallback);
    EXPECT_EQ(state->models().parakeetModelLoadGeneration, generation);
    EXPECT_NE(state->models().modelLoadingProgressTimer, nullptr);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::loading);
    settle();
    // One engine load served both requests.
    EXPECT_EQ(loads().parakeetLoadCalls(), 1);

    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::ready);
}

// The reverse of adoption: here the normal load came first, so fallback requests join it without
// marking it as theirs, and its end still shows in the user interface state.
TEST_F(ParakeetLoadsTest, aFallbackRequestRidesOnTheRunningLoadAndEveryWaiterIsCalledOnce) {
    state->models().loadParakeetModel(false);
    const QUuid first = addWaiter();
    state->models().loadParakeetModel(true);
    const QUuid second = addWaiter();
    state->models().loadParakeetModel(true);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    settle();
    EXPECT_EQ(loads().parakeetLoadCalls(), 1);
    EXPECT_FALSE(state->systemSpeech().parakeetModelLoadStartedForFallback);

    // The waiters receive the bare text of the exception, while the shown error puts its own words
    // in front.
    loads().failParakeetLoad(std::make_exception_ptr(std::runtime_error("toolkit said no")));
    ASSERT_TRUE(spinUntil([&] { return state->modelLoadError().has_value(); }));
    for (const QUuid& id : {first, second}) {
        EXPECT_EQ(calls.value(id), 1);
        EXPECT_EQ(outcomes[id].front().kind(), ParakeetFallbackLoadOutcome::Kind::failed);
        EXPECT_EQ(outcomes[id].front().reason(), u"toolkit said no"_s);
    }
    EXPECT_EQ(state->modelLoadError(), u"Failed to load model: toolkit said no"_s);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::failed);
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet model loading failed: toolkit said no"_s));
    // A failure that may pass is not remembered for the launch.
    EXPECT_FALSE(state->systemSpeech().parakeetFallbackLoadFailedThisLaunch);
    // Beyond both time-out limits: a time-out left running would call the waiter a second time.
    advance(3000);
    EXPECT_EQ(calls.value(first), 1);
}

// The engine is kept in its slot and the waiter is served, but the flags and progress that
// describe the active backend do not move. A later switch to Parakeet can then use the loaded
// engine.
TEST_F(ParakeetLoadsTest, aLoadThatFinishesWhileAnotherBackendIsActiveIsParked) {
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    const QUuid waiter = addWaiter();
    state->models().loadParakeetModel(true);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isParakeetModelLoaded(); }));
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 0.0);
    EXPECT_TRUE(log.contains(
        u"[VirevidState] Parakeet finished loading while appleSpeechTranscriber is active — parked for adoption"_s));
    EXPECT_EQ(calls.value(waiter), 1);
    EXPECT_NE(state->parakeetContext, nullptr);
}

// The slot is filled before the load starts. The loaded engine in it may already be in use, so the
// newcomer gives way: it is unloaded, and the waiter is handed the existing one.
TEST_F(ParakeetLoadsTest, aSecondLoadFreesItsDuplicateAndKeepsTheLoadedInstance) {
    const std::shared_ptr<ParakeetContext> existing = loads().loadedParakeetEngine();
    state->parakeetContext = existing;
    const QUuid waiter = addWaiter();
    state->models().loadParakeetModel(false);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    const std::shared_ptr<ParakeetContext> duplicate = loads().heldParakeetEngine();
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_EQ(state->parakeetContext, existing);
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet slot already holds a loaded instance — freeing the duplicate load"_s));
    // The duplicate is unloaded in the background, after the model has already been reported as
    // ready, so this is awaited separately.
    ASSERT_TRUE(spinUntil([&] { return !loads().unloadedParakeet().empty(); }));
    EXPECT_EQ(loads().unloadedParakeet().front(), duplicate);
    EXPECT_EQ(outcomes[waiter].front().context(), existing);
}

// A dropped Parakeet result owns a loaded engine, so it has to be unloaded and not just ignored.
// The waiter belongs to the load that is now current and must not hear of the old one's end.
TEST_F(ParakeetLoadsTest, aSupersededParakeetLoadUnloadsWhatItLoadedAndTellsNobody) {
    state->models().loadParakeetModel(false);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    const std::shared_ptr<ParakeetContext> stale = loads().heldParakeetEngine();
    state->models().loadParakeetModel(false);
    // The new load does not wait for the old one; both are held in the fake at once.
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 2; }));
    const QUuid waiter = addWaiter();
    // Ends the older load first, as the check on the unloaded engine confirms.
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return !loads().unloadedParakeet().empty(); }));
    EXPECT_EQ(loads().unloadedParakeet().front(), stale);
    EXPECT_EQ(calls.value(waiter), 0);
    EXPECT_FALSE(state->isModelLoaded());
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_NE(state->parakeetContext, stale);
    // Called once, by the second load.
    EXPECT_EQ(calls.value(waiter), 1);
}

// The question to the engine already in the slot is answered later; a load
// started meanwhile makes the asking one stale, which must neither take the
// slot nor drop the new load's handles and waiters.
TEST_F(ParakeetLoadsTest, aLoadOvertakenWhileItAsksTheSlotIsStaleAndLeavesTheNewLoadAlone) {
    // An engine object that holds no model: the slot is taken but not loaded, so a finished load
    // has to ask it before it may replace it.
    const std::shared_ptr<ParakeetContext> empty = loads().makeParakeetContext();
    state->parakeetContext = empty;
    loads().holdParakeetHoldsChecks = true;
    state->models().loadParakeetModel(false);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    const std::shared_ptr<ParakeetContext> overtaken = loads().heldParakeetEngine();
    loads().finishParakeetLoad();
    // The first load has its engine but is now waiting for the slot's answer, which leaves a gap
    // in which another load can start.
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetHoldsChecks() == 1; }));

    state->models().loadParakeetModel(false);
    // One pending load, because the first has already left this stage and waits at the check.
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    const QUuid waiter = addWaiter();
    // Answers the overtaken load's question. It has to look at the generation again after the
    // wait; what was current before the question no longer is.
    loads().finishParakeetHoldsCheck();
    ASSERT_TRUE(spinUntil([&] { return !loads().unloadedParakeet().empty(); }));
    EXPECT_EQ(loads().unloadedParakeet().front(), overtaken);
    EXPECT_EQ(state->parakeetContext, empty);
    EXPECT_FALSE(state->isParakeetModelLoaded());
    // Both handles belong to the newer load by now. Clearing them here would leave it without its
    // time-out and without a way to be cancelled.
    EXPECT_TRUE(state->models().parakeetModelLoadingTask);
    EXPECT_TRUE(state->models().parakeetModelTimeoutTask);
    EXPECT_EQ(calls.value(waiter), 0);

    // The newer load passes the same two stages and, still being current, replaces the empty
    // engine.
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetHoldsChecks() == 1; }));
    loads().finishParakeetHoldsCheck();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_NE(state->parakeetContext, overtaken);
    EXPECT_NE(state->parakeetContext, empty);
    EXPECT_EQ(calls.value(waiter), 1);
}

// The user did not ask for this load, so its time-out is told to the waiters and remembered for
// the launch, while neither a hint nor an error is shown.
TEST_F(ParakeetLoadsTest, aFallbackTimeOutInformsTheWaitersAndShowsNoError) {
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    const QUuid waiter = addWaiter();
    state->models().loadParakeetModel(true);
    awaitProbe(1);
    advance(2699);
    EXPECT_FALSE(state->modelLoadTakingLong());
    EXPECT_EQ(calls.value(waiter), 0);
    advance(1.5);
    // The time-out reaches the waiters on a later turn of the event loop,
    // which a loaded machine may take a while to come to.
    ASSERT_TRUE(spinUntil([&] { return calls.value(waiter) == 1; }));
    ASSERT_FALSE(outcomes[waiter].empty());
    EXPECT_EQ(outcomes[waiter].front().reason(), u"parakeet_load_timeout"_s);
    EXPECT_TRUE(state->systemSpeech().parakeetFallbackLoadFailedThisLaunch);
    EXPECT_FALSE(state->systemSpeech().parakeetModelLoadStartedForFallback);
    EXPECT_EQ(state->models().parakeetModelLoadingTask, nullptr);
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    // The time-out does not write its own phase, as it would for a normal load.
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::loading);
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet model loading timed out after 2700s"_s));

    // The late engine object is freed, and the launch stays marked until a success.
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return loads().unloadedParakeet().size() == 1; }));
    EXPECT_FALSE(state->isParakeetModelLoaded());
    // The mark for the launch does not itself block a new load here; its success takes the mark
    // away again.
    state->models().loadParakeetModel(true);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isParakeetModelLoaded(); }));
    EXPECT_FALSE(state->systemSpeech().parakeetFallbackLoadFailedThisLaunch);
}

// For a normal load the same time-out is shown in full: phase, error text with the disk hint, and
// the end of the retry. It also marks the launch for the fallback.
TEST_F(ParakeetLoadsTest, aNormalTimeOutShowsItsErrorWithTheDiskHint) {
    loads().setDiskSpace(Assessment::low(3'000'000'000));
    state->setRetryingModelLoad(true);
    state->models().loadParakeetModel(false);
    awaitProbe(1);
    // The answer reaches the GUI thread after its log line; a loaded machine may take a while.
    ASSERT_TRUE(spinUntil([&] { return state->models().activeModelLoadDiskSpaceNotice().has_value(); }));
    EXPECT_EQ(state->models().activeModelLoadDiskSpaceNotice(),
              ModelDiskSpacePolicy::lowSpaceWarning(Assessment::low(3'000'000'000)));
    // 2701 s is past the 2700 s limit that applies without a success marker.
    advance(2701);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::timedOut);
    EXPECT_EQ(state->modelLoadError(),
              ModelDiskSpacePolicy::failureHint(
                  u"Loading the model took too long. Try again, or restart the application."_s,
                  Assessment::low(3'000'000'000)));
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_TRUE(state->systemSpeech().parakeetFallbackLoadFailedThisLaunch);
    loads().finishParakeetLoad();
    settle();
}

// Missing files end the load early; a retry that started it must not stick.
TEST_F(ParakeetLoadsTest, missingModelFilesFailTheWaitersAndOnlyANormalLoadShowsIt) {
    loads().parakeetCached = false;
    const QUuid waiter = addWaiter();
    // Set by hand, so that the two starts can be told apart: the fallback leaves it standing, the
    // normal load clears it.
    state->setModelLoaded(true);
    state->models().loadParakeetModel(true);
    // Checked without running the event loop: the failure reaches the waiter inside the call.
    EXPECT_EQ(outcomes[waiter].front().reason(), u"parakeet_not_cached"_s);
    EXPECT_TRUE(state->isModelLoaded());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_FALSE(state->systemSpeech().parakeetModelLoadStartedForFallback);
    EXPECT_EQ(state->models().parakeetModelLoadingTask, nullptr);
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet model not cached — user must download via Settings first"_s));

    state->setRetryingModelLoad(true);
    state->models().loadParakeetModel(false);
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_EQ(state->modelLoadError(), u"The Parakeet model is not installed."_s);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::failed);
    EXPECT_FALSE(state->isRetryingModelLoad());
    // Still one call, from the fallback start; by the second start the waiter had been taken off
    // the table.
    EXPECT_EQ(calls.value(waiter), 1);
    settle();
    EXPECT_EQ(loads().parakeetLoadCalls(), 0);
}

// The shipped program has no Parakeet toolkit: each load fails at once, for
// good, and the launch remembers it so nothing asks again.
TEST_F(ParakeetLoadsTest, theUnavailableToolkitFailsOnceWithAPersistentFailure) {
    loads().holdParakeetLoads = false;
    // Makes the fake refuse loads for good, unlike the passing failure in the waiter test, which
    // leaves the launch unmarked.
    loads().unavailableParakeetToolkit = true;
    const QUuid waiter = addWaiter();
    state->models().loadParakeetModel(false);
    ASSERT_TRUE(spinUntil([&] { return state->modelLoadError().has_value(); }));
    settle();
    EXPECT_EQ(loads().parakeetLoadCalls(), 1);
    EXPECT_TRUE(state->systemSpeech().parakeetFallbackLoadFailedThisLaunch);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::failed);
    EXPECT_TRUE(state->modelLoadError()->startsWith(u"Failed to load model: "_s));
    // The fault lies with the toolkit and not with a file, so no download is offered.
    EXPECT_EQ(state->virevidModelNeedingRedownload(), std::nullopt);
    EXPECT_EQ(calls.value(waiter), 1);
    EXPECT_EQ(outcomes[waiter].front().kind(), ParakeetFallbackLoadOutcome::Kind::failed);
    EXPECT_FALSE(state->isParakeetModelLoaded());
    EXPECT_EQ(linesStartingWith(u"[VirevidState] Parakeet model loading failed: "_s).size(), 1);
    advance(3000);
    EXPECT_EQ(loads().parakeetLoadCalls(), 1);
    // This shorter prefix would also match a time-out line, so a count of 1 rules out a late
    // time-out as well as a second failure.
    EXPECT_EQ(linesStartingWith(u"[VirevidState] Parakeet model loading"_s).size(), 1);
}

// The whole way down: a real engine object loads a model folder through the
// scripted toolkit.
TEST_F(ParakeetLoadsTest, aModelFolderLoadsThroughTheScriptedToolkit) {
    loads().holdParakeetLoads = false;
    writeModelFolder(loads().parakeetModelDirectory());
    state->models().loadParakeetModel(false);
    // An error ends the wait too, so a failed load shows up at the next check with its text
    // instead of running into the wait's limit.
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() || state->modelLoadError(); }));
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    ASSERT_NE(state->parakeetContext, nullptr);
    EXPECT_TRUE(state->parakeetContext->isLoaded());
    EXPECT_EQ(loads().parakeetRuntime.loads().size(), 1u);
    EXPECT_EQ(linesStartingWith(u"⏱️ [Parakeet] Model loaded in "_s).size(), 1);
}

// An unknown name is treated as Parakeet, so the finished engine counts as the active one and is
// not parked.
TEST_F(ParakeetLoadsTest, aStoredBackendThatNamesNoneCountsAsParakeet) {
    state->setActiveBackend(u"retiredEngine"_s);
    state->models().loadParakeetModel(false);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingParakeetLoads() == 1; }));
    loads().finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_TRUE(log.contains(u"[VirevidState] Parakeet model loaded successfully"_s));
}

// --- Small pieces -------------------------------------------------------------

TEST_F(ModelLoadsTest, waitersAreTakenBeforeAnyIsCalled) {
    int calledAgain = 0;
    const QUuid id = QUuid::createUuid();
    // The table must be emptied before the calls: this waiter inserts into it while being called,
    // and inserting into a QHash during a walk over it can invalidate the iterators.
    state->systemSpeech().parakeetLoadWaiters.insert(id, [&](const ParakeetFallbackLoadOutcome&) {
        // A waiter that registers for the next load is not called by this one.
        state->systemSpeech().parakeetLoadWaiters.insert(QUuid::createUuid(), [&](const ParakeetFallbackLoadOutcome&) { ++calledAgain; });
    });
    // Serves the first waiter; the one it registers stays in the table, so the count is 0 and the
    // size 1. The second call serves that one and leaves the table empty.
    state->models().resumeParakeetLoadWaiters(ParakeetFallbackLoadOutcome::timedOut());
    EXPECT_EQ(calledAgain, 0);
    EXPECT_EQ(state->systemSpeech().parakeetLoadWaiters.size(), 1);
    state->models().resumeParakeetLoadWaiters(ParakeetFallbackLoadOutcome::cancelled());
    EXPECT_EQ(calledAgain, 1);
    EXPECT_TRUE(state->systemSpeech().parakeetLoadWaiters.isEmpty());
}

// The offer follows the latest error, not an earlier one: it appears with the limit error and
// disappears with the next one of another kind.
TEST_F(ModelLoadsTest, onlyTheReservationLimitOffersToReleaseReservations) {
    const AppleSpeechCapabilityError limit(AppleSpeechCapabilityError::Kind::reservationLimit);
    state->systemSpeech().publishAppleSpeechAssetError(limit);
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(), limit.userText());
    EXPECT_TRUE(state->appleSpeechCanReleaseReservations());
    const AppleSpeechCapabilityError other(AppleSpeechCapabilityError::Kind::unsupportedLocale, u"xx"_s);
    state->systemSpeech().publishAppleSpeechAssetError(other);
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(), other.userText());
    EXPECT_FALSE(state->appleSpeechCanReleaseReservations());
    // The limit is published again so that the offer is up once more; otherwise the last check
    // could not show that a plain exception takes it down.
    state->systemSpeech().publishAppleSpeechAssetError(limit);
    state->systemSpeech().publishAppleSpeechAssetError(std::runtime_error("plain"));
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(), u"plain"_s);
    EXPECT_FALSE(state->appleSpeechCanReleaseReservations());
}

// Goes through nine reasons, of which checking and ready have no text because there is nothing to
// explain to the user.
TEST(AppleSpeechCapabilityReasonMessage, explainsEveryReasonButCheckingAndReady) {
    struct Case {
        AppleSpeechCapabilityReason reason;
        bool hasText;
    };
    const Case cases[] = {
        {AppleSpeechCapabilityReason::checking, false},      {AppleSpeechCapabilityReason::ready, false},
        {AppleSpeechCapabilityReason::rolloutDisabled, true}, {AppleSpeechCapabilityReason::unsupportedOS, true},
        {AppleSpeechCapabilityReason::unsupportedHardware, true},
        {AppleSpeechCapabilityReason::unsupportedLocale, true},
        {AppleSpeechCapabilityReason::assetRequired, true},  {AppleSpeechCapabilityReason::downloading, true},
        {AppleSpeechCapabilityReason::failed, true},
    };
    QSet<QString> texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(appleSpeechCapabilityReasonRawText(c.reason).toStdString());
        const std::optional<QString> text = appleSpeechCapabilityReasonMessage(c.reason);
        EXPECT_EQ(text.has_value(), c.hasText);
        if (text) {
            EXPECT_FALSE(text->isEmpty());
            // A set keeps equal texts once, so seven reasons with text must leave seven entries;
            // two alike would give six.
            texts.insert(*text);
        }
    }
    // No two reasons read alike.
    EXPECT_EQ(texts.size(), 7);
}

// Before attach and after the state's end, calls are logged and skipped. In between they go
// through to the state, which the tests recognise by the state's own early failures, as no model
// is installed.
TEST_F(ModelLoadsTest, theLifecycleReachesTheStateOnlyOnceAttached) {
    StateModelLifecycle lifecycle;
    lifecycle.loadVirevidModel();
    lifecycle.loadParakeetModel(true);
    EXPECT_TRUE(log.contains(u"[ModelLifecycle] operation=loadVirevidModel skipped reason=state_not_attached"_s));
    EXPECT_TRUE(log.contains(u"[ModelLifecycle] operation=loadParakeetModel skipped reason=state_not_attached"_s));

    // Passes a plain pointer, so the test keeps ownership and can destroy the state while the
    // lifecycle lives on.
    lifecycle.attach(state.get());
    lifecycle.loadVirevidModel();
    EXPECT_TRUE(log.contains(u"Error: Could not locate model file"_s));
    // The prewarm reaches the recorder the setting names.
    lifecycle.prewarmRecorder(false);
    // The recorder is reached later than the call, hence the wait. The other recorder is checked
    // afterwards, when the choice has been made.
    EXPECT_TRUE(spinUntil([&] { return harness.capture->calls().contains(u"capture.prewarm"_s); }));
    EXPECT_FALSE(harness.auhal->calls().contains(u"auhal.prewarm"_s));
    // The SenseVoice and Qwen3-ASR loads reach the state as well.
    lifecycle.loadSenseVoiceModel();
    EXPECT_TRUE(log.contains(u"[VirevidState] SenseVoice model not cached — user must download via Settings first"_s));
    lifecycle.loadQwen3ASRModel(true);
    EXPECT_EQ(state->modelLoadError(), Qwen3ASR17BError::modelNotLoaded().userText());
    // The lifecycle has to notice that the state is gone. The next call is skipped like the very
    // first, which brings the number of such lines to 2.
    state.reset();
    lifecycle.loadVirevidModel();
    EXPECT_EQ(log.count(u"[ModelLifecycle] operation=loadVirevidModel skipped reason=state_not_attached"_s), 2);
}

} // namespace
