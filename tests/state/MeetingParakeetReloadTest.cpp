// A meeting window that finds the Parakeet model missing: the reload it
// starts or joins, its bounded wait on the fake timers, the per-meeting
// budget, the cooldown after a failure, the one wait per load generation and
// the stop budget. The loads are the state's own, held in the fake model
// loads until the test settles them.
#include "state/meeting/MeetingState.h"

#include "StateHarness.h"
#include "state/VirevidState.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBudgetExhaustedLine =
    u"[MeetingASR] Parakeet reload budget exhausted (3 attempts this meeting) \u2014 remaining chunks of this "
    u"meeting fail without ASR; audio is kept for Re-Transcribe"_s;
const QString kReloadedLine = u"[MeetingASR] Parakeet reloaded \u2014 meeting transcription continues"_s;

QString refusedLine(const QString& reason) {
    return u"[MeetingASR] Parakeet model not loaded \u2014 chunk failed without ASR ("_s + reason + u")"_s;
}
QString reloadingLine(int waitSeconds, bool started, int attempt) {
    return u"[MeetingASR] Parakeet context has no model \u2014 reloading (wait \u2264 %1s, started=%2, attempt %3/3 "
           u"this meeting)"_s.arg(waitSeconds).arg(started ? u"true"_s : u"false"_s).arg(attempt);
}
QString timedOutLine(int waitSeconds) {
    return u"[MeetingASR] Parakeet reload still running after %1s \u2014 chunk failed, later chunks fail fast "
           u"until it lands"_s.arg(waitSeconds);
}
QString failedLine(const QString& reason) {
    return u"[MeetingASR] Parakeet reload failed ("_s + reason + u") \u2014 chunk failed; next attempt after 90s"_s;
}

// The Parakeet backend with no model loaded, during a meeting; every load
// the state starts waits in the fake model loads for the test.
struct ReloadScene {
    ReloadScene() {
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        harness.modelLoads.holdParakeetLoads = true;
        state = harness.makeState();
        state->meetings().activeMeetingSessionID = [this] { return meeting; };
        state->meetings().meetingStopStartedUptime = [this] { return stopStarted; };
    }
    ~ReloadScene() {
        // A load left held would keep its engine call counted.
        while (harness.modelLoads.pendingParakeetLoads() > 0)
            harness.modelLoads.failParakeetLoad(std::make_exception_ptr(std::runtime_error("test ended")));
        spinUntil([this] { return !state->models().parakeetModelLoadingTask; });
    }

    MeetingState& meetings() { return state->meetings(); }

    // One window's question, left running until it answers.
    RunningTask<bool> ask() { return RunningTask<bool>(meetings().ensureMeetingParakeetContextLoaded()); }
    // A window whose question ends without the clock moving.
    bool askAtOnce() { return runTask(meetings().ensureMeetingParakeetContextLoaded()); }
    // A window that waits the given seconds on the fake timers and gives up.
    bool askAndTimeOut(double waitSeconds) {
        RunningTask<bool> window = ask();
        EXPECT_TRUE(spinUntil([&] { return harness.modelLoads.pendingParakeetLoads() > 0 || window.done(); }));
        EXPECT_FALSE(window.done());
        harness.clock.advance(waitSeconds - 0.001);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.done()) << "answered before its wait was over";
        harness.clock.advance(0.001);
        EXPECT_TRUE(spinUntil([&] { return window.done(); }));
        return window.result();
    }
    // Ends the held load as failed and waits until the state has seen it end.
    void failLoad(const char* why) {
        harness.modelLoads.failParakeetLoad(std::make_exception_ptr(std::runtime_error(why)));
        EXPECT_TRUE(spinUntil([this] { return !state->models().parakeetModelLoadingTask; }));
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    LogCapture log;
    std::optional<QUuid> meeting = QUuid::createUuid();
    std::optional<double> stopStarted;
};

} // namespace

// The budget belongs to the meeting even while nothing is reloaded: a new
// meeting starts with no attempts used and no cooldown.
TEST(MeetingParakeetReload, aPresentModelAnswersAtOnceAndStillObservesTheMeeting) {
    ReloadScene scene;
    scene.state->parakeetContext = scene.harness.modelLoads.loadedParakeetEngine();
    scene.meetings().meetingParakeetReloadBudget.observeMeeting(scene.meeting);
    scene.meetings().meetingParakeetReloadBudget.attemptsUsed = 3;
    scene.meetings().meetingParakeetReloadFailedAt = scene.harness.clock.monotonicSeconds();

    EXPECT_TRUE(scene.askAtOnce());
    EXPECT_EQ(scene.meetings().meetingParakeetReloadBudget.attemptsUsed, 3) << "the same meeting keeps its count";
    EXPECT_TRUE(scene.meetings().meetingParakeetReloadFailedAt);

    scene.meeting = QUuid::createUuid();
    EXPECT_TRUE(scene.askAtOnce());
    EXPECT_EQ(scene.meetings().meetingParakeetReloadBudget.meetingID, scene.meeting);
    EXPECT_EQ(scene.meetings().meetingParakeetReloadBudget.attemptsUsed, 0);
    EXPECT_FALSE(scene.meetings().meetingParakeetReloadFailedAt);
    EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 0);
    EXPECT_EQ(scene.log.countStartingWith(u"[MeetingASR]"_s), 0);
}

// Each reload is a new load that the window gives up on after 60 s; the
// fourth window of the meeting starts none.
TEST(MeetingParakeetReload, threeTimedOutReloadsExhaustTheMeetingsBudget) {
    ReloadScene scene;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(scene.askAndTimeOut(60));
        EXPECT_TRUE(scene.log.contains(reloadingLine(60, true, attempt)));
        EXPECT_EQ(scene.log.count(timedOutLine(60)), attempt);
        scene.failLoad("still broken");
    }
    ASSERT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 3);

    EXPECT_FALSE(scene.askAtOnce());
    EXPECT_TRUE(scene.log.contains(kBudgetExhaustedLine));
    EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 3);
    EXPECT_FALSE(scene.state->models().parakeetModelLoadingTask);
}

// A failed reload starts a 90-second cooldown, counted on the state's clock.
TEST(MeetingParakeetReload, aFailedReloadCoolsDownForNinetySeconds) {
    ReloadScene scene;
    {
        RunningTask<bool> window = scene.ask();
        scene.harness.modelLoads.failParakeetLoad(std::make_exception_ptr(std::runtime_error("weights unreadable")));
        ASSERT_TRUE(spinUntil([&] { return window.done(); }));
        EXPECT_FALSE(window.result());
    }
    EXPECT_TRUE(scene.log.contains(failedLine(u"weights unreadable"_s)));
    ASSERT_TRUE(spinUntil([&] { return !scene.state->models().parakeetModelLoadingTask; }));

    scene.harness.clock.advance(60);
    EXPECT_FALSE(scene.askAtOnce());
    EXPECT_TRUE(scene.log.contains(refusedLine(u"reload_failed_cooldown"_s)));
    EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 1);

    scene.harness.clock.advance(31);
    RunningTask<bool> window = scene.ask();
    ASSERT_TRUE(spinUntil([&] { return scene.harness.modelLoads.pendingParakeetLoads() == 1; }));
    EXPECT_TRUE(scene.log.contains(reloadingLine(60, true, 2)));
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return window.done(); }));
    EXPECT_TRUE(window.result());
    EXPECT_TRUE(scene.log.contains(kReloadedLine));
    EXPECT_EQ(scene.meetings().meetingParakeetReloadBudget.attemptsUsed, 0);
    EXPECT_FALSE(scene.meetings().meetingParakeetReloadFailedAt);
    EXPECT_TRUE(scene.state->systemSpeech().parakeetLoadWaiters.isEmpty());
}

// The load goes on after a window stops waiting for it: later windows fail
// fast while that same load runs, and the one after it lands finds the model.
TEST(MeetingParakeetReload, aTimedOutGenerationFailsFastUntilItsLoadLands) {
    ReloadScene scene;
    EXPECT_FALSE(scene.askAndTimeOut(60));
    EXPECT_EQ(scene.meetings().meetingParakeetReloadTimedOutGeneration,
              scene.state->models().parakeetModelLoadGeneration);
    EXPECT_TRUE(scene.state->systemSpeech().parakeetLoadWaiters.isEmpty());

    EXPECT_FALSE(scene.askAtOnce());
    EXPECT_TRUE(scene.log.contains(refusedLine(u"reload_wait_already_timed_out"_s)));
    EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 1);

    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return scene.state->isParakeetModelLoaded(); }));
    EXPECT_TRUE(scene.askAtOnce());
    EXPECT_EQ(scene.meetings().meetingParakeetReloadBudget.attemptsUsed, 1)
        << "a load that landed on its own resets nothing";
}

// A window joins a load already under way without spending an attempt.
TEST(MeetingParakeetReload, joiningALoadInFlightCostsNoAttempt) {
    ReloadScene scene;
    scene.state->models().loadParakeetModel(false);
    ASSERT_TRUE(scene.state->models().parakeetModelLoadingTask);
    RunningTask<bool> window = scene.ask();
    ASSERT_TRUE(spinUntil([&] { return scene.log.contains(reloadingLine(60, false, 0)); }));
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return window.done(); }));
    EXPECT_TRUE(window.result());
    EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 1);
}

// While the meeting is being stopped the wait leaves a second of the
// 300-second stop budget; with a second or less left nothing is waited for.
TEST(MeetingParakeetReload, theStopBudgetBoundsTheWait) {
    {
        SCOPED_TRACE("10 s of the stop budget left");
        ReloadScene scene;
        scene.stopStarted = scene.harness.clock.monotonicSeconds() - 290;
        EXPECT_FALSE(scene.askAndTimeOut(9));
        EXPECT_TRUE(scene.log.contains(reloadingLine(9, true, 1)));
        EXPECT_TRUE(scene.log.contains(timedOutLine(9)));
    }
    {
        SCOPED_TRACE("1 s of the stop budget left");
        ReloadScene scene;
        scene.stopStarted = scene.harness.clock.monotonicSeconds() - 299;
        EXPECT_FALSE(scene.askAtOnce());
        EXPECT_TRUE(scene.log.contains(refusedLine(u"stop_budget_exhausted"_s)));
        EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 0);
        EXPECT_EQ(scene.meetings().meetingParakeetReloadBudget.attemptsUsed, 0);
    }
}

// A load that ends before it has begun (no model files) fails the window at
// once, and the cooldown starts.
TEST(MeetingParakeetReload, aLoadThatDoesNotStartFailsAtOnceAndStartsTheCooldown) {
    ReloadScene scene;
    scene.harness.modelLoads.parakeetCached = false;
    const int timersBefore = scene.harness.clock.pendingTimerCount();
    EXPECT_FALSE(scene.askAtOnce());
    EXPECT_TRUE(scene.log.contains(failedLine(u"parakeet_not_cached"_s)));
    EXPECT_EQ(scene.meetings().meetingParakeetReloadFailedAt, scene.harness.clock.monotonicSeconds());
    EXPECT_TRUE(scene.state->systemSpeech().parakeetLoadWaiters.isEmpty());
    EXPECT_EQ(scene.harness.clock.pendingTimerCount(), timersBefore) << "no time-out left behind";

    EXPECT_FALSE(scene.askAtOnce());
    EXPECT_TRUE(scene.log.contains(refusedLine(u"reload_failed_cooldown"_s)));
}

// A stored meeting's re-transcription is its own meeting: the live
// meeting's spent budget does not hold it back.
TEST(MeetingParakeetReload, aReTranscriptionHasABudgetOfItsOwn) {
    ReloadScene scene;
    scene.meetings().meetingParakeetReloadBudget.observeMeeting(scene.meeting);
    scene.meetings().meetingParakeetReloadBudget.attemptsUsed = 3;
    EXPECT_FALSE(scene.askAtOnce());
    EXPECT_TRUE(scene.log.contains(kBudgetExhaustedLine));

    scene.meeting.reset();
    const QUuid token = QUuid::createUuid();
    scene.meetings().meetingReTranscriptionBudgetToken = token;
    RunningTask<bool> window = scene.ask();
    ASSERT_TRUE(spinUntil([&] { return scene.harness.modelLoads.pendingParakeetLoads() == 1; }));
    EXPECT_EQ(scene.meetings().meetingParakeetReloadBudget.meetingID, token);
    EXPECT_TRUE(scene.log.contains(reloadingLine(60, true, 1)));
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return window.done(); }));
    EXPECT_TRUE(window.result());
}

// A context whose models are gone is dropped before the reload, so that the
// load does not adopt it; the window's cancel ends the wait silently.
TEST(MeetingParakeetReload, anEmptyContextIsDroppedAndACancelledWaitEndsQuietly) {
    ReloadScene scene;
    scene.state->parakeetContext = scene.harness.modelLoads.makeParakeetContext();
    scene.state->setParakeetModelLoaded(true);
    std::stop_source cancel;
    RunningTask<bool> window(scene.meetings().ensureMeetingParakeetContextLoaded(cancel.get_token()));
    ASSERT_TRUE(spinUntil([&] { return scene.harness.modelLoads.pendingParakeetLoads() == 1; }));
    EXPECT_EQ(scene.state->parakeetContext, nullptr);
    EXPECT_FALSE(scene.state->isParakeetModelLoaded());
    EXPECT_TRUE(scene.log.contains(u"[VirevidState] Parakeet context has no loaded models (failed/cancelled Core ML "
                                   u"fallback reload) \u2014 dropped, reloading"_s));

    const int linesBefore = scene.log.countStartingWith(u"[MeetingASR]"_s);
    cancel.request_stop();
    ASSERT_TRUE(spinUntil([&] { return window.done(); }));
    EXPECT_FALSE(window.result());
    EXPECT_EQ(scene.log.countStartingWith(u"[MeetingASR]"_s), linesBefore);
    EXPECT_TRUE(scene.state->systemSpeech().parakeetLoadWaiters.isEmpty());
    EXPECT_FALSE(scene.meetings().meetingParakeetReloadTimedOutGeneration);
}
