/*
 * Presses the retry for a failed model load and checks what follows on several speech backends,
 * against fake load services and a clock the tests advance by hand. A press goes through
 * retryModelLoad, which raises the retrying flag and starts the load after a short delay; the
 * tests then move the clock, run the event loop and compare the flag, the error text and the
 * fakes' call counts. Engine loads report back from background work, so their results are awaited
 * with spinUntil. Tests that hold a load in the fake release it themselves before they end.
 */
#include "StateHarness.h"

#include "state/ProgressTicker.h"
#include "core/TaskHandle.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "state/models/ModelsState.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// One pass may run handlers that post further events, so a fixed number of passes is made. Steps
// still running on a pool thread are not waited for here, which is why loads that reach the engine
// are awaited with spinUntil.
void settleRetryWork() {
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class ModelLoadRetryTest : public ::testing::Test {
protected:
    // Raises the shared pool to at least eight threads, whatever the machine offers; a larger
    // limit stays, so 4 becomes 8 and 16 remains 16. The pool is global, so the setting outlasts
    // the test.
    ModelLoadRetryTest() {
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(8, QThreadPool::globalInstance()->maxThreadCount()));
    }
    // The state goes first, then the pool's jobs, then the events they posted. The harness and its
    // fakes still exist here, since members are destroyed after TearDown, so a late job finds them
    // intact.
    void TearDown() override {
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        settleRetryWork();
    }
    FakeModelLoadServices& loads() { return harness.modelLoads; }
    void advance(double seconds) {
        harness.clock.advance(seconds);
        settleRetryWork();
    }

    // The order of declaration matters: state is built from harness and must be destroyed before
    // it, and log exists before both.
    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
};

// One early refusal per backend. The retry's flag must end with it, so that
// a second retry is not dropped but reaches the load again.
struct LoadRetryRefusal {
    const char* name;
    QString backend;
    std::function<void(StateHarness&)> arrange;
    // How many times the load was reached; none where the refusal writes no
    // line and its text, cleared by each retry, is the sign.
    std::function<int(const StateHarness&, const LogCapture&)> loadsReached;
    // The error text expected after a retry; left empty where the log or the recorded calls prove
    // that the load was reached.
    std::optional<QString> text = std::nullopt;
};

TEST(ModelLoadRetryRefusalTest, aSecondRetryAfterAnEarlyRefusalReachesTheLoadAgain) {
    // The prefix is captured by value because the returned check outlives this call.
    const auto lines = [](QString prefix) {
        return [prefix](const StateHarness&, const LogCapture& log) { return log.countStartingWith(prefix); };
    };
    const std::vector<LoadRetryRefusal> refusals{
        {"Virevid incomplete file", u"virevid"_s,
         [](StateHarness& h) {
             const QString path = h.modelLoads.writeSyntheticVirevidModel(VirevidModel::largeTurbo);
             h.modelLoads.incompleteFiles.insert(path);
         },
         lines(u"[Virevid] model .bin incomplete — not loading it"_s)},
        {"Parakeet not cached", u"parakeet"_s, [](StateHarness& h) { h.modelLoads.parakeetCached = false; },
         lines(u"[VirevidState] Parakeet model not cached"_s)},
        {"unknown backend as Parakeet", u"retiredBackend"_s,
         [](StateHarness& h) { h.modelLoads.parakeetCached = false; },
         lines(u"[VirevidState] Parakeet model not cached"_s)},
        {"SenseVoice not installed", u"senseVoice"_s, [](StateHarness&) {},
         lines(u"[VirevidState] SenseVoice model not cached"_s)},
        {"Qwen3-ASR system too old", u"qwen3Asr17BMLX8Bit"_s,
         [](StateHarness& h) {
             h.modelLoads.installQwen3Model();
             h.osFeatures.qwen3ASRSystem = false;
         },
         {}, Qwen3ASR17BError::runtimeUnsupported().userText()},
        {"Qwen3-ASR not installed", u"qwen3Asr17BMLX8Bit"_s, [](StateHarness&) {}, {},
         Qwen3ASR17BError::modelNotLoaded().userText()},
        {"system speech probe", u"appleSpeechTranscriber"_s, [](StateHarness&) {},
         [](const StateHarness& h, const LogCapture&) {
             return static_cast<int>(h.modelLifecycle.calls().count(u"models.refreshAppleSpeechCapability(true)"_s));
         }},
    };
    for (const LoadRetryRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A fresh log for the case starts its line counts at zero, as they are compared with the
        // number of the retry.
        LogCapture log;
        auto harness = std::make_unique<StateHarness>();
        // Backend and refusal are arranged before makeState, so the state finds them in place from
        // its construction.
        harness->settings.setValue(u"activeASRBackend"_s, refusal.backend);
        refusal.arrange(*harness);
        std::unique_ptr<VirevidState> state = harness->makeState();
        for (int retry = 1; retry <= 2; ++retry) {
            SCOPED_TRACE(retry);
            state->models().retryModelLoad();
            // The raised flag and the cleared error are visible at once, before any time passes;
            // the load itself comes after the delay.
            EXPECT_TRUE(state->isRetryingModelLoad());
            EXPECT_EQ(state->modelLoadError(), std::nullopt);
            harness->clock.advance(0.3);
            settleRetryWork();
            EXPECT_FALSE(state->isRetryingModelLoad());
            if (refusal.loadsReached) {
                // The first retry gives 1 and the second 2. Were the flag left raised by the
                // refusal, the second press would be dropped and the count would stay at 1.
                EXPECT_EQ(refusal.loadsReached(*harness, log), retry);
            }
            if (refusal.text) {
                // The text was empty right after the press, so finding it again shows that this
                // retry ran into the refusal anew.
                EXPECT_EQ(state->modelLoadError(), refusal.text);
            }
        }
        // Torn down by hand in each round, because harness is destroyed at the end of the round
        // and jobs of this case may still use its fakes.
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        settleRetryWork();
    }
}

TEST_F(ModelLoadRetryTest, aRetryStartsTheLoadOnlyAfterItsDelay) {
    harness.settings.setValue(u"activeASRBackend"_s, u"senseVoice"_s);
    loads().installSenseVoiceModel();
    // An old error and a partial progress are planted so that the reset made by the press can be
    // seen.
    state->setModelLoadError(u"earlier failure"_s);
    state->progressTicker->setModelLoadingProgress(0.4);
    state->models().retryModelLoad();
    EXPECT_TRUE(state->isRetryingModelLoad());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 0.0);
    EXPECT_EQ(state->models().modelLoadingProgressTimer, nullptr);
    // The breaker is reset by the press itself, ahead of the delay.
    EXPECT_EQ(loads().senseVoiceBreakerResets(), 1);

    advance(0.2);
    EXPECT_EQ(loads().senseVoiceLoadCalls(), 0);
    // A second press within the delay is dropped.
    state->models().retryModelLoad();
    EXPECT_EQ(loads().senseVoiceBreakerResets(), 1);
    // 0.2 + 0.1 s reaches the delay counted from the first press. Had the dropped press at 0.2 s
    // started the delay anew, no load would be due yet.
    advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_EQ(loads().senseVoiceLoadCalls(), 1);
    EXPECT_FALSE(state->isRetryingModelLoad());
}

// A running engine load wins over a retry: the press is turned away before it raises the flag or
// resets the breaker, and a full second later no further load has been started.
TEST_F(ModelLoadRetryTest, aSenseVoiceRetryWhileItsLoadRunsIsIgnoredAndKeepsTheBreaker) {
    harness.settings.setValue(u"activeASRBackend"_s, u"senseVoice"_s);
    loads().installSenseVoiceModel();
    loads().holdSenseVoiceLoads = true;
    state->models().loadSenseVoiceModel();
    ASSERT_TRUE(spinUntil([&] { return loads().pendingSenseVoiceLoads() == 1; }));
    state->models().retryModelLoad();
    EXPECT_TRUE(log.contains(u"[VirevidState] SenseVoice load still in flight — ignoring duplicate retry"_s));
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(loads().senseVoiceBreakerResets(), 0);
    advance(1);
    EXPECT_EQ(loads().senseVoiceLoadCalls(), 1);
    loads().finishSenseVoiceLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
}

// A stored failure count of 1 is enough for the breaker to refuse the load and open the recovery
// dialog. The retry removes the count as it is pressed, so the load that follows the delay is let
// through.
TEST_F(ModelLoadRetryTest, aQwen3RetryAfterACrashClearsTheBreakerAndLoads) {
    harness.settings.setValue(u"activeASRBackend"_s, u"qwen3Asr17BMLX8Bit"_s);
    harness.settings.setValue(u"qwenMLXFailCount"_s, 1);
    loads().installQwen3Model();
    // The breaker's refusal ends the retry under way too.
    state->setRetryingModelLoad(true);
    state->models().loadQwen3ASRModel(false);
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(state->modelLoadError(), Qwen3ASR17BError::backendDisabled().userText());
    EXPECT_TRUE(state->showQwenCrashRecoveryDialog());
    // Closed by hand, so that the last check on the dialog shows the retry did not open it again.
    state->setShowQwenCrashRecoveryDialog(false);

    state->models().retryModelLoad();
    EXPECT_FALSE(harness.settings.values().contains(u"qwenMLXFailCount"_s));
    advance(0.3);
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_TRUE(state->isQwen3ModelLoaded());
    EXPECT_FALSE(state->showQwenCrashRecoveryDialog());
    EXPECT_FALSE(state->isRetryingModelLoad());
}

TEST_F(ModelLoadRetryTest, aQwen3RetryDuringATimedOutLoadAsksForARestartInsteadOfASecondLoad) {
    harness.settings.setValue(u"activeASRBackend"_s, u"qwen3Asr17BMLX8Bit"_s);
    loads().installQwen3Model();
    loads().holdQwen3Loads = true;
    state->models().loadQwen3ASRModel(false);
    ASSERT_TRUE(spinUntil([&] { return loads().pendingQwen3Loads() == 1; }));
    // 90.5 s is past the limit for this load, so an error is shown while the engine call is still
    // held in the fake.
    advance(90.5);
    ASSERT_TRUE(state->modelLoadError().has_value());

    state->models().retryModelLoad();
    advance(0.3);
    // With the old engine call still out, the retry just notes that a restart is wanted: the call
    // count stays at 1 and the flag stays raised.
    EXPECT_TRUE(state->models().qwen3ASR17BModelRestartRequested);
    EXPECT_EQ(loads().qwen3LoadCalls(), 1);
    EXPECT_TRUE(state->isRetryingModelLoad());

    // Releasing the timed-out call lets the requested load start, seen as one pending load again
    // and a call count of 2.
    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return loads().pendingQwen3Loads() == 1; }));
    EXPECT_EQ(loads().qwen3LoadCalls(), 2);
    loads().finishQwen3Load();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    EXPECT_FALSE(state->isRetryingModelLoad());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
}

// The file check comes before the check for a retry under way: with the flag already raised, the
// press still reports the missing file, offers the download and logs no ignored request. It leaves
// the flag as it found it.
TEST_F(ModelLoadRetryTest, aVirevidRetryReportsAMissingFileEvenWhileARetryRuns) {
    harness.settings.setValue(u"activeASRBackend"_s, u"virevid"_s);
    state->setRetryingModelLoad(true);
    state->models().retryModelLoad();
    EXPECT_EQ(state->modelLoadError(),
              u"The speech model file could not be found. Download it again to use it."_s);
    EXPECT_EQ(state->models().virevidModelRedownloadCandidate(), state->currentModel());
    EXPECT_TRUE(state->isRetryingModelLoad());
    EXPECT_FALSE(log.contains(u"Retry already in progress or model still loading, ignoring duplicate request"_s));
}

TEST_F(ModelLoadRetryTest, aVirevidRetryWhileTheModelLoadsIsIgnored) {
    harness.settings.setValue(u"activeASRBackend"_s, u"virevid"_s);
    loads().writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    loads().holdVirevidLoads = true;
    state->models().loadVirevidModel();
    ASSERT_TRUE(spinUntil([&] { return loads().pendingVirevidLoads() == 1; }));
    ASSERT_TRUE(state->models().isLoadingVirevidModel);
    state->models().retryModelLoad();
    EXPECT_TRUE(log.contains(u"Retry already in progress or model still loading, ignoring duplicate request"_s));
    // The flag was down before the press and stays down, so nothing is scheduled: 0.3 s later
    // there is still one load path and one pending load.
    EXPECT_FALSE(state->isRetryingModelLoad());
    advance(0.3);
    EXPECT_EQ(loads().virevidLoadPaths().size(), 1);
    EXPECT_EQ(loads().pendingVirevidLoads(), 1);
    loads().finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
}

} // namespace
