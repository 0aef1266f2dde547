// One attempt at a meeting window on each backend's real engine object over
// its scripted library: the language each is given, the Virevid call and
// its text filter, Qwen3-ASR's untranscribed windows, Parakeet's timed words,
// failed and hung calls.
#include "state/meeting/MeetingState.h"

#include "ScriptedParakeetEngine.h"
#include "StateHarness.h"

#include "core/TaskHandle.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "fakes/runtimes/mlx/qwen3/Qwen3Timeline.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceTimeline.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/virevid/VirevidContext.h"
#include "state/MeetingASRFailure.h"
#include "state/VirevidState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace meeting_chunk_backends_test {

using Outcome = MeetingChunkTranscriptionOutcome;
using ChunkText = MeetingState::MeetingChunkText;

// Two seconds of a steady level: loud enough for every scripted engine.
std::vector<float> loudWindow() {
    return std::vector<float>(32'000, 0.2f);
}

// Shared set-up for all the backends. A use function puts a loaded engine over its scripted
// library on the state and makes that backend active. attempt() then runs a window once and lets
// its error through, while start() takes the gated path with its retry and watchdog, which answers
// with an outcome instead.
class MeetingChunkBackends : public ::testing::Test {
protected:
    MeetingChunkBackends() {
        // The override is in place before makeState(), so the state is built with this gate.
        harness.transcriptionGateOverride = &gate;
        state = harness.makeState();
        state->setModelLoaded(true);
    }
    ~MeetingChunkBackends() override {
        // A call still held by a test is let go first, so that it cannot keep the state's
        // destruction waiting. The state then goes while the gate, the harness and the answers
        // still exist.
        holdWindows(*parakeetAnswers, false);
        state.reset();
    }

    MeetingState& meetings() { return state->meetings(); }

    void useVirevid() {
        state->setActiveBackend(u"virevid"_s);
        // The synthetic file is written for the state's current model, and the context is then
        // made from that path and stored directly on the state.
        const QString path = harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
        const VirevidContext::Services made = harness.modelLoads.virevidEngineServices();
        state->virevidContext = std::make_shared<VirevidContext>(made, VirevidContext::loadModel(made, path));
    }
    void useSenseVoice() {
        state->setActiveBackend(u"senseVoice"_s);
        harness.modelLoads.installSenseVoiceModel();
        const std::shared_ptr<SenseVoiceContext> engine = harness.modelLoads.makeSenseVoiceContext();
        // The load has to finish before the engine is handed over. ASSERT_TRUE returns from the
        // function it stands in, so this helper has to return void.
        runTask(engine->load(), std::chrono::seconds(30));
        ASSERT_TRUE(engine->isLoaded());
        state->senseVoiceContext = engine;
    }
    void useQwen3() {
        state->setActiveBackend(u"qwen3Asr17BMLX8Bit"_s);
        harness.modelLoads.installQwen3Model();
        const std::shared_ptr<Qwen3ASR17BContext> engine = harness.modelLoads.makeQwen3ASR17BContext();
        runTask(engine->load(), std::chrono::seconds(30));
        ASSERT_TRUE(engine->isLoaded());
        state->qwen3ASR17BContext = engine;
    }
    void useParakeet() {
        state->setActiveBackend(u"parakeet"_s);
        // The scripted engine and the tests share one answers object, so a test can change tokens,
        // failures or holding after the engine has been loaded.
        ASSERT_TRUE(parakeet_run::loadScriptedParakeet(harness, *state, parakeetAnswers));
    }

    ChunkText attempt(std::vector<float> samples = loudWindow()) {
        return runTask(meetings().transcribeMeetingChunkOnce(std::move(samples)), std::chrono::seconds(60));
    }
    // Returns while the window is still being worked on, so that a test can move the clock or
    // request a stop in the meantime. The default token can never be stopped.
    RunningTask<Outcome> start(std::vector<float> samples = loudWindow(), std::stop_token stop = {}) {
        return RunningTask<Outcome>(meetings().transcribeMeetingChunkGated(std::move(samples), stop));
    }
    static void settle() {
        // Several rounds are needed because handling one event can post the next. Five is a fixed
        // number, not a guarantee, so the tests wait with spinUntil for results that take longer.
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void advance(double seconds) {
        // Time passes only when a test moves this clock. Whatever has become due then gets its
        // turn in the event loop before the next check.
        harness.clock.advance(seconds);
        settle();
    }

    // Keeps the order of the log, so the tests can compare the lines by position.
    QStringList meetingLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[MeetingASR]"_s); });
        return lines;
    }

    LogCapture log;
    StateHarness harness;
    // Both clock arguments are the harness clock, so advance() moves the gate's time together with
    // the rest. The gate is declared after the harness it refers to and before the state that uses
    // it.
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    // Shared ownership lets the scripted engine and the fixture hold the same answers, whichever
    // of them goes first.
    std::shared_ptr<parakeet_run::ScriptedAnswerManager::Shared> parakeetAnswers =
        std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    std::unique_ptr<VirevidState> state;
};

// The language each engine is handed for the selected language.
TEST_F(MeetingChunkBackends, eachBackendIsGivenItsLanguageValue) {
    struct Case {
        QString language;
        std::optional<std::string> virevid;
        std::optional<QString> senseVoice;
    };
    // Both Chinese variants become plain "zh", so the script is not part of what the engine is
    // told, whereas Cantonese keeps its own code.
    const Case cases[] = {
        {u"zh-cn"_s, "zh", u"zh"_s}, {u"zh-tw"_s, "zh", u"zh"_s}, {u"yue"_s, "yue", u"yue"_s},
        {u"auto"_s, "auto", u"auto"_s}, {u"en"_s, "en", u"en"_s}, {u"ko"_s, "ko", u"ko"_s},
    };
    // Both engines are loaded once and the loop only switches the active backend. Their recorded
    // calls therefore pile up over the cases, which is why the checks look at the last call.
    useVirevid();
    useSenseVoice();
    // Running total of the expected detections. It is 0 up to "yue", becomes 1 at "auto" and has
    // to stay 1 for "en" and "ko".
    qsizetype virevidDetections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        state->setSelectedLanguageCode(c.language);

        state->setActiveBackend(u"virevid"_s);
        attempt();
        const std::vector<FakeVirevidRuntime::DecodeCall> decodes = harness.modelLoads.virevidRuntime.decodeCalls();
        ASSERT_FALSE(decodes.empty());
        // "auto" makes the engine detect the language before it decodes.
        const qsizetype detections =
            harness.modelLoads.virevidRuntime.calls().count(u"virevid_lang_auto_detect_with_state"_s);
        // For "auto" the detection call is counted instead of comparing the decode's language. For
        // the other languages the unchanged count proves that no detection ran.
        if (c.virevid == "auto") {
            EXPECT_EQ(detections, ++virevidDetections);
        } else {
            EXPECT_EQ(decodes.back().language, c.virevid);
            EXPECT_EQ(detections, virevidDetections);
        }

        state->setActiveBackend(u"senseVoice"_s);
        // The timeline says one word over the whole window, and the samples passed to the attempt
        // come from the same timeline, so the scripted library has speech to find in them.
        SenseVoiceTimeline timeline(32'000);
        timeline.say(0, 32'000, u"hello"_s);
        harness.modelLoads.senseVoiceRuntime.setTimeline(timeline);
        attempt(timeline.samples());
        const auto calls = harness.modelLoads.senseVoiceRuntime.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().language, c.senseVoice);
    }
}

// Qwen3-ASR takes the English name of a language rather than its code. For automatic detection the
// setting is absent, not an empty string or "auto".
TEST_F(MeetingChunkBackends, qwen3IsGivenTheLanguagesPromptNameAndNoneForAutomatic) {
    useQwen3();
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"en"_s, u"English"_s}, {u"zh-tw"_s, u"Chinese"_s}, {u"auto"_s, std::nullopt}};
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(language.toStdString());
        state->setSelectedLanguageCode(language);
        attempt();
        const auto calls = harness.modelLoads.qwen3Runtime.generationCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().settings.language, expected);
    }
}

// The vocabulary is the prompt, the accurate mode decodes with beam search.
TEST_F(MeetingChunkBackends, aVirevidWindowCarriesThePromptAndTheMode) {
    useVirevid();
    state->setSelectedLanguageCode(u"en"_s);
    // The vocabulary has one entry per line. Entries are trimmed, blank lines dropped and the rest
    // joined with a comma, so the prompt becomes "Murmurscribe, QCoro". It is seeded after the
    // state was built, so the value has to be picked up later than that.
    harness.settings.seed(u"customVocabulary"_s, u" Murmurscribe \n\nQCoro"_s);
    state->setTranscriptionMode(TranscriptionMode::accurate);
    attempt();
    const std::vector<FakeVirevidRuntime::DecodeCall> decodes = harness.modelLoads.virevidRuntime.decodeCalls();
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes.front().initialPrompt, std::optional<std::string>("Murmurscribe, QCoro"));
    EXPECT_EQ(decodes.front().params.strategy, VIREVID_SAMPLING_BEAM_SEARCH);
    EXPECT_EQ(decodes.front().language, std::optional<std::string>("en"));
}

// A credit line the model writes over silence is no speech.
TEST_F(MeetingChunkBackends, aVirevidCreditLineAloneIsSilence) {
    useVirevid();
    const std::string credit = u"字幕由Nimbusub.example社区提供"_s.toStdString();
    // Scripted decodes are used up in order, one for each attempt: the credit line first, then
    // real speech. The second shows that the filter lets ordinary text through and that its
    // leading space is trimmed.
    harness.modelLoads.virevidRuntime.decodes.push_back({{{credit, 0, 100}}, 0, {}, {}});
    harness.modelLoads.virevidRuntime.decodes.push_back({{{std::string(" Good morning."), 0, 100}}, 0, {}, {}});
    // Silence is an absent text, not an empty one.
    EXPECT_EQ(attempt().text, std::nullopt);
    EXPECT_EQ(attempt().text, std::optional<QString>(u"Good morning."_s));
}

TEST_F(MeetingChunkBackends, aFailedVirevidRunIsTheBackendsReportedFailure) {
    useVirevid();
    // No segments and a result of -1 make the library call itself fail, which has to be told apart
    // from a window without speech.
    harness.modelLoads.virevidRuntime.decodes.push_back({{}, -1, {}, {}});
    try {
        // The single attempt passes the failure on as an exception. Reaching the next line means
        // that nothing was thrown.
        attempt();
        ADD_FAILURE() << "the attempt succeeded";
    } catch (const MeetingASRFailure& failure) {
        EXPECT_EQ(failure.kind(), MeetingASRFailure::Kind::backendReportedFailure);
        EXPECT_EQ(failure.errorDescription(), u"Virevid inference backend reported a failure"_s);
    }
}

// Text with holes would read as complete: a window the engine left partly
// untranscribed fails at once, whatever else it holds, and is not retried.
TEST_F(MeetingChunkBackends, aQwen3WindowLeftPartlyUntranscribedFailsWithoutRetry) {
    useQwen3();
    state->setSelectedLanguageCode(u"en"_s);
    constexpr qint64 kSecond = 16'000;
    // The window lasts 40 s. Speech fills 0 to 20 s and 32 to 38 s, so the middle of the second
    // utterance lies at 35 s.
    Qwen3Timeline timeline(40 * kSecond);
    timeline.say(0, 20 * kSecond, u"The first part was heard."_s);
    timeline.say(32 * kSecond, 38 * kSecond, u"The second part was not."_s);
    harness.modelLoads.qwen3Runtime.setTimeline(timeline);
    // Every window that holds the second utterance's middle runs out of tokens.
    harness.modelLoads.qwen3Runtime.hitLimitWhen([](std::optional<qint64> start, qint64 count) {
        // The start counts as inside and the end as outside, so of two adjoining windows exactly
        // one holds the 35 s point. If 30 to 40 s is split in half, 30 to 35 s succeeds and 35 to
        // 40 s hits the limit again, so the split cannot rescue the utterance. A window without a
        // known start is never limited.
        return start && *start <= 35 * kSecond && *start + count > 35 * kSecond;
    });
    EXPECT_EQ(runTask(meetings().transcribeMeetingChunkGated(timeline.samples()), std::chrono::seconds(60)),
              Outcome::failed());
    // Exactly two lines are allowed: the count of lost windows and the reason for skipping the
    // retry. The number of windows is left open, since it depends on how the engine divides the
    // audio.
    const QStringList lines = meetingLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"[MeetingASR] Qwen3-ASR left "_s));
    EXPECT_TRUE(lines[0].endsWith(u" window(s) untranscribed after the split retry \u2014 failing the chunk"_s));
    EXPECT_EQ(lines[1], u"[MeetingASR] Deterministic chunk failure; retry skipped: Qwen3-ASR reached the per-chunk "
                        u"token limit before completion"_s);
    // The slot for the running task has to be empty again after a failure too.
    EXPECT_FALSE(meetings().meetingQwen3ASR17BTranscriptionTask);
}

// Tokens that start words give every word of the finished text its time,
// counted from the window's first sample; without token timings there are
// no words.
TEST_F(MeetingChunkBackends, parakeetWordsComeFromItsTokenTimings) {
    useParakeet();
    {
        std::lock_guard lock(parakeetAnswers->mutex);
        // The mark U+2581 opens a new word, and tokens without it continue the last one. These
        // four tokens therefore give two words, "Good" and "morning.", the full stop belonging to
        // the second. The inner scope gives the mutex back before the engine runs.
        parakeetAnswers->tokens = {u"\u2581Good"_s, u"\u2581mor"_s, u"ning"_s, u"."_s};
    }
    const ChunkText timed = attempt();
    ASSERT_EQ(timed.text, std::optional<QString>(u"Good morning."_s));
    ASSERT_TRUE(timed.words);
    ASSERT_EQ(timed.words->size(), 2);
    EXPECT_EQ(timed.words->at(0).charOffset, 0);
    // The offset counts characters in the finished text: four letters of "Good" and a space put
    // the second word at 5.
    EXPECT_EQ(timed.words->at(1).charOffset, 5);
    ASSERT_TRUE(timed.words->at(0).start && timed.words->at(1).end);
    EXPECT_NEAR(*timed.words->at(0).start, 0.0, 1e-9);
    EXPECT_LT(*timed.words->at(0).start, *timed.words->at(1).end);
    // The window holds 32,000 samples, 2 s at 16 kHz, and no word may end after it.
    EXPECT_LE(*timed.words->at(1).end, 2.0);

    {
        std::lock_guard lock(parakeetAnswers->mutex);
        // The tokens stay as they were, so the text does not change. The missing timings make the
        // words absent instead of giving an empty list or invented times.
        parakeetAnswers->withoutTokenTimings = true;
    }
    const ChunkText untimed = attempt();
    EXPECT_EQ(untimed.text, std::optional<QString>(u"Good morning."_s));
    EXPECT_EQ(untimed.words, std::nullopt);
    EXPECT_FALSE(meetings().meetingParakeetTranscriptionTask);
}

// A failed Parakeet run is tried again, and the retry's words arrive.
TEST_F(MeetingChunkBackends, aFailedParakeetRunIsRetriedWithItsWords) {
    useParakeet();
    {
        std::lock_guard lock(parakeetAnswers->mutex);
        parakeetAnswers->tokens = {u"\u2581Hello"_s, u"\u2581again"_s};
        // Only one failure is queued, so the first run throws and the second one finds the tokens.
        parakeetAnswers->failures.push_back(std::make_exception_ptr(std::runtime_error("toolkit hiccup")));
    }
    RunningTask<Outcome> task = start();
    // The retry line is awaited before the clock moves. If the clock moved earlier, the pause
    // before the retry might not have begun and the half second would be lost.
    ASSERT_TRUE(spinUntil([&] { return meetingLines().size() == 1; })) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(meetingLines().front().startsWith(u"[MeetingASR] Chunk transcription failed, retrying once: "_s));
    advance(0.5);
    ASSERT_TRUE(spinUntil([&] { return task.done(); }));
    const Outcome outcome = task.result();
    EXPECT_EQ(outcome.kind, Outcome::Kind::completed);
    EXPECT_EQ(outcome.text, std::optional<QString>(u"Hello again"_s));
    ASSERT_TRUE(outcome.words);
    EXPECT_EQ(outcome.words->size(), 2);
}

// The running call is the meeting's Parakeet task while it runs: the
// watchdog stops a hung one after 300 s, and a stopped window stops it.
TEST_F(MeetingChunkBackends, aHungParakeetCallIsStoppedByTheWatchdogOrTheWindow) {
    useParakeet();
    // Held windows do not return, so the call hangs until something stops it.
    holdWindows(*parakeetAnswers, true);
    RunningTask<Outcome> hung = start();
    ASSERT_TRUE(spinUntil([&] { return parakeet_run::windowsSeen(*parakeetAnswers) == 1; }));
    EXPECT_TRUE(meetings().meetingParakeetTranscriptionTask);
    // The two steps close in on the limit: after 299.9 s the call still has to be running, and the
    // last 0.1 s makes up the 300 s.
    advance(299.9);
    EXPECT_FALSE(hung.done());
    advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return hung.done(); }));
    EXPECT_EQ(hung.result(), Outcome::failed());
    // A stop by the watchdog counts as a deterministic failure, so the window is not run a second
    // time.
    EXPECT_EQ(meetingLines(), QStringList{u"[MeetingASR] Deterministic chunk failure; retry skipped: Transcription "
                                          u"backend stopped making progress and was cancelled"_s});
    EXPECT_FALSE(meetings().meetingParakeetTranscriptionTask);

    // Without this, lines from the first half would be mixed into the count at the end.
    log.clear();
    std::stop_source stop;
    RunningTask<Outcome> stopped = start(loudWindow(), stop.get_token());
    // The engine's window count goes on from the first half, so 2 means that the new call has
    // arrived. It is held as well, and the stop below meets a call that is really running.
    ASSERT_TRUE(spinUntil([&] { return parakeet_run::windowsSeen(*parakeetAnswers) == 2; }));
    stop.request_stop();
    ASSERT_TRUE(spinUntil([&] { return stopped.done(); }));
    EXPECT_EQ(stopped.result(), Outcome::failed());
    EXPECT_EQ(parakeet_run::windowsSeen(*parakeetAnswers), 2) << "a stopped window is not tried again";
    EXPECT_EQ(log.countStartingWith(u"[MeetingASR] Chunk failed after retry"_s), 0);
    // A stop by the window has to clear the task slot just as the watchdog's stop did.
    EXPECT_FALSE(meetings().meetingParakeetTranscriptionTask);
}

} // namespace meeting_chunk_backends_test
