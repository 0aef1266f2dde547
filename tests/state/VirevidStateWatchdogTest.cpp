#include "state/VirevidStateWatchdog.h"

#include "StateHarness.h"
#include "core/CancelledError.h"
#include "core/OneShotResult.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidRunFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/meeting/MeetingState.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kWatchdogLine = u"[TranscriptionWatchdog] no progress for 300s; requesting backend cancellation"_s;

QCoro::Task<QString> watchedEngineAnswer(std::shared_ptr<OneShotResult<QString>> outcome,
                                         std::shared_ptr<QObject> anchor) {
    co_return co_await outcome->wait(*anchor);
}

// A backend run that answers only when the test says so, cancelled or not.
struct WatchedEngineRun {
    std::shared_ptr<OneShotResult<QString>> outcome = std::make_shared<OneShotResult<QString>>();
    std::shared_ptr<QObject> anchor = std::make_shared<QObject>();
    std::shared_ptr<TaskHandle> handle = std::make_shared<TaskHandle>();

    QCoro::Task<QString> start() { return watchedEngineAnswer(outcome, anchor); }
    std::function<QCoro::Task<QString>()> operation() {
        return [outcome = outcome, anchor = anchor] { return watchedEngineAnswer(outcome, anchor); };
    }
};

// A wrapped call that runs on its own; keeps how it ended.
class WatchedCall {
public:
    explicit WatchedCall(QCoro::Task<QString> call) : m_driver(drive(std::move(call), this)) {}
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

    bool done = false;
    std::optional<QString> value;
    std::exception_ptr error;

    bool failedWithNoProgress() const {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const TranscriptionBackendWatchdogError&) {
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    static QCoro::Task<> drive(QCoro::Task<QString> call, WatchedCall* self) {
        try {
            self->value.emplace(co_await std::move(call));
        } catch (...) {
            self->error = std::current_exception();
        }
        self->done = true;
    }

    QCoro::Task<> m_driver;
};

void advanceAwake(StateHarness& harness, double seconds) {
    harness.clock.advance(seconds);
    runPostedWork();
}

} // namespace

// Progress every ten seconds for an hour: never fired on, and the run's own
// answer comes through.
TEST(VirevidStateWatchdog, steadyProgressNeverFires) {
    StateHarness harness;
    auto state = harness.makeState();
    WatchedEngineRun engine;
    state->parakeetTranscriptionTask = engine.handle;
    LogCapture log;
    WatchedCall call(state->awaitTaskUnderWatchdog(engine.start(), engine.handle, ASRBackend::parakeet, 0, true));
    for (int report = 0; report < 360; ++report) {
        advanceAwake(harness, 10);
        ASSERT_NE(state->activeTranscriptionWatchdog, nullptr);
        state->activeTranscriptionWatchdog->start();
    }
    engine.outcome->resolve(u"an hour of text"_s);
    runPostedWork();
    ASSERT_TRUE(call.done);
    EXPECT_EQ(call.value, u"an hour of text"_s);
    EXPECT_FALSE(engine.handle->isCancelled());
    EXPECT_EQ(log.count(kWatchdogLine), 0);
}

// Time the machine spends suspended moves the wall clock only; the watchdog
// counts the 300 s in awake time.
TEST(VirevidStateWatchdog, timeAsleepDoesNotCount) {
    StateHarness harness;
    auto state = harness.makeState();
    WatchedEngineRun engine;
    state->senseVoiceTranscriptionTask = engine.handle;
    WatchedCall call(state->runUnderWatchdog<QString>(ASRBackend::senseVoice, 0, true, engine.operation()));
    advanceAwake(harness, 200);
    harness.clock.setNowSeconds(harness.clock.nowSeconds() + 3'600);
    advanceAwake(harness, 99);
    EXPECT_FALSE(state->activeTranscriptionWatchdog->didFire());
    EXPECT_FALSE(engine.handle->isCancelled());
    advanceAwake(harness, 1);
    EXPECT_TRUE(engine.handle->isCancelled());
    engine.outcome->resolve(u"late"_s);
    runPostedWork();
    EXPECT_TRUE(call.failedWithNoProgress());
}

// Whatever the run gives after the watchdog fired, a result or an error,
// the caller sees noProgressTimeout; before firing it sees the run's own.
TEST(VirevidStateWatchdog, aRunThatEndsAfterFiringFailsAsNoProgress) {
    struct Case {
        const char* name;
        bool fails;
        bool letItFire;
    };
    const Case cases[] = {
        {"result after firing", false, true},
        {"error after firing", true, true},
        {"error before firing", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        WatchedEngineRun engine;
        WatchedCall call(state->runUnderWatchdog<QString>(ASRBackend::qwen3Asr17BMLX8Bit, 0, true, engine.operation()));
        advanceAwake(harness, c.letItFire ? 300 : 299);
        if (c.fails)
            engine.outcome->fail(std::make_exception_ptr(std::runtime_error("engine failed")));
        else
            engine.outcome->resolve(u"text"_s);
        runPostedWork();
        ASSERT_TRUE(call.done);
        EXPECT_EQ(call.failedWithNoProgress(), c.letItFire);
        EXPECT_EQ(call.value.has_value(), !c.fails && !c.letItFire);
        EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
    }
}

// The second run's watchdog replaces the first as the active one; the first
// run's end stops only its own, and the second still fires on its own time.
TEST(VirevidStateWatchdog, overlappingRunsKeepTheirWatchdogs) {
    StateHarness harness;
    auto state = harness.makeState();
    LogCapture log;
    WatchedEngineRun first;
    WatchedEngineRun second;
    WatchedCall firstCall(state->awaitTaskUnderWatchdog(first.start(), first.handle, ASRBackend::parakeet, 0, true));
    const std::shared_ptr<TranscriptionBackendWatchdog> firstWatchdog = state->activeTranscriptionWatchdog;
    advanceAwake(harness, 100);
    WatchedCall secondCall(
        state->awaitTaskUnderWatchdog(second.start(), second.handle, ASRBackend::parakeet, 0, true));
    const std::shared_ptr<TranscriptionBackendWatchdog> secondWatchdog = state->activeTranscriptionWatchdog;
    ASSERT_NE(firstWatchdog, secondWatchdog);

    advanceAwake(harness, 50);
    first.outcome->resolve(u"first"_s);
    runPostedWork();
    EXPECT_EQ(firstCall.value, u"first"_s);
    EXPECT_EQ(state->activeTranscriptionWatchdog, secondWatchdog);

    // 300 s after the first run began: its stopped watchdog stays quiet.
    advanceAwake(harness, 150);
    EXPECT_FALSE(firstWatchdog->didFire());
    EXPECT_FALSE(secondWatchdog->didFire());
    advanceAwake(harness, 100);
    EXPECT_TRUE(secondWatchdog->didFire());
    EXPECT_EQ(log.count(kWatchdogLine), 1);
    second.outcome->resolve(u"second"_s);
    runPostedWork();
    EXPECT_TRUE(secondCall.failedWithNoProgress());
    EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
}

// Cancelling the side that awaits reaches the engine's run; once that run
// ends as cancelled its watchdog is stopped and gone, and never fires later.
TEST(VirevidStateWatchdog, aCancelledRunLeavesNoWatchdogArmed) {
    StateHarness harness;
    auto state = harness.makeState();
    LogCapture log;
    WatchedEngineRun engine;
    std::stop_source awaiting;
    WatchedCall call(state->awaitTaskUnderWatchdog(engine.start(), engine.handle, ASRBackend::parakeet, 0, true,
                                                   awaiting.get_token()));
    const std::shared_ptr<TranscriptionBackendWatchdog> watchdog = state->activeTranscriptionWatchdog;
    ASSERT_NE(watchdog, nullptr);
    advanceAwake(harness, 100);
    awaiting.request_stop();
    EXPECT_TRUE(engine.handle->isCancelled());
    engine.outcome->fail(std::make_exception_ptr(CancelledError()));
    runPostedWork();
    ASSERT_TRUE(call.done);
    EXPECT_FALSE(call.failedWithNoProgress());
    EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
    advanceAwake(harness, 1'000);
    EXPECT_FALSE(watchdog->didFire());
    EXPECT_EQ(log.count(kWatchdogLine), 0);
}

namespace {

// The state holding a Virevid engine object whose ledger has a running call.
class VirevidStateWatchdogFiring : public VirevidRunFixture {};

} // namespace

// A silent run is fired on once, 300 s of awake time after it started, and
// the cancellation reaches only the watched backend's runs.
TEST_F(VirevidStateWatchdogFiring, silenceFiresOnceAndCancelsOnlyThatBackend) {
    struct Case {
        ASRBackend backend;
        QStringList cancelled;
        int appleCancellations;
        bool virevidAborted;
    };
    const Case cases[] = {
        {ASRBackend::virevid, {}, 0, true},
        {ASRBackend::parakeet, {u"parakeet"_s, u"meetingParakeet"_s}, 0, false},
        {ASRBackend::senseVoice, {u"senseVoice"_s, u"meetingSenseVoice"_s}, 0, false},
        {ASRBackend::qwen3Asr17BMLX8Bit, {u"qwen"_s, u"meetingQwen"_s}, 0, false},
        {ASRBackend::appleSpeechTranscriber, {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(asrBackendRawText(c.backend).toStdString());
        StateHarness harness;
        auto state = harness.makeState();
        makeEngine();
        std::shared_ptr<VirevidContext> loaded = std::move(engine);
        loaded->abortState().begin(std::nullopt);
        state->virevidContext = loaded;
        const QList<std::pair<QString, std::shared_ptr<TaskHandle>*>> tasks{
            {u"parakeet"_s, &state->parakeetTranscriptionTask},
            {u"meetingParakeet"_s, &state->meetings().meetingParakeetTranscriptionTask},
            {u"senseVoice"_s, &state->senseVoiceTranscriptionTask},
            {u"meetingSenseVoice"_s, &state->meetings().meetingSenseVoiceTranscriptionTask},
            {u"qwen"_s, &state->qwen3ASR17BTranscriptionTask},
            {u"meetingQwen"_s, &state->meetings().meetingQwen3ASR17BTranscriptionTask},
        };
        for (const auto& [name, task] : tasks)
            *task = std::make_shared<TaskHandle>();
        state->systemSpeech().appleSpeechTranscriptionGeneration = QUuid::createUuid();
        LogCapture log;

        WatchedEngineRun run;
        WatchedCall call(state->runUnderWatchdog<QString>(c.backend, 0, true, run.operation()));
        advanceAwake(harness, 299);
        EXPECT_EQ(log.count(kWatchdogLine), 0);
        EXPECT_FALSE(loaded->abortState().isAbortRequested());
        advanceAwake(harness, 1);
        EXPECT_EQ(log.lines(), QStringList{kWatchdogLine});

        QStringList cancelled;
        for (const auto& [name, task] : tasks) {
            if ((*task)->isCancelled())
                cancelled.append(name);
        }
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(harness.backendRuns.appleSpeechCancellations, c.appleCancellations);
        EXPECT_EQ(state->systemSpeech().appleSpeechTranscriptionGeneration.has_value(), c.appleCancellations == 0);
        EXPECT_EQ(loaded->abortState().isAbortRequested(), c.virevidAborted);

        run.outcome->resolve(u"aborted partial text"_s);
        runPostedWork();
        EXPECT_TRUE(call.failedWithNoProgress());
        advanceAwake(harness, 1'000);
        EXPECT_EQ(log.count(kWatchdogLine), 1);
        state->virevidContext.reset();
    }
}
