/*
 * Drives the engine's live streaming sessions against a scripted runtime: start, finish, cancel,
 * unload, reload and destruction. The engine has at most one active session, and that session
 * holds one in-flight mark at the breakers until it ends. The tests look at both sides, the
 * engine's own session record and the library session the runtime lists, and call expectNoMarks()
 * once the session has ended, whichever way it ended. Offline runs share the engine with live
 * sessions, so each kind is also tried while the other is active.
 */
#include "recognition/qwen3/Qwen3ASR17BContext.h"

#include "Qwen3EngineFixture.h"
#include "runtimes/mlx/MlxError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class Qwen3LiveSessionTest : public Qwen3EngineTest {
protected:
    void SetUp() override {
        install();
        loadEngine();
    }

    // Tells by its text how an offline run of one second (16,000 samples) is refused. An empty
    // string means the run was accepted and came to its end; exceptions of other types leave the
    // helper and fail the test.
    QString transcriptionFailureText() {
        try {
            runTask(engine().transcribe(std::vector<float>(16'000, 0.1f), std::nullopt, true));
        } catch (const Qwen3ASR17BError& error) {
            return error.userText();
        }
        return {};
    }
    // Gives an empty string for an exception that is not the engine's own type, so a wrong type
    // shows up as a failed text comparison and the rest of the test still runs.
    static QString finishFailureText(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const Qwen3ASR17BError& qwen) {
            return qwen.userText();
        } catch (...) {
        }
        return {};
    }
};

} // namespace

TEST_F(Qwen3LiveSessionTest, finishingTheActiveSessionGivesItsTextAndFreesTheEngine) {
    runtime.setLiveResult(u"the final words"_s);
    const std::shared_ptr<Qwen3ASR17BLiveSession> session = engine().startLiveSession(u"English"_s);
    EXPECT_EQ(engine().activeLiveSession(), session);
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 1);
    EXPECT_EQ(runtime.liveSessions().front()->settings().language, std::optional<QString>(u"English"_s));
    // The refused run must leave the session and its mark as they are, since the finish below
    // still needs them.
    EXPECT_EQ(transcriptionFailureText(), u"Qwen3-ASR transcription failed: live streaming session is active"_s);

    EXPECT_EQ(runTask(engine().finishLiveSession(session)), u"the final words"_s);
    EXPECT_TRUE(runtime.liveSessions().front()->inputEnded());
    EXPECT_EQ(engine().activeLiveSession(), nullptr);
    expectNoMarks();
    EXPECT_EQ(transcriptionFailureText(), QString()) << "offline transcription is accepted again";

    // The same session a second time is a stale request.
    try {
        runTask(engine().finishLiveSession(session));
        ADD_FAILURE() << "a finished session finished again";
    } catch (const Qwen3ASR17BError& error) {
        EXPECT_EQ(error.userText(), u"Qwen3-ASR transcription failed: live session is no longer active"_s);
    }
    expectNoMarks();
}

TEST_F(Qwen3LiveSessionTest, cancellingEndsOnlyTheActiveSession) {
    const std::shared_ptr<Qwen3ASR17BLiveSession> session = engine().startLiveSession();
    // A record that is not the active one is ignored.
    const auto stranger = std::make_shared<Qwen3ASR17BLiveSession>(nullptr, std::make_shared<OneShotResult<QString>>());
    // The stranger is a full record with no library session behind it. Cancelling goes by identity
    // with the active session, so neither the stranger nor null may end it or touch its mark.
    engine().cancelLiveSession(stranger);
    engine().cancelLiveSession(nullptr);
    EXPECT_EQ(engine().activeLiveSession(), session);
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 1);

    // Taken after the ignored cancels, so clears + 1 below means that the one effective cancel
    // cleared the cache exactly once.
    const int clears = mlx.cacheClears();
    engine().cancelLiveSession(session);
    EXPECT_TRUE(runtime.liveSessions().front()->cancelled());
    EXPECT_EQ(engine().activeLiveSession(), nullptr);
    EXPECT_EQ(mlx.cacheClears(), clears + 1);
    expectNoMarks();
    // Nothing is active any more, so this must not return a second mark for the one that was
    // taken.
    engine().cancelLiveSession(session);
    expectNoMarks();

    std::exception_ptr stale;
    try {
        runTask(engine().finishLiveSession(session));
    } catch (...) {
        stale = std::current_exception();
    }
    // A finish that comes after the cancel is answered as stale. Only a finish already waiting
    // ends as cancelled, as a later test shows.
    EXPECT_EQ(finishFailureText(stale), u"Qwen3-ASR transcription failed: live session is no longer active"_s);
}

TEST_F(Qwen3LiveSessionTest, anUnloadCancelsTheSessionAndItsMark) {
    const std::shared_ptr<Qwen3ASR17BLiveSession> session = engine().startLiveSession();
    runTask(engine().unload());
    EXPECT_TRUE(runtime.liveSessions().front()->cancelled());
    EXPECT_EQ(engine().activeLiveSession(), nullptr);
    EXPECT_FALSE(engine().isLoaded());
    expectNoMarks();
    // A load starts from nothing the same way.
    loadEngine();
    const std::shared_ptr<Qwen3ASR17BLiveSession> next = engine().startLiveSession();
    // This load finds a loaded model and a running session, and ends the session as the unload
    // did. back() is needed because the runtime still lists the first library session at the
    // front.
    loadEngine();
    EXPECT_TRUE(runtime.liveSessions().back()->cancelled());
    expectNoMarks();
}

// While a finish waits for the result, a cancel of the same session gets
// through; the finish then ends with the cancellation, and the session's one
// mark is given back once, not once by each.
TEST_F(Qwen3LiveSessionTest, aCancelDuringAFinishGivesTheMarkBackOnce) {
    // The last argument holds the result back, so the finish stays suspended until the cancel ends
    // it.
    runtime.setLiveResult(u"never delivered"_s, {}, true);
    const std::shared_ptr<Qwen3ASR17BLiveSession> session = engine().startLiveSession();
    // Another Qwen3-ASR operation holds its own mark all along.
    breakers->setQwenMLXInFlight(true);
    StartedTask<QString> finishing(engine().finishLiveSession(session));
    // An ended input shows that the finish has begun and now waits for its result. Without this
    // wait the cancel could come first and the finish would be stale instead of cancelled.
    ASSERT_TRUE(spinUntil([&] { return runtime.liveSessions().front()->inputEnded(); }));
    EXPECT_FALSE(finishing.done());

    // A second finish of the session while the first waits is stale.
    std::exception_ptr second;
    try {
        runTask(engine().finishLiveSession(session));
    } catch (...) {
        second = std::current_exception();
    }
    EXPECT_EQ(finishFailureText(second), u"Qwen3-ASR transcription failed: live session is no longer active"_s);

    engine().cancelLiveSession(session);
    EXPECT_TRUE(isCancelled(finishing.error()));
    EXPECT_EQ(engine().activeLiveSession(), nullptr);
    // Two marks were out, the session's and the one set by hand. One return leaves 1; a return by
    // both the finish and the cancel would leave 0.
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 1) << "the other operation's mark stands";
    breakers->setQwenMLXInFlight(false);
    expectNoMarks();
}

TEST_F(Qwen3LiveSessionTest, aFailedResultEndsTheSessionWithThatFailure) {
    runtime.setLiveResult({}, std::make_exception_ptr(MlxError(u"stream broke"_s)));
    const std::shared_ptr<Qwen3ASR17BLiveSession> session = engine().startLiveSession();
    try {
        runTask(engine().finishLiveSession(session));
        ADD_FAILURE() << "the finish succeeded";
    } catch (const MlxError& error) {
        // The library's error arrives with its own type and description; it is not wrapped in
        // transcriptionFailed as an offline run's MLX failure is.
        EXPECT_EQ(error.description(), u"stream broke"_s);
    }
    EXPECT_EQ(engine().activeLiveSession(), nullptr);
    expectNoMarks();
}

TEST_F(Qwen3LiveSessionTest, aSessionNeedsALoadedModelAndAFreeEngine) {
    settings.seed(u"qwenMLXFailCount"_s, 1);
    // The crash count decides here although a model is loaded and the engine is free.
    EXPECT_EQ(qwen3ErrorOf([&] { engine().startLiveSession(); })->kind(), Qwen3ASR17BError::Kind::backendDisabled);
    settings.remove(u"qwenMLXFailCount"_s);

    runtime.holdStreams(0);
    StartedTask<Qwen3ASR17BTranscriptionResult> offline(
        engine().transcribe(std::vector<float>(16'000, 0.1f), std::nullopt, false));
    // The start below is only refused if the offline run is really under way, hence the wait for
    // its stream.
    ASSERT_TRUE(spinUntil([&] { return runtime.streamsWaiting() == 1; }));
    EXPECT_EQ(qwen3ErrorOf([&] { engine().startLiveSession(); })->userText(),
              u"Qwen3-ASR transcription failed: another offline transcription is active"_s);
    runtime.releaseStreams();
    EXPECT_NO_THROW(offline.result());
    expectNoMarks();

    const std::shared_ptr<Qwen3ASR17BLiveSession> session = engine().startLiveSession();
    // The refused second start must not replace the running session, which the comparison after it
    // checks.
    EXPECT_EQ(qwen3ErrorOf([&] { engine().startLiveSession(); })->userText(),
              u"Qwen3-ASR transcription failed: live streaming session is active"_s);
    EXPECT_EQ(engine().activeLiveSession(), session);
    runTask(engine().unload());
    EXPECT_EQ(qwen3ErrorOf([&] { engine().startLiveSession(); })->kind(), Qwen3ASR17BError::Kind::modelNotLoaded);
    expectNoMarks();
}

TEST_F(Qwen3LiveSessionTest, destroyingTheEngineEndsItsSession) {
    std::unique_ptr<Qwen3ASR17BContext> other = makeEngine(runtime);
    runTask(other->load());
    // The returned session is not kept here, yet the count of 1 shows that the engine still holds
    // it as running.
    other->startLiveSession();
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 1);
    // The shared pointer lets the library session be asked after reset() has destroyed the engine
    // that started it.
    const std::shared_ptr<ScriptedQwen3AsrRuntime::Session> library = runtime.liveSessions().back();
    other.reset();
    EXPECT_TRUE(library->cancelled());
    expectNoMarks();
}
