/*
 * Checks how partial results from three speech engines turn into progress, remaining time and note
 * text, and how they keep a watchdog from firing. The chunk handlers post their work, so a test
 * calls the handler, lets `runPostedWork` deliver it and only then compares; the Parakeet progress
 * stream is instead followed to its end inside `runTask`. Time comes from the harness clock, which
 * the tests move by hand, and `runPostedWork` has to follow an advance before its effect can be
 * seen. Most tests start from a fresh `NoteRun`, so progress, estimates and preview do not carry
 * over between cases.
 */
#include "state/VirevidStateWatchdog.h"

#include "StateHarness.h"
#include "state/ProgressFractionStream.h"
#include "state/ProgressTicker.h"
#include "state/Qwen3ASR17BPartialResultAccumulator.h"
#include "core/OneShotResult.h"
#include "core/TaskHandle.h"
#include "library/record/Message.h"
#include "recognition/parakeet/engine/ParakeetTranscription.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "recognition/sensevoice/SenseVoiceTranscriptionResult.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "text/SenseVoicePartialPreview.h"
#include "state/engines/EngineRunsState.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <variant>

using namespace Qt::Literals::StringLiterals;

// Named, so that the helpers stay apart from those of the files compiled in
// the same batch.
namespace chunk_progress_tests {

// The default id is created anew on each call, so two plain notes never match by id; passing an id
// makes a deliberate duplicate. The default text is the placeholder that tests compare against to
// prove that nothing was written into the note.
std::shared_ptr<Message> makeNote(const QUuid& id = QUuid::createUuid(), const QString& text = u"Transcribing..."_s) {
    auto note = std::make_shared<Message>(id, u"t"_s, 1.0, MessageSourceType::recorded, std::nullopt);
    note->setText(text);
    return note;
}

// `processing` is the time spent since the run began, not the time of the latest chunk: successive
// reports in one run pass 12, 20, 28. The text is filled in so that a leak into the note would
// show up in a comparison.
ParakeetTranscriptionResult parakeetReport(int completed, int total, double processing) {
    ParakeetTranscriptionResult partial;
    partial.text = u"never shown"_s;
    partial.chunksCompleted = completed;
    partial.chunksTotal = total;
    partial.processingTime = processing;
    return partial;
}

// Only `text` keeps its surrounding blanks; the timestamped line is built from the trimmed text. A
// test that passes blanks therefore checks the trimming of the plain text alone. The time stamp is
// the same for each report, whatever chunk it stands for.
SenseVoiceTranscriptionResult senseVoiceReport(const QString& text, int completed, int total, double processing) {
    SenseVoiceTranscriptionResult partial;
    partial.text = text;
    partial.timestampedText = u"[00:00:00.000 --> 00:00:30.000]  "_s + text.trimmed();
    partial.chunksCompleted = completed;
    partial.chunksTotal = total;
    partial.processingTime = processing;
    return partial;
}

Qwen3ASR17BTranscriptionResult qwenReport(const QString& text, int completed, int total, double processing) {
    Qwen3ASR17BTranscriptionResult partial;
    partial.text = text;
    partial.chunksCompleted = completed;
    partial.chunksTotal = total;
    partial.processingTime = processing;
    return partial;
}

// A note being transcribed, listed, with its streaming preview open.
struct NoteRun {
    // The harness is declared before the state so that it is built first and destroyed last: the
    // state is made by it and the tests drive the state with its clock.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    std::shared_ptr<Message> note = makeNote();

    // The note has to be listed, be the current one and own the open preview, because the Qwen
    // projection checks all three before it writes. Tests for refused writes start here and take
    // one of these conditions away.
    NoteRun() {
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);
        state->engineRuns().startStreamingTranscription(note->id(), 1);
    }

    double progress() const { return state->progressTicker->transcriptionProgress(); }
    QString remaining() const { return state->progressTicker->estimatedRemainingTime(); }
};

// Both pointers are taken by value so that the coroutine's own frame keeps them alive while it is
// suspended. The answer comes solely from `outcome`, so cancelling a task handle does not end this
// wait; the test has to resolve it.
QCoro::Task<QString> engineAnswer(std::shared_ptr<OneShotResult<QString>> outcome, std::shared_ptr<QObject> anchor) {
    co_return co_await outcome->wait(*anchor);
}

// Turns the way a call ends into two flags a test can read without awaiting. `noProgress` is set
// for the watchdog's error alone; a normal answer or another exception sets just `done`. The flags
// are written after a suspension, so they must outlive the call.
QCoro::Task<> awaitCall(QCoro::Task<QString> call, bool* done, bool* noProgress) {
    try {
        co_await std::move(call);
    } catch (const TranscriptionBackendWatchdogError&) {
        *noProgress = true;
    } catch (...) {
    }
    *done = true;
}

// What the stream gives next: a fraction, its end, or a failure.
struct StreamEnd {};
struct StreamFailure {};
using StreamItem = std::variant<double, StreamEnd, StreamFailure>;

// Plays back a fixed list, one item per `next()`. A number is returned, `StreamFailure` is thrown
// out of the awaited call, and `StreamEnd` gives an empty optional even with items still queued
// behind it. That lets a test put a value after the end and prove that it was not read.
class ScriptedProgressStream final : public ProgressFractionStream {
public:
    explicit ScriptedProgressStream(std::deque<StreamItem> items) : m_items(std::move(items)) {}
    // Runs as the value at `index` is handed out.
    std::function<void(int index)> onValue;
    // Counts the numbers handed out, not ends or failures, so it tells how far the follower read.
    int served = 0;

    QCoro::Task<std::optional<double>> next() override {
        if (m_items.empty())
            co_return std::nullopt;
        // The item is copied and removed before it is looked at, so a failure is used up as well
        // and a further call would go on to the item behind it.
        const StreamItem item = m_items.front();
        m_items.pop_front();
        if (std::holds_alternative<StreamFailure>(item))
            throw std::runtime_error("stream failed");
        if (std::holds_alternative<StreamEnd>(item))
            co_return std::nullopt;
        // Called before the count goes up, so the index starts at 0, and before the value is
        // returned. Whatever the callback does, such as requesting a stop, has already happened
        // when the follower receives that value.
        if (onValue)
            onValue(served);
        ++served;
        co_return std::get<double>(item);
    }

private:
    std::deque<StreamItem> m_items;
};


// The handler only posts: nothing changes until the GUI thread runs the
// update, and then the progress rises with the chunks but never falls.
TEST(VirevidStateChunkProgress, parakeetReportsRaiseProgressAndNeverLowerIt) {
    NoteRun run;
    const auto handler = run.state->engineRuns().parakeetChunkHandler();
    handler(parakeetReport(1, 4, 12));
    EXPECT_EQ(run.progress(), 0.0) << "applied before the GUI thread ran it";
    runPostedWork();
    EXPECT_EQ(run.progress(), 0.25);
    // One chunk took 12 s and three are left: 12 / 1 * 3 = 36.
    EXPECT_EQ(run.state->smoothedETA(), 36.0);
    EXPECT_EQ(run.remaining(), u"36s"_s);
    EXPECT_EQ(run.note->text(), u"Transcribing..."_s) << "Parakeet's partial text is never shown";

    // Ahead of the chunks already (the stream said so): a report of 1 of 4
    // leaves it, and its estimate still goes through.
    run.state->setTranscriptionProgress(0.5);
    handler(parakeetReport(2, 4, 20));
    runPostedWork();
    EXPECT_EQ(run.progress(), 0.5);
    ASSERT_TRUE(run.state->smoothedETA().has_value());
    // The plain average would now give 20 / 2 * 2 = 20 s. The expected 25.2 lies between that and
    // the earlier 36, so a new estimate pulls the old one along instead of replacing it.
    EXPECT_NEAR(*run.state->smoothedETA(), 25.2, 1e-9);
    EXPECT_EQ(run.remaining(), u"25s"_s);

    // 3 of 4 is 0.75, above the 0.5 already shown, so this report raises the progress again.
    handler(parakeetReport(3, 4, 28));
    runPostedWork();
    EXPECT_EQ(run.progress(), 0.75);

    // A plan of nothing: no progress of its own, no estimate: the last stays.
    const std::optional<double> shownETA = run.state->smoothedETA();
    // With 0 of 0 both the fraction and the time per chunk would divide by zero, so the report
    // must be left out of both figures.
    handler(parakeetReport(0, 0, 30));
    runPostedWork();
    EXPECT_EQ(run.progress(), 0.75);
    EXPECT_EQ(run.state->smoothedETA(), shownETA);
}

// A report that arrives after the state has gone changes nothing and does not crash.
TEST(VirevidStateChunkProgress, aReportAfterTheStateIsGoneIsDropped) {
    StateHarness harness;
    auto state = harness.makeState();
    const auto handler = state->engineRuns().parakeetChunkHandler();
    // The ticker is held separately because the state is about to be destroyed, and the progress
    // still has to be readable afterwards.
    const std::shared_ptr<ProgressTicker> ticker = state->progressTicker;
    handler(parakeetReport(1, 2, 1));
    // The order matters: the report is posted while the state lives and delivered after it is
    // gone. Had it been applied, the ticker would show 1 / 2 = 0.5.
    state.reset();
    runPostedWork();
    EXPECT_EQ(ticker->transcriptionProgress(), 0.0);
}

// A bounded run's watchdog fires only after 300 s without a chunk report,
// however long the run as a whole takes.
TEST(VirevidStateChunkProgress, chunkReportsRenewTheWatchdog) {
    NoteRun run;
    auto outcome = std::make_shared<OneShotResult<QString>>();
    auto anchor = std::make_shared<QObject>();
    auto engineTask = std::make_shared<TaskHandle>();
    run.state->parakeetTranscriptionTask = engineTask;
    bool done = false;
    bool noProgress = false;
    // A QCoro task starts running as soon as it is created, so the watchdog is already waiting
    // before the clock first moves. The first argument is the engine's answer, the second the
    // handle that the watchdog cancels.
    QCoro::Task<> call = awaitCall(run.state->awaitTaskUnderWatchdog(engineAnswer(outcome, anchor), engineTask,
                                                                     ASRBackend::parakeet, 0, true),
                                   &done, &noProgress);
    const auto handler = run.state->engineRuns().parakeetChunkHandler();
    // Six steps of 250 s make 1500 s in total, five times the limit, with no single gap reaching
    // 300 s. The first `runPostedWork` gives the watchdog its chance to fire after the gap; the
    // second delivers the report before the clock moves again.
    for (int chunk = 1; chunk <= 6; ++chunk) {
        run.harness.clock.advance(250);
        runPostedWork();
        handler(parakeetReport(chunk, 10, 250.0 * chunk));
        runPostedWork();
    }
    ASSERT_FALSE(engineTask->isCancelled()) << "fired during a run that reported every 250 s";

    // Measured from the last report, 299 s is still within the limit, and two more seconds make
    // 301.
    run.harness.clock.advance(299);
    runPostedWork();
    EXPECT_FALSE(engineTask->isCancelled());
    run.harness.clock.advance(2);
    runPostedWork();
    EXPECT_TRUE(engineTask->isCancelled()) << "300 s without a report";

    // The engine answers only after the cancellation, and the call still ends with the watchdog's
    // error instead of returning the late text.
    outcome->resolve(u"late"_s);
    runPostedWork();
    EXPECT_TRUE(done);
    EXPECT_TRUE(noProgress);
}

// One report feeds several places: the note's text, the streaming text, the streaming timestamps,
// the progress and this engine's own estimator. The note's stored timestamped text is not among
// them, which the preset value "kept" makes visible.
TEST(VirevidStateChunkProgress, senseVoiceReportsShowTheTrimmedPartialText) {
    NoteRun run;
    run.note->setTimestampedText(u"kept"_s);
    // Shared between the handler and the test, so that the test can close the preview later while
    // the handler goes on using it.
    auto preview = std::make_shared<SenseVoicePartialPreview>(nullptr);
    const auto handler =
        run.state->engineRuns().senseVoiceChunkHandler(run.note->id(), preview, TranscriptionLanguage::english, false);
    handler(senseVoiceReport(u"  first words \n"_s, 1, 3, 6));
    EXPECT_EQ(run.note->text(), u"Transcribing..."_s);
    runPostedWork();
    EXPECT_EQ(run.note->text(), u"first words"_s);
    EXPECT_EQ(run.state->streamingAccumulatedText(), u"first words"_s);
    EXPECT_EQ(run.state->streamingTimestampedText(), u"[00:00:00.000 --> 00:00:30.000]  first words"_s);
    EXPECT_EQ(run.note->timestampedText(), u"kept"_s) << "the note's timestamped text is the result's";
    EXPECT_NEAR(run.progress(), 1.0 / 3.0, 1e-12);
    // 6 s for one chunk with two left: 6 / 1 * 2 = 12.
    EXPECT_EQ(run.state->smoothedETA(), 12.0);
    EXPECT_EQ(run.state->engineRuns().senseVoiceChunkETAEstimator.completedChunks, 1);
    EXPECT_EQ(run.state->engineRuns().parakeetChunkETAEstimator, ChunkedTranscriptionETAEstimator())
        << "another engine's estimator moved";

    // Nothing but blanks: the progress moves, the text shown stays.
    handler(senseVoiceReport(u" \n "_s, 2, 3, 12));
    runPostedWork();
    EXPECT_EQ(run.note->text(), u"first words"_s);
    EXPECT_NEAR(run.progress(), 2.0 / 3.0, 1e-12);

    // After the run's result closed the preview the text is left alone.
    preview->markClosed();
    // Closing the preview blocks the text alone: 3 of 3 still takes the progress to 1.0.
    handler(senseVoiceReport(u"first words and more"_s, 3, 3, 18));
    runPostedWork();
    EXPECT_EQ(run.note->text(), u"first words"_s);
    EXPECT_EQ(run.progress(), 1.0);
}

// A note recycled or deleted during the run, or a run without a note, takes
// nothing from a report: not the text, not even the progress.
TEST(VirevidStateChunkProgress, senseVoiceReportsForAMissingNoteChangeNothing) {
    enum class Missing { recycled, removed, noNoteID };
    for (const Missing missing : {Missing::recycled, Missing::removed, Missing::noNoteID}) {
        SCOPED_TRACE(static_cast<int>(missing));
        NoteRun run;
        std::optional<QUuid> id = run.note->id();
        if (missing == Missing::recycled)
            run.note->setIsDeleted(true);
        else if (missing == Missing::removed)
            run.state->setMessages({});
        else
            id.reset();
        // The starting value differs from both 0 and the report's 2 / 4 = 0.5, so neither a reset
        // nor an applied report could pass unnoticed.
        run.state->setTranscriptionProgress(0.1);
        const auto handler = run.state->engineRuns().senseVoiceChunkHandler(id, std::make_shared<SenseVoicePartialPreview>(nullptr),
                                                               TranscriptionLanguage::english, false);
        handler(senseVoiceReport(u"words"_s, 2, 4, 8));
        runPostedWork();
        EXPECT_EQ(run.progress(), 0.1);
        EXPECT_EQ(run.note->text(), u"Transcribing..."_s);
        EXPECT_EQ(run.state->streamingAccumulatedText(), QString());
        EXPECT_EQ(run.state->smoothedETA(), std::nullopt);
        EXPECT_EQ(run.state->engineRuns().senseVoiceChunkETAEstimator, ChunkedTranscriptionETAEstimator());
    }
}

// A second entry with the same id that is not recycled is the one written.
TEST(VirevidStateChunkProgress, senseVoiceReportsWriteTheFirstLiveNoteWithTheID) {
    NoteRun run;
    auto recycledCopy = makeNote(run.note->id(), u"old"_s);
    recycledCopy->setIsDeleted(true);
    // The recycled copy is put first, so a search that stopped at the first matching id would
    // write into it.
    run.state->setMessages({recycledCopy, run.note});
    const auto handler = run.state->engineRuns().senseVoiceChunkHandler(
        run.note->id(), std::make_shared<SenseVoicePartialPreview>(nullptr), TranscriptionLanguage::english, false);
    handler(senseVoiceReport(u"words"_s, 1, 2, 1));
    runPostedWork();
    EXPECT_EQ(recycledCopy->text(), u"old"_s);
    EXPECT_EQ(run.note->text(), u"words"_s);
}

// The stream's own value is shown even when it falls; a chunk report never
// lowers what the stream showed.
TEST(VirevidStateChunkProgress, parakeetStreamShowsItsOwnValues) {
    NoteRun run;
    // The second value is lower than the first, so ending on 0.4 shows that the stream's values
    // are taken as they come. The empty stop token passed along can never request a stop.
    auto stream = std::make_shared<ScriptedProgressStream>(std::deque<StreamItem>{0.5, 0.4});
    runTask(run.state->engineRuns().followParakeetProgressStream(stream, {}));
    EXPECT_EQ(run.progress(), 0.4);
    EXPECT_EQ(stream->served, 2);

    run.state->setTranscriptionProgress(0.5);
    // 1 of 4 is 0.25, below the 0.5 set just before, so the handler leaves the progress alone.
    run.state->engineRuns().parakeetChunkHandler()(parakeetReport(1, 4, 3));
    runPostedWork();
    EXPECT_EQ(run.progress(), 0.5);
}

// The projection is elapsed * (1 - fraction) / fraction. At 0.02 after 10 s that is 10 * 0.98 /
// 0.02 = 490 s, shown as 8m 10s. At 0.01 it would be 990 s, but the text stays empty. At 1.5 the
// formula turns negative and 0s is shown. The progress itself is passed on unchanged in each case,
// even above 1.
TEST(VirevidStateChunkProgress, parakeetStreamProjectsTheRemainingTime) {
    struct Case {
        const char* name;
        bool started;
        double elapsed;
        double fraction;
        QString remaining;
    };
    const Case cases[] = {
        {"0.02 after 10 s", true, 10, 0.02, u"8m 10s"_s},
        {"0.01 is too early to say", true, 10, 0.01, QString()},
        {"done", true, 10, 1.0, u"0s"_s},
        {"past done shows no negative time", true, 10, 1.5, u"0s"_s},
        {"no start time", false, 10, 0.5, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteRun run;
        // The start has to be read before the clock advances, so that the elapsed time is exactly
        // the case's value.
        if (c.started)
            run.state->transcriptionStartTime = run.harness.clock.monotonicSeconds();
        run.harness.clock.advance(c.elapsed);
        runPostedWork();
        runTask(run.state->engineRuns().followParakeetProgressStream(
            std::make_shared<ScriptedProgressStream>(std::deque<StreamItem>{c.fraction}), {}));
        EXPECT_EQ(run.progress(), c.fraction);
        EXPECT_EQ(run.remaining(), c.remaining);
        EXPECT_EQ(run.state->smoothedETA(), std::nullopt) << "the stream route has no smoothed estimate";
    }
}

// Values renew the watchdog; a failing stream ends the task quietly; a
// cancelled one takes no value that arrives after the cancellation.
TEST(VirevidStateChunkProgress, parakeetStreamEndsOnFailureOrCancellation) {
    {
        NoteRun run;
        // The 0.9 behind the failure would show in the progress if the follower went on reading
        // after the exception.
        auto stream = std::make_shared<ScriptedProgressStream>(
            std::deque<StreamItem>{0.2, StreamFailure{}, 0.9});
        EXPECT_NO_THROW(runTask(run.state->engineRuns().followParakeetProgressStream(stream, {})));
        EXPECT_EQ(run.progress(), 0.2);
    }
    {
        NoteRun run;
        std::stop_source stop;
        auto stream = std::make_shared<ScriptedProgressStream>(std::deque<StreamItem>{0.2, 0.3, 0.9});
        // The stop is requested while the second value, 0.3, is being handed out. The follower
        // thus receives it with the stop already set: the progress stays at 0.2, yet two values
        // count as served and 0.9 is never fetched.
        stream->onValue = [&](int index) {
            if (index == 1)
                stop.request_stop();
        };
        runTask(run.state->engineRuns().followParakeetProgressStream(stream, stop.get_token()));
        EXPECT_EQ(run.progress(), 0.2);
        EXPECT_EQ(stream->served, 2) << "read on after the cancellation";
    }
    {
        NoteRun run;
        auto stream = std::make_shared<ScriptedProgressStream>(std::deque<StreamItem>{0.2, StreamEnd{}, 0.9});
        runTask(run.state->engineRuns().followParakeetProgressStream(stream, {}));
        EXPECT_EQ(run.progress(), 0.2);
    }
    {
        NoteRun run;
        // A missing stream is accepted and simply ends the task.
        EXPECT_NO_THROW(runTask(run.state->engineRuns().followParakeetProgressStream(nullptr, {})));
    }
}

// The stream counterpart of the chunk report test: four gaps of 200 s add up to 800 s, well past
// the 300 s limit, and only the final silence of 301 s cancels the engine task.
TEST(VirevidStateChunkProgress, parakeetStreamValuesRenewTheWatchdog) {
    NoteRun run;
    auto outcome = std::make_shared<OneShotResult<QString>>();
    auto anchor = std::make_shared<QObject>();
    auto engineTask = std::make_shared<TaskHandle>();
    run.state->parakeetTranscriptionTask = engineTask;
    bool done = false;
    bool noProgress = false;
    QCoro::Task<> call = awaitCall(run.state->awaitTaskUnderWatchdog(engineAnswer(outcome, anchor), engineTask,
                                                                     ASRBackend::parakeet, 0, true),
                                   &done, &noProgress);
    for (int value = 1; value <= 4; ++value) {
        run.harness.clock.advance(200);
        runPostedWork();
        runTask(run.state->engineRuns().followParakeetProgressStream(
            std::make_shared<ScriptedProgressStream>(std::deque<StreamItem>{0.2 * value}), {}));
    }
    EXPECT_FALSE(engineTask->isCancelled());
    run.harness.clock.advance(301);
    runPostedWork();
    EXPECT_TRUE(engineTask->isCancelled());
    outcome->resolve(u"late"_s);
    runPostedWork();
    EXPECT_TRUE(noProgress);
}

// The first partial result shows at once; a burst that arrives while the
// next projection waits shows only its newest member, once.
TEST(VirevidStateChunkProgress, qwenBurstsShowTheNewestPartialOnce) {
    NoteRun run;
    // The accumulator gets the harness clock, so the 0.08 s between two projections passes only
    // when the test advances it.
    auto accumulator = std::make_shared<Qwen3ASR17BPartialResultAccumulator>(run.harness.clock);
    const auto handler =
        run.state->engineRuns().qwen3PartialResultHandler(accumulator, run.note->id(), TranscriptionLanguage::english, false);
    // Counts change signals rather than comparing texts, since a burst that was shown twice would
    // end with the same final text.
    int shownTexts = 0;
    QObject::connect(run.state.get(), &VirevidState::streamingAccumulatedTextChanged, run.state.get(),
                     [&] { ++shownTexts; });

    handler(qwenReport(u" one \n"_s, 1, 4, 2));
    runPostedWork();
    EXPECT_EQ(run.note->text(), u"one"_s);
    EXPECT_EQ(run.state->streamingAccumulatedText(), u"one"_s);
    EXPECT_EQ(run.progress(), 0.25);
    EXPECT_EQ(run.state->smoothedETA(), 6.0);
    EXPECT_EQ(shownTexts, 1);

    // Both reports arrive with the clock standing still, so neither may show yet. The second
    // replaces the first, and "one two" never reaches the note.
    handler(qwenReport(u"one two"_s, 1, 4, 2.01));
    handler(qwenReport(u"one two three"_s, 2, 4, 4));
    runPostedWork();
    EXPECT_EQ(run.note->text(), u"one"_s) << "projected before 0.08 s had passed";
    run.harness.clock.advance(0.08);
    runPostedWork();
    EXPECT_EQ(run.note->text(), u"one two three"_s);
    EXPECT_EQ(run.progress(), 0.5);
    EXPECT_EQ(shownTexts, 2);

    // Nothing is pending any more: later time shows nothing new.
    run.harness.clock.advance(1);
    runPostedWork();
    EXPECT_EQ(shownTexts, 2);
}

// Once the run has taken the accumulator's last result, a projection still
// waiting ends without a change, and later partials are refused.
TEST(VirevidStateChunkProgress, qwenProjectionsEndOnceTheRunStopsTheAccumulator) {
    NoteRun run;
    auto accumulator = std::make_shared<Qwen3ASR17BPartialResultAccumulator>(run.harness.clock);
    const auto handler =
        run.state->engineRuns().qwen3PartialResultHandler(accumulator, run.note->id(), TranscriptionLanguage::english, false);
    handler(qwenReport(u"one"_s, 1, 4, 2));
    runPostedWork();
    // This partial is accepted but has to wait, as no time has passed since "one" was shown. It is
    // the one that `closeTakingLatest` then returns, so the run does not lose it although it was
    // never displayed.
    handler(qwenReport(u"one two"_s, 2, 4, 4));
    runPostedWork();
    const std::optional<Qwen3ASR17BTranscriptionResult> kept = accumulator->closeTakingLatest();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->text, u"one two"_s);
    handler(qwenReport(u"one two three"_s, 3, 4, 6));
    // One second is far beyond the 0.08 s wait, so a projection that was still alive would have
    // written by now.
    run.harness.clock.advance(1);
    runPostedWork();
    EXPECT_EQ(run.note->text(), u"one"_s);
    EXPECT_EQ(run.progress(), 0.25);
}

// The projection writes only into the note whose preview is open and which
// is being transcribed and listed.
TEST(VirevidStateChunkProgress, qwenProjectionsNeedTheNotesOwnOpenPreview) {
    // Each value breaks one condition of the setup and leaves the others as they were, so a
    // refusal can be put down to that condition.
    enum class Change { previewClosed, otherPreview, otherTranscribing, recycled };
    for (const Change change :
         {Change::previewClosed, Change::otherPreview, Change::otherTranscribing, Change::recycled}) {
        SCOPED_TRACE(static_cast<int>(change));
        NoteRun run;
        const auto other = makeNote();
        switch (change) {
        case Change::previewClosed:
            run.state->engineRuns().stopStreamingTranscription();
            break;
        case Change::otherPreview:
            run.state->setStreamingMessageId(other->id());
            break;
        case Change::otherTranscribing:
            run.state->setCurrentTranscribingMessage(other);
            break;
        case Change::recycled:
            run.note->setIsDeleted(true);
            break;
        }
        auto accumulator = std::make_shared<Qwen3ASR17BPartialResultAccumulator>(run.harness.clock);
        // A first partial is projected without waiting, so delivering the posted work is enough
        // here and the clock need not move. If it were applied, the progress would be 0.5.
        run.state->engineRuns().qwen3PartialResultHandler(accumulator, run.note->id(), TranscriptionLanguage::english,
                                             false)(qwenReport(u"words"_s, 1, 2, 1));
        runPostedWork();
        EXPECT_EQ(run.note->text(), u"Transcribing..."_s);
        EXPECT_EQ(run.progress(), 0.0);
    }
}

// A cancelled or failed run leaves the latest partial text fully formatted
// in its note when the preview last showed an unformatted tail.
TEST(VirevidStateChunkProgress, closingThePreviewWritesTheFullFormattingBack) {
    // The text has to be long enough that growing it leaves an unformatted tail; the assertion on
    // `isShowingTail` below confirms this for the length chosen. A shorter text could make the
    // cases meaningless.
    const QString source = QString(21000, u'a');
    const QString grown = source + u" and a tail"_s;
    struct Case {
        const char* name;
        bool showTail;
        bool recycle;
        bool closeTwice;
        bool written;
    };
    // Only the first case writes. The others each remove one reason for it: no tail was shown, the
    // note is recycled, or the preview was closed beforehand.
    const Case cases[] = {
        {"tail shown", true, false, false, true},
        {"last update formatted in full", false, false, false, false},
        {"note recycled", true, true, false, false},
        {"closed already", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteRun run;
        // A conversion that leaves its mark, so the text written is known to
        // have been converted.
        SenseVoicePartialPreview preview([](const QString& text, const std::optional<QString>& timestamped,
                                            TranscriptionLanguage, bool) -> SenseVoicePartialPreview::Texts {
            return {text.toUpper(), timestamped};
        });
        ASSERT_TRUE(preview.update(source, u"[ts]"_s, TranscriptionLanguage::english, false));
        if (c.showTail) {
            ASSERT_TRUE(preview.update(grown, u"[ts2]"_s, TranscriptionLanguage::english, false));
        }
        ASSERT_EQ(preview.isShowingTail(), c.showTail);
        // A marker put in by hand after the updates, so that a write made by the closing step can
        // be told from text that was there before.
        run.note->setText(u"shown"_s);
        run.state->setStreamingAccumulatedText(u"shown"_s);
        if (c.recycle)
            run.note->setIsDeleted(true);
        if (c.closeTwice)
            preview.markClosed();

        run.state->engineRuns().closeSenseVoicePartialPreview(preview);
        EXPECT_TRUE(preview.isClosed());
        if (c.written) {
            // The whole grown text comes back in upper case, the head as well as the tail, which
            // proves that all of it went through the conversion.
            EXPECT_EQ(run.note->text(), grown.toUpper());
            EXPECT_EQ(run.state->streamingAccumulatedText(), grown.toUpper());
            EXPECT_EQ(run.state->streamingTimestampedText(), u"[ts2]"_s);
        } else {
            EXPECT_EQ(run.note->text(), u"shown"_s);
            EXPECT_EQ(run.state->streamingAccumulatedText(), u"shown"_s);
        }
        // The preview refuses updates after closing in all four cases, including those where
        // nothing was written back.
        EXPECT_FALSE(preview.update(grown, QString(), TranscriptionLanguage::english, false))
            << "a closed preview took an update";
    }
}

// Without a note being transcribed there is nowhere to write.
TEST(VirevidStateChunkProgress, closingThePreviewWithoutACurrentNoteWritesNothing) {
    NoteRun run;
    // The note stays listed and its preview stays open; only the link to the current note is cut.
    // The write-back therefore depends on that link.
    run.state->setCurrentTranscribingMessage(nullptr);
    SenseVoicePartialPreview preview(nullptr);
    const QString source = QString(21000, u'b');
    ASSERT_TRUE(preview.update(source, QString(), TranscriptionLanguage::english, false));
    // A single added character is enough to leave a tail, so the preview does have something to
    // write back when it is closed.
    ASSERT_TRUE(preview.update(source + u"c"_s, QString(), TranscriptionLanguage::english, false));
    ASSERT_TRUE(preview.isShowingTail());
    run.state->engineRuns().closeSenseVoicePartialPreview(preview);
    EXPECT_TRUE(preview.isClosed());
    EXPECT_EQ(run.note->text(), u"Transcribing..."_s);
}

} // namespace chunk_progress_tests
