// The trigger key's release: the discard of a short recording, the stop
// and delivery of a longer one, and the wait for a start that lags.
#include "FnKeySessionScene.h"
#include "ScriptedDictationTranscriber.h"
#include "support/RequiredTools.h"

#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

class FnKeyUp : public FnKeySessionScene {};

TEST_F(FnKeyUp, aReleaseBeforeOneSecondDiscardsTheRecording) {
    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    const QUuid session = *state->voiceTyping().fnSessionID;
    const QString file = state->recording().recordedFile->toLocalFile();
    ASSERT_TRUE(QFile::exists(file));
    advance(0.5);
    releaseTrigger();
    settle();

    EXPECT_TRUE(log.contains(u"FnKeyMonitor: Recording too short (0.50s < 1.0s), discarding"_s));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(fnSessionOpen());
    EXPECT_FALSE(state->voiceTyping().fnKeyRecordingStarted);
    EXPECT_EQ(harness.voiceTypingDiagnostics.stages(session).last(), u"cancelled:too_short:minimum_duration"_s);
    EXPECT_TRUE(harness.floatingRecorder.calls().contains(u"recorder.hide"_s));
}

// Held long enough, the recording becomes the session's note and is
// transcribed (here without a model, so its transcription fails); the
// session closes only after the 1.2 s dwell, without an outcome of its own.
TEST_F(FnKeyUp, aLongerHoldIsTranscribedAndClosesAfterItsDwell) {
    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    const QUuid session = *state->voiceTyping().fnSessionID;
    advance(10.0);
    releaseTrigger();
    ASSERT_TRUE(spinUntil([&] { return !state->voiceTyping().fnKeyRecordingStarted; }));

    EXPECT_TRUE(log.contains(u"FnKeyMonitor: Fn key held for 10.00s"_s));
    ASSERT_EQ(harness.floatingRecorder.transcribingEstimates.size(), 1);
    EXPECT_NEAR(harness.floatingRecorder.transcribingEstimates.front(), 3.35, 0.01);
    EXPECT_EQ(state->messages().size(), 1);
    advance(1.1);
    EXPECT_TRUE(fnSessionOpen());
    advance(0.15);
    EXPECT_FALSE(fnSessionOpen());
    const QStringList stages = harness.voiceTypingDiagnostics.stages(session);
    EXPECT_TRUE(stages.contains(u"released:started"_s));
    EXPECT_TRUE(stages.contains(u"transcribe:started"_s));
    // The failure was recorded where it happened.
    EXPECT_TRUE(stages.contains(u"failed:partial_copied_or_no_speech:transcription_failed"_s));
    EXPECT_TRUE(std::none_of(stages.cbegin(), stages.cend(),
                             [](const QString& stage) { return stage.startsWith(u"completed:"_s); }));
    EXPECT_FALSE(state->voiceTyping().failedVoiceTypingSessionIDs.contains(session));
}

TEST_F(FnKeyUp, aStartThatNeverComesCancelsThePendingSessionAfterTwoSeconds) {
    harness.auhal->startHold.arm();
    pressTrigger();
    const QUuid session = *state->voiceTyping().fnSessionID;
    advance(1.5);
    releaseTrigger();
    advance(1.9);
    EXPECT_TRUE(fnSessionOpen());
    advance(0.2);
    EXPECT_TRUE(log.contains(u"FnKeyMonitor: ⚠️ Recording never started after 2000ms wait - cleaning up"_s));
    EXPECT_FALSE(fnSessionOpen());
    EXPECT_EQ(harness.voiceTypingDiagnostics.stages(session).last(),
              u"cancelled:cancelled:recording never started within timeout"_s);
    harness.auhal->startError = std::make_exception_ptr(std::runtime_error("no device"));
    harness.auhal->startHold.release();
    advance(1.0);
}

// A start that fails while the release waits closes the session; a new
// press then records, and the old release must leave that dictation alone.
TEST_F(FnKeyUp, theWaitForAStartEndsOnceItsSessionIsNoLongerCurrent) {
    harness.auhal->startHold.arm();
    pressTrigger();
    const QUuid first = *state->voiceTyping().fnSessionID;
    advance(1.5);
    releaseTrigger();
    advance(0.1);
    harness.auhal->startError = std::make_exception_ptr(std::runtime_error("no device"));
    harness.auhal->startHold.release();
    settle();
    ASSERT_NE(state->voiceTyping().fnSessionID, first);

    advance(1.6);
    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    const std::optional<QUuid> second = state->voiceTyping().fnSessionID;
    ASSERT_TRUE(second);
    advance(0.5);

    EXPECT_TRUE(state->isRecording());
    EXPECT_EQ(state->voiceTyping().fnSessionID, second);
    EXPECT_TRUE(state->voiceTyping().fnKeyRecordingStarted);
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s), 0);
    EXPECT_FALSE(log.contains(u"FnKeyMonitor: Recording too short (2.10s < 1.0s), discarding"_s));
}

// Only a hold below one second is too short; the transcribing panel's
// estimate grows with the hold between its floor and its cap.
TEST_F(FnKeyUp, theHeldTimeDecidesBetweenDiscardAndTranscriptionAndSetsTheEstimate) {
    struct Case {
        double held;
        bool discarded;
        double estimate;
    };
    const Case cases[] = {{0.99, true, 0}, {1.0, false, 0.9}, {1.2, false, 0.9}, {10.0, false, 3.35}, {30.0, false, 7.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        makeState();
        hearTheKey();
        harness.floatingRecorder.transcribingEstimates.clear();
        log.clear();
        pressTrigger();
        ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
        // The hold is counted from the press as the state noted it.
        const double pressedAt = *state->voiceTyping().fnKeyPressTime;
        harness.clock.advance(std::chrono::milliseconds(qRound64(c.held * 1000)));
        settle();
        ASSERT_NEAR(harness.clock.nowSeconds() - pressedAt, c.held, 1e-6);
        releaseTrigger();
        ASSERT_TRUE(spinUntil([&] { return !state->voiceTyping().fnKeyRecordingStarted; }));
        EXPECT_EQ(log.contains(u"FnKeyMonitor: Recording too short (0.99s < 1.0s), discarding"_s), c.discarded);
        if (c.discarded) {
            EXPECT_TRUE(harness.floatingRecorder.transcribingEstimates.isEmpty());
            EXPECT_TRUE(state->messages().isEmpty());
        } else {
            ASSERT_EQ(harness.floatingRecorder.transcribingEstimates.size(), 1);
            // The hold is a difference of two wall times near 1.7e9 s, each
            // good to a quarter microsecond.
            EXPECT_NEAR(harness.floatingRecorder.transcribingEstimates.front(), c.estimate, 1e-6);
            EXPECT_EQ(state->messages().size(), 1);
        }
        advance(1.3);
        EXPECT_FALSE(fnSessionOpen());
    }
}

namespace fn_key_up_delivery {

// The session's outcome as the diagnostics closed it, or empty.
QString closedOutcome(const FakeVoiceTypingDiagnostics& diagnostics, const QUuid& session) {
    for (const FakeVoiceTypingDiagnostics::Event& event : diagnostics.events) {
        if (event.finished && event.sessionID == session)
            return event.outcome;
    }
    return {};
}

} // namespace fn_key_up_delivery

// A scripted Parakeet engine that hears a fixed sentence in loud audio: the
// held recording becomes text, and the text is delivered.
class FnKeyUpDelivery : public FnKeySessionScene {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"sox"_s);
        FnKeySessionScene::SetUp();
        ASSERT_TRUE(transcriber.load(harness, *state));
    }

    // Holds the key for three seconds over a loud recording and releases;
    // returns the session.
    QUuid dictate() {
        pressTrigger();
        EXPECT_TRUE(spinUntil([&] { return state->isRecording(); }));
        const QUuid session = state->voiceTyping().fnSessionID.value_or(QUuid());
        EXPECT_TRUE(ScriptedDictationTranscriber::speakInto(state->recording().recordedFile->toLocalFile(), 3.0));
        advance(3.0);
        releaseTrigger();
        EXPECT_TRUE(spinUntil([&] { return !state->voiceTyping().fnKeyRecordingStarted; }, std::chrono::seconds(60)));
        EXPECT_TRUE(spinUntil([&] { return !harness.textInserter.requests.isEmpty(); }, std::chrono::seconds(60)));
        settle();
        return session;
    }

    ScriptedDictationTranscriber transcriber;
};

// Inserted text closes the session after the short dwell; text that could
// only be copied keeps the panel for the long one.
TEST_F(FnKeyUpDelivery, theDeliveredTextDecidesTheOutcomeAndTheDwell) {
    struct Case {
        VoiceTypingInsertionResult::Status status;
        const char* outcome;
        double dwell;
    };
    const Case cases[] = {{VoiceTypingInsertionResult::Status::inserted, "inserted", 0.3},
                          {VoiceTypingInsertionResult::Status::copiedButCouldNotPaste, "copied_or_no_speech", 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        harness.textInserter.requests.clear();
        harness.textInserter.result.status = c.status;
        const QUuid session = dictate();
        ASSERT_EQ(harness.textInserter.requests.size(), 1);
        EXPECT_EQ(harness.textInserter.requests.front().text, u"Hello there."_s);
        EXPECT_TRUE(harness.voiceTypingDiagnostics.stages(session).contains(u"paste:started"_s));
        advance(c.dwell - 0.05);
        EXPECT_TRUE(fnSessionOpen());
        EXPECT_TRUE(fn_key_up_delivery::closedOutcome(harness.voiceTypingDiagnostics, session).isEmpty());
        advance(0.1);
        EXPECT_FALSE(fnSessionOpen());
        EXPECT_EQ(fn_key_up_delivery::closedOutcome(harness.voiceTypingDiagnostics, session),
                  QString::fromLatin1(c.outcome));
    }
}

// A dictation's text is finished as recognised text everywhere is: speech
// that only begins like a failure text is still pasted, and a loop of a
// repeated phrase is pasted once.
TEST_F(FnKeyUpDelivery, theFinishedTextIsPasted) {
    struct Case {
        QString heard;
        QString pasted;
    };
    const Case cases[] = {
        {u"Failed to reach them in time."_s, u"Failed to reach them in time."_s},
        {u"Error: the totals were wrong."_s, u"Error: the totals were wrong."_s},
        {u"we should go we should go we should go now"_s, u"we should go now"_s},
        {u"42."_s, u"42."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard.toStdString());
        {
            const std::lock_guard lock(transcriber.answers->mutex);
            transcriber.answers->answer = c.heard;
        }
        harness.textInserter.requests.clear();
        dictate();
        ASSERT_EQ(harness.textInserter.requests.size(), 1);
        EXPECT_EQ(harness.textInserter.requests.front().text, c.pasted);
        advance(1.3);
        ASSERT_FALSE(fnSessionOpen());
    }
}
