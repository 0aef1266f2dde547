// One meeting window through the meetings slice on the harness's clock: the
// gate's wait, the model wait, the retry and its pause, the rebuild decision
// and the reserved backend. The system speech backend runs over the real
// capability service and engine on fake analysers; the Virevid backend
// without an engine object fails every attempt the same retryable way.
#include "state/meeting/MeetingState.h"

#include "StateHarness.h"
#include "StateSystemSpeech.h"

#include "core/TaskHandle.h"
#include "platform/speech/SpeechAnalyzer.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/VirevidState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace meeting_chunk_transcription_test {

using Outcome = MeetingChunkTranscriptionOutcome;

// One model poll per step: a little over the 50 ms between polls, so that
// rounding of the clock never leaves a poll waiting for another millisecond.
constexpr double kPollStep = 0.051;

const QString kVirevidUnavailable = u"Virevid inference context is unavailable"_s;

// The words of a scripted answer the analyser gave as one utterance of half
// a second: each word its share of the utterance, by its place in it.
QList<MeetingTimedWord> wordsOfAnHalfSecondUtterance(const QString& text) {
    const QStringList words = text.split(u' ');
    const double share = 0.5 / double(words.size());
    QList<MeetingTimedWord> timed;
    qsizetype offset = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        timed.append({offset, words[i].size(), share * double(i), share * double(i + 1)});
        offset += words[i].size() + 1;
    }
    return timed;
}

class MeetingChunkTranscription : public ::testing::Test {
protected:
    MeetingChunkTranscription() {
        harness.transcriptionGateOverride = &gate;
        speech.offer({u"en-US"_s}, {u"en-US"_s});
        state = std::make_unique<VirevidState>(speech.services(), true);
        state->setActiveBackend(u"appleSpeechTranscriber"_s);
        state->setSelectedLanguageCode(u"en"_s);
        state->setModelLoaded(true);
    }
    ~MeetingChunkTranscription() override {
        if (elsewhere)
            gate.release(*elsewhere);
        settle();
    }

    MeetingState& meetings() { return state->meetings(); }

    static std::vector<float> window() { return std::vector<float>(16'000, 0.1f); }

    RunningTask<Outcome> start(std::vector<float> samples = window(), std::stop_token stop = {}) {
        return RunningTask<Outcome>(meetings().transcribeMeetingChunkGated(std::move(samples), stop));
    }

    static void settle() {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void advance(double seconds) {
        harness.clock.advance(seconds);
        settle();
    }
    // Some other engine work holds the gate.
    void holdGateElsewhere() {
        elsewhere = runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
    }

    QStringList meetingLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[MeetingASR]"_s); });
        return lines;
    }
    std::size_t analyserRuns() const { return speech.analyzers.analyzers.size(); }
    // An analyser whose decoder fails: a run that a second attempt may mend
    // (an analyser that hears nothing is a silent window instead).
    void scriptFailedRun() {
        speech.script().resultError =
            SpeechAnalyzerError(SpeechAnalyzerError::Code::decodingFailed, u"The speech decoder failed."_s);
    }
    void scriptAnswer(const QString& text) { speech.script({FakeSystemSpeech::finalResult(text, 0, 0.5)}); }

    // The Virevid backend with its model marked loaded but no engine object:
    // every attempt throws the same retryable error, and a rebuild finds no
    // model file and answers false.
    void useVirevidWithoutEngine() { state->setActiveBackend(u"virevid"_s); }

    // One window whose two attempts fail, driven through its retry pause.
    Outcome failTwice() {
        RunningTask<Outcome> task = start();
        EXPECT_TRUE(spinUntil([&] { return meetingLines().size() > linesBefore(); }));
        advance(0.5);
        EXPECT_TRUE(spinUntil([&] { return task.done(); }));
        return task.result();
    }
    qsizetype linesBefore() const { return m_mark; }
    void mark() { m_mark = meetingLines().size(); }
    QStringList linesSinceMark() const { return meetingLines().mid(m_mark); }

    LogCapture log;
    StateHarness harness;
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    FakeSystemSpeech speech{harness};
    std::unique_ptr<VirevidState> state;
    std::optional<TranscriptionOperationGate::Lease> elsewhere;

private:
    qsizetype m_mark = 0;
};

// No samples is silence; nothing is asked of the backend, reserved or not.
TEST_F(MeetingChunkTranscription, anEmptyWindowIsSilenceWithoutTouchingTheBackend) {
    meetings().meetingContextRebuildTask = std::make_shared<TaskHandle>();
    EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated({})), Outcome::completed(std::nullopt, std::nullopt));
    EXPECT_EQ(meetingLines(), QStringList{});
    EXPECT_EQ(analyserRuns(), 0u);
}

TEST_F(MeetingChunkTranscription, aReservedBackendFailsTheWindowWithoutRecognition) {
    meetings().meetingContextRebuildTask = std::make_shared<TaskHandle>();
    EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated(window())), Outcome::failed());
    EXPECT_EQ(meetingLines(), QStringList{u"[MeetingASR] Backend context rebuild still in flight \u2014 chunk recorded "
                                          u"as failed without ASR"_s});
    EXPECT_EQ(analyserRuns(), 0u);
    EXPECT_FALSE(gate.activeLease().has_value());
}

// The analyser times its utterances only; their words share each span, so
// a pause between two of them still tells where a line begins.
TEST_F(MeetingChunkTranscription, theAnalysersUtterancesTimeTheWindowsWords) {
    speech.script({FakeSystemSpeech::finalResult(u"good morning"_s, 1.0, 1.0),
                   FakeSystemSpeech::finalResult(u"shall we start"_s, 4.0, 1.5)});
    const Outcome outcome = runTask(meetings().transcribeMeetingChunkGated(window()));
    ASSERT_EQ(outcome.kind, Outcome::Kind::completed);
    ASSERT_TRUE(outcome.text.has_value());
    ASSERT_TRUE(outcome.words.has_value()) << outcome.text->toStdString();
    ASSERT_EQ(outcome.words->size(), 5);
    EXPECT_EQ(outcome.words->at(0), (MeetingTimedWord{0, 4, 1.0, 1.5}));
    EXPECT_EQ(outcome.words->at(1), (MeetingTimedWord{5, 7, 1.5, 2.0}));
    EXPECT_EQ(outcome.words->at(2), (MeetingTimedWord{13, 5, 4.0, 4.5}));
    EXPECT_EQ(outcome.words->at(4), (MeetingTimedWord{22, 5, 5.0, 5.5}));
}

TEST_F(MeetingChunkTranscription, aWindowIsRecognisedBehindTheGateForAMeetingChunk) {
    scriptAnswer(u"hello there"_s);
    meetings().meetingChunkConsecutiveFailures = 2;
    EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated(window())),
              Outcome::completed(u"hello there"_s, wordsOfAnHalfSecondUtterance(u"hello there"_s)));
    EXPECT_TRUE(log.contains(u"[TranscriptionGate] acquired operation=meeting-chunk wait_ms=0 queued=0"_s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(meetings().meetingChunkConsecutiveFailures, 0);
    EXPECT_EQ(meetingLines(), QStringList{});
    EXPECT_FALSE(gate.activeLease().has_value());
}

// Work that holds the gate longer than the window's 30 s wait fails it.
TEST_F(MeetingChunkTranscription, aGateHeldPastThirtySecondsFailsTheWindow) {
    holdGateElsewhere();
    RunningTask<Outcome> task = start();
    ASSERT_TRUE(spinUntil([&] { return gate.queuedCount() == 1; }));
    advance(29.9);
    EXPECT_FALSE(task.done());
    advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return task.done(); }));
    EXPECT_EQ(task.result(), Outcome::failed());
    EXPECT_EQ(meetingLines(), QStringList{u"[MeetingASR] Chunk gate failed: Another model operation held the "
                                          u"transcription gate for too long"_s});
    EXPECT_EQ(analyserRuns(), 0u);
}

TEST_F(MeetingChunkTranscription, aWindowCancelledWhileQueuedFailsWithItsLine) {
    holdGateElsewhere();
    std::stop_source stop;
    RunningTask<Outcome> task = start(window(), stop.get_token());
    ASSERT_TRUE(spinUntil([&] { return gate.queuedCount() == 1; }));
    stop.request_stop();
    ASSERT_TRUE(spinUntil([&] { return task.done(); }));
    EXPECT_EQ(task.result(), Outcome::failed());
    EXPECT_EQ(meetingLines(),
              QStringList{u"[MeetingASR] Chunk cancelled while waiting for the transcription gate"_s});
    EXPECT_EQ(gate.queuedCount(), 0);
    EXPECT_EQ(analyserRuns(), 0u);
}

// The model that becomes loaded while the window waits is used at the next
// 50 ms poll.
TEST_F(MeetingChunkTranscription, aModelLoadedDuringTheWaitIsUsedAtTheNextPoll) {
    state->setModelLoaded(false);
    scriptAnswer(u"made it"_s);
    RunningTask<Outcome> task = start();
    for (int poll = 0; poll < 20; ++poll)
        advance(kPollStep);
    EXPECT_FALSE(task.done());
    EXPECT_EQ(analyserRuns(), 0u);
    state->setModelLoaded(true);
    advance(kPollStep);
    ASSERT_TRUE(spinUntil([&] { return task.done(); }));
    EXPECT_EQ(task.result(), Outcome::completed(u"made it"_s, wordsOfAnHalfSecondUtterance(u"made it"_s)));
    EXPECT_EQ(meetingLines(), QStringList{});
}

// A load error or 60 s without a model fail the window with the wait's line
// and the caller's; a stop ends the wait with the caller's line only.
TEST_F(MeetingChunkTranscription, aModelThatDoesNotBecomeReadyFailsTheWindow) {
    struct Case {
        const char* name;
        std::function<void(VirevidState&, std::stop_source&)> during;
        QStringList lines;
    };
    const QString notReady = u"[MeetingASR] Model not ready; skipping chunk"_s;
    const Case cases[] = {
        {"load error",
         [](VirevidState& waiting, std::stop_source&) { waiting.setModelLoadError(u"weights damaged"_s); },
         {u"[MeetingASR] Model load failed while waiting; failing chunk: weights damaged"_s, notReady}},
        {"still loading", [](VirevidState&, std::stop_source&) {},
         {u"[MeetingASR] Model still loading after 60s; failing chunk"_s, notReady}},
        {"stopped", [](VirevidState&, std::stop_source& stop) { stop.request_stop(); }, {notReady}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        state->setModelLoaded(false);
        state->setModelLoadError(std::nullopt);
        std::stop_source stop;
        RunningTask<Outcome> task = start(window(), stop.get_token());
        advance(kPollStep);
        c.during(*state, stop);
        int polls = 1;
        for (; !task.done() && polls < 1300; ++polls)
            advance(kPollStep);
        ASSERT_TRUE(spinUntil([&] { return task.done(); }));
        EXPECT_EQ(task.result(), Outcome::failed());
        EXPECT_EQ(meetingLines(), c.lines);
        EXPECT_EQ(analyserRuns(), 0u);
        if (std::string(c.name) == "still loading") {
            EXPECT_GE(polls, 1200) << "the wait gave up before 60 s";
        }
    }
}

// A failed attempt is tried once more after 0.5 s; its success clears the
// count of failed windows.
TEST_F(MeetingChunkTranscription, aFailedAttemptIsRetriedOnceAfterHalfASecond) {
    scriptFailedRun();
    scriptAnswer(u"second time lucky"_s);
    meetings().meetingChunkConsecutiveFailures = 3;
    RunningTask<Outcome> task = start();
    ASSERT_TRUE(spinUntil([&] { return meetingLines().size() == 1; })) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(meetingLines().front().startsWith(u"[MeetingASR] Chunk transcription failed, retrying once: "_s));
    advance(0.499);
    EXPECT_EQ(analyserRuns(), 1u);
    EXPECT_FALSE(task.done());
    advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return task.done(); }));
    EXPECT_EQ(task.result(), Outcome::completed(u"second time lucky"_s, wordsOfAnHalfSecondUtterance(u"second time lucky"_s)));
    EXPECT_EQ(analyserRuns(), 2u);
    EXPECT_EQ(meetings().meetingChunkConsecutiveFailures, 0);
    EXPECT_EQ(meetingLines().size(), 1);
}

// A stop during the pause ends the window without counting it.
TEST_F(MeetingChunkTranscription, aStopDuringTheRetryPauseFailsWithoutCounting) {
    scriptFailedRun();
    meetings().meetingChunkConsecutiveFailures = 1;
    std::stop_source stop;
    RunningTask<Outcome> task = start(window(), stop.get_token());
    ASSERT_TRUE(spinUntil([&] { return meetingLines().size() == 1; }));
    advance(0.25);
    stop.request_stop();
    ASSERT_TRUE(spinUntil([&] { return task.done(); }));
    EXPECT_EQ(task.result(), Outcome::failed());
    EXPECT_EQ(meetingLines().size(), 1) << meetingLines().join(u'\n').toStdString();
    EXPECT_EQ(meetings().meetingChunkConsecutiveFailures, 1);
    EXPECT_EQ(analyserRuns(), 1u);
    EXPECT_FALSE(meetings().lastMeetingASRContextRebuild.has_value());
}

// Errors that fail the same way every time are not tried again, and leave
// the count of failed windows as it was.
TEST_F(MeetingChunkTranscription, deterministicFailuresSkipTheRetry) {
    struct Case {
        const char* name;
        QString backend;
        QString language;
        QString line;
    };
    const Case cases[] = {
        {"model refuses the language", u"virevid"_s, u"mai"_s,
         u"[MeetingASR] Deterministic chunk failure; retry skipped: mai: The selected model does not support this "
         u"language (virevid)"_s},
        {"analyser has no locale for it", u"appleSpeechTranscriber"_s, u"de"_s,
         u"[MeetingASR] Deterministic chunk failure; retry skipped: de: The selected model does not support this "
         u"language (Apple Speech)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        state->setActiveBackend(c.backend);
        state->setSelectedLanguageCode(c.language);
        meetings().meetingChunkConsecutiveFailures = 4;
        EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated(window())), Outcome::failed());
        EXPECT_EQ(meetingLines(), QStringList{c.line});
        EXPECT_EQ(meetings().meetingChunkConsecutiveFailures, 4);
        EXPECT_EQ(analyserRuns(), 0u);
        EXPECT_FALSE(meetings().lastMeetingASRContextRebuild.has_value());
    }
}

// A call that makes no progress for 300 s ends with the watchdog's error,
// which is never retried.
TEST_F(MeetingChunkTranscription, aHungCallEndsWithTheWatchdogAndNoRetry) {
    speech.script({FakeSystemSpeech::finalResult(u"late"_s, 0, 0.5)}).holdResults = true;
    meetings().meetingChunkConsecutiveFailures = 2;
    RunningTask<Outcome> task = start();
    ASSERT_TRUE(spinUntil([&] { return analyserRuns() == 1; }));
    advance(299.9);
    EXPECT_FALSE(task.done());
    advance(0.1);
    // The analyser answers only after the watchdog fired: its answer counts for nothing.
    speech.analyzers.analyzers.front()->release();
    ASSERT_TRUE(spinUntil([&] { return task.done(); }));
    EXPECT_EQ(task.result(), Outcome::failed());
    EXPECT_EQ(meetingLines(), QStringList{u"[MeetingASR] Deterministic chunk failure; retry skipped: Transcription "
                                          u"backend stopped making progress and was cancelled"_s});
    EXPECT_EQ(analyserRuns(), 1u);
    EXPECT_EQ(meetings().meetingChunkConsecutiveFailures, 2);
}

// Retry failures 30 s apart: the first window starts the one rebuild of the
// next 90 s, measured from its start; the others only count.
TEST_F(MeetingChunkTranscription, retryFailuresStartAtMostOneRebuildInNinetySeconds) {
    useVirevidWithoutEngine();
    const QString retry = u"[MeetingASR] Chunk transcription failed, retrying once: "_s + kVirevidUnavailable;
    const QString rebuilding =
        u"[MeetingASR] Rebuilding virevid inference context to clear suspected poisoned state"_s;
    const QString dropped = u"[MeetingASR] Context rebuild did not recover this chunk \u2014 dropped"_s;
    const auto counted = [](int n) {
        return u"[MeetingASR] Chunk failed after retry (consecutive #%1): "_s.arg(n) + kVirevidUnavailable;
    };

    mark();
    EXPECT_EQ(failTwice(), Outcome::failed());
    EXPECT_EQ(linesSinceMark(), (QStringList{retry, counted(1), rebuilding, dropped}));
    ASSERT_TRUE(meetings().lastMeetingASRContextRebuild.has_value());
    const double rebuiltAt = *meetings().lastMeetingASRContextRebuild;
    EXPECT_FALSE(meetings().meetingContextRebuildTask) << "an answer in time frees the backend";

    advance(29.5);
    mark();
    EXPECT_EQ(failTwice(), Outcome::failed());
    EXPECT_EQ(linesSinceMark(), (QStringList{retry, counted(2)}));

    // Exactly 90 s after the rebuild started: still inside its span.
    advance(90 - 30 - 0.5);
    mark();
    EXPECT_EQ(failTwice(), Outcome::failed());
    EXPECT_EQ(linesSinceMark(), (QStringList{retry, counted(3)}));
    EXPECT_EQ(*meetings().lastMeetingASRContextRebuild, rebuiltAt);

    advance(0.001);
    mark();
    EXPECT_EQ(failTwice(), Outcome::failed());
    EXPECT_EQ(linesSinceMark(), (QStringList{retry, counted(4), rebuilding, dropped}));
    EXPECT_GT(*meetings().lastMeetingASRContextRebuild, rebuiltAt + 90);
}

// A rebuild that answers after 100 s: its window gives up at 90 s, the
// backend stays reserved for the windows after it, and the late answer
// frees it.
TEST_F(MeetingChunkTranscription, aLateRebuildReservesTheBackendUntilItEnds) {
    useVirevidWithoutEngine();
    harness.modelLoads.holdVirevidLoads = true;
    harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
    const QString reserved =
        u"[MeetingASR] Backend context rebuild still in flight \u2014 chunk recorded as failed without ASR"_s;
    const QString late = u"[MeetingASR] Late context rebuild completed \u2014 backend released"_s;

    RunningTask<Outcome> first = start();
    ASSERT_TRUE(spinUntil([&] { return meetingLines().size() == 1; }));
    advance(0.5);
    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }))
        << meetingLines().join(u'\n').toStdString();
    mark();
    advance(89.9);
    EXPECT_FALSE(first.done());
    advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return first.done(); }));
    EXPECT_EQ(first.result(), Outcome::failed());
    EXPECT_EQ(linesSinceMark(),
              (QStringList{u"[MeetingASR] Context rebuild did not return within 90s \u2014 backend reserved until it "
                           u"does"_s,
                           u"[MeetingASR] Context rebuild did not recover this chunk \u2014 dropped"_s}));
    EXPECT_FALSE(gate.activeLease().has_value()) << "the lease goes with the window";
    ASSERT_TRUE(meetings().meetingContextRebuildTask);

    mark();
    EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated(window())), Outcome::failed());
    EXPECT_EQ(linesSinceMark(), QStringList{reserved});

    advance(10);
    harness.modelLoads.finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return log.contains(late); })) << meetingLines().join(u'\n').toStdString();
    EXPECT_FALSE(meetings().meetingContextRebuildTask);
    ASSERT_TRUE(state->virevidContext) << "the late rebuild still installed its context";

    mark();
    EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated(window())).kind, Outcome::Kind::completed);
    EXPECT_EQ(linesSinceMark(), QStringList{});
}

// A rebuild that answers true in time gets a third attempt, whose success
// clears the count.
TEST_F(MeetingChunkTranscription, aRebuildThatRecoversTheWindowClearsTheCount) {
    useVirevidWithoutEngine();
    harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
    meetings().meetingChunkConsecutiveFailures = 5;
    mark();
    EXPECT_EQ(failTwice().kind, Outcome::Kind::completed);
    EXPECT_EQ(linesSinceMark(),
              (QStringList{u"[MeetingASR] Chunk transcription failed, retrying once: "_s + kVirevidUnavailable,
                           u"[MeetingASR] Chunk failed after retry (consecutive #6): "_s + kVirevidUnavailable,
                           u"[MeetingASR] Rebuilding virevid inference context to clear suspected poisoned state"_s,
                           u"[MeetingASR] Context rebuild recovered this chunk"_s}));
    EXPECT_EQ(meetings().meetingChunkConsecutiveFailures, 0);
    EXPECT_FALSE(meetings().meetingContextRebuildTask);
}

// A window of a Parakeet meeting without its model, late in the stop: no
// reload fits the stop's budget, so the window fails before any wait or
// attempt.
TEST_F(MeetingChunkTranscription, aParakeetWindowBeyondTheStopBudgetFailsWithoutAnAttempt) {
    state->setActiveBackend(u"parakeet"_s);
    const FakeClock& clock = harness.clock;
    meetings().meetingStopStartedUptime = [&clock]() -> std::optional<double> {
        return clock.monotonicSeconds() - 299.5;
    };
    EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated(window())), Outcome::failed());
    EXPECT_EQ(meetingLines(), QStringList{u"[MeetingASR] Parakeet model not loaded \u2014 chunk failed without ASR "
                                          u"(stop_budget_exhausted)"_s});
    EXPECT_EQ(meetings().meetingChunkConsecutiveFailures, 0);
}

} // namespace meeting_chunk_transcription_test
