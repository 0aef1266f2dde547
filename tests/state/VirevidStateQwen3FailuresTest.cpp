// What an incomplete Qwen3-ASR run leaves in its note: the windows the
// engine gave up on, a cancellation and every other error, for a first
// transcription and for a re-transcription; then the same through a real
// engine run.
#include "Qwen3RunScene.h"

#include "state/ReTranscriptionSnapshot.h"
#include "core/CancelledError.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "state/engines/EngineRunsState.h"

using namespace Qt::Literals::StringLiterals;
using qwen3_run::Qwen3RunScene;

namespace qwen3_failures_test {

// Serves as both the text and the raw text of a note before its re-transcription, so a test can
// tell a kept transcript from a new one by plain comparison.
const QString kEarlier = u"Earlier words."_s;
// Five timed lines with a long pause after the second: one paragraph break.
const QString kTimedLines = u"[00:00:00.000 --> 00:00:20.000] 我们今天开会\n"
                            u"[00:00:20.000 --> 00:00:46.000] 讨论预算\n"
                            u"[00:00:46.000 --> 00:00:50.000] 销售很好\n"
                            u"[00:00:50.000 --> 00:01:00.000] 成本没有变化\n"
                            u"[00:01:00.000 --> 00:01:01.000] 谢谢大家\n"_s;

// Sets up the note and the preview that the failure handling works on. startCase comes first,
// because openPreview needs the note's id. Notes, snapshots and the preview live in the shared
// state, so a test that loops over cases has to clear them at the end of each round.
class VirevidStateQwen3Failures : public Qwen3RunScene {
protected:
    // A note being transcribed; when `reTranscribing`, it held a real
    // transcript whose snapshot the dispatch took.
    std::shared_ptr<Message> startCase(bool reTranscribing, MessageSourceType source = MessageSourceType::recorded) {
        const std::shared_ptr<Message> note = startNoteSeconds(2.0, source);
        // The old text and status are written before the snapshot is taken, so that the snapshot
        // holds them and not the placeholder of the new run. The check is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value.
        if (reTranscribing) {
            note->setText(kEarlier);
            note->setRawText(kEarlier);
            note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
            EXPECT_TRUE(state->dispatch().captureReTranscriptionSnapshot(*note));
        }
        return note;
    }
    void openPreview(const Message& note, const QString& text) {
        state->engineRuns().startStreamingTranscription(note.id(), 1);
        state->setStreamingAccumulatedText(text);
    }
    // The run's own status texts: cancelled, failed.
    bool anyRunStatus() const {
        // Searches every status shown since the list was last cleared, not just the latest one, so
        // a run status that was quickly replaced is still found.
        return std::any_of(harness.statusBar.statusTexts.cbegin(), harness.statusBar.statusTexts.cend(),
                           [](const QString& text) {
                               return text == u"Transcription cancelled"_s ||
                                      text.startsWith(u"Transcription failed: "_s);
                           });
    }
};

// Builds what the engine would have reported part way. text may run ahead of completedText, which
// holds finished windows only: "one two three fo" against "one two three". The two counts give the
// coverage after an error, so 3 of 4 becomes 0.75. Nothing checks that the values agree with each
// other.
Qwen3ASR17BTranscriptionResult partial(const QString& text, const QString& completedText, int completed, int total,
                                       const QString& timestampedText = QString()) {
    Qwen3ASR17BTranscriptionResult result;
    result.text = text;
    result.timestampedText = timestampedText;
    result.completedText = completedText;
    result.chunksCompleted = completed;
    result.chunksTotal = total;
    return result;
}

// Returns an accumulator that has been offered at most one result. Without a result it stays
// empty, as when a run stops before the engine reports anything.
std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulatorWith(
    const Clock& clock, const std::optional<Qwen3ASR17BTranscriptionResult>& latest) {
    auto accumulator = std::make_shared<Qwen3ASR17BPartialResultAccumulator>(clock);
    if (latest)
        accumulator->offer(*latest, EngineRunsState::qwen3PartialProjectionInterval);
    return accumulator;
}

} // namespace qwen3_failures_test

using qwen3_failures_test::kEarlier;
using qwen3_failures_test::kTimedLines;
using qwen3_failures_test::partial;
using qwen3_failures_test::VirevidStateQwen3Failures;

// Failed windows are recorded on the receipt; a re-transcription then keeps
// its previous transcript, a first transcription commits the rest.
TEST_F(VirevidStateQwen3Failures, failedWindowsDecideWhatTheNoteKeeps) {
    using Step = EngineRunsState::EngineRunStep;
    // One row per outcome. Ranges and duration are in seconds. coverageBefore is put on the
    // receipt before the call, while segmentation and coverage are what it must hold afterwards.
    // An empty line or status means that none may appear.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> failed;
        double duration;
        bool reTranscribing;
        std::optional<double> coverageBefore;
        QString segmentation;
        std::optional<double> coverage;
        Step step;
        QString line;
        QString status;
    };
    const QString bounded = u"qwen3_bounded_30s_low_energy_chunks"_s;
    // Coverage is the share of the audio that was not lost: 30 s of 120 s gives 0.75, and 30 s
    // twice out of 150 s gives 0.6. A value already on the receipt is only ever lowered, so 0.5
    // stays 0.5 although this run alone would give 0.75. A duration of zero cannot be divided by,
    // so the coverage stays unset, yet the failed window is still recorded. Ranges keep the
    // engine's order and are not sorted.
    const Case cases[] = {
        {"one window of a first transcription", {{30.0, 60.0}}, 120.0, false, std::nullopt,
         bounded + u";failed_windows=1;failed_ranges_s=30.0-60.0"_s, 0.75, Step::proceed,
         u"[Qwen3ASR17B] 1 window(s) exceeded the token limit after the split retry \u2014 30.0s of 120.0s not "
         u"transcribed; committing the rest"_s,
         u"Transcription finished with 1 untranscribed segment(s)"_s},
        {"one window of a re-transcription", {{30.0, 60.0}}, 120.0, true, std::nullopt,
         bounded + u";failed_windows=1;failed_ranges_s=30.0-60.0"_s, 0.75, Step::ended,
         u"[Qwen3ASR17B] 1 window(s) exceeded the token limit during re-transcription \u2014 keeping the previous "
         u"transcript (30.0s of 120.0s would have been lost)"_s,
         u"Re-transcription incomplete (1 segment(s) failed) \u2014 previous transcript kept"_s},
        {"two ranges in the engine's order", {{90.0, 120.0}, {30.0, 60.0}}, 150.0, false, std::nullopt,
         bounded + u";failed_windows=2;failed_ranges_s=90.0-120.0,30.0-60.0"_s, 0.6, Step::proceed,
         u"[Qwen3ASR17B] 2 window(s) exceeded the token limit after the split retry \u2014 60.0s of 150.0s not "
         u"transcribed; committing the rest"_s,
         u"Transcription finished with 2 untranscribed segment(s)"_s},
        {"a lower coverage stays", {{30.0, 60.0}}, 120.0, false, 0.5,
         bounded + u";failed_windows=1;failed_ranges_s=30.0-60.0"_s, 0.5, Step::proceed,
         u"[Qwen3ASR17B] 1 window(s) exceeded the token limit after the split retry \u2014 30.0s of 120.0s not "
         u"transcribed; committing the rest"_s,
         u"Transcription finished with 1 untranscribed segment(s)"_s},
        {"no length leaves the coverage", {{0.0, 1.5}}, 0.0, false, std::nullopt,
         u"qwen3_single_pass;failed_windows=1;failed_ranges_s=0.0-1.5"_s, std::nullopt, Step::proceed,
         u"[Qwen3ASR17B] 1 window(s) exceeded the token limit after the split retry \u2014 1.5s of 0.0s not "
         u"transcribed; committing the rest"_s,
         u"Transcription finished with 1 untranscribed segment(s)"_s},
        {"no failed window", {}, 120.0, true, 0.9, bounded, 0.9, Step::proceed, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the status texts are shared by all rows, and the checks below count entries,
        // so both start empty in each round.
        log.clear();
        harness.statusBar.statusTexts.clear();
        const std::shared_ptr<Message> note = startCase(c.reTranscribing);
        // Writes the base segmentation to which the failed windows are later appended. The
        // duration decides it: 120 s gives the bounded form, 0 s the single pass.
        state->dispatch().recordQwen3Segmentation(c.duration);
        ASSERT_TRUE(note->asrRouteReceipt());
        // The receipt is changed as a copy and set again. This happens after the segmentation is
        // recorded, so the coverage starts from the row's value whatever that step left there.
        ASRRouteReceipt receipt = *note->asrRouteReceipt();
        receipt.inputCoverageRatio = c.coverageBefore;
        note->setAsrRouteReceipt(receipt);
        // The preview is opened even though it has no text, so that the check further down can
        // tell whether the call closed it.
        openPreview(*note, QString());

        Qwen3ASR17BTranscriptionResult result;
        result.text = u"the rest"_s;
        result.failedWindowsSeconds = c.failed;
        EXPECT_EQ(state->engineRuns().applyQwen3FailedWindows(result, c.duration), c.step);

        EXPECT_EQ(note->asrRouteReceipt()->segmentation, c.segmentation);
        // Presence is compared first and the values only when both exist, so a missing coverage is
        // reported as a failure instead of being read from an empty optional.
        EXPECT_EQ(note->asrRouteReceipt()->inputCoverageRatio.has_value(), c.coverage.has_value());
        if (c.coverage && note->asrRouteReceipt()->inputCoverageRatio) {
            EXPECT_NEAR(*note->asrRouteReceipt()->inputCoverageRatio, *c.coverage, 1e-9);
        }
        // Counting by prefix also catches an extra engine line that a search for the expected text
        // alone would miss.
        EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B]"_s), c.line.isEmpty() ? 0 : 1);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(log.contains(c.line));
        }
        EXPECT_EQ(harness.statusBar.statusTexts, c.status.isEmpty() ? QStringList() : QStringList{c.status});
        // Only a re-transcription that keeps its transcript ends the preview here.
        EXPECT_EQ(state->isStreamingTranscription(), c.step == Step::proceed);
        // The old text must still be there even when the step is proceed, since this call only
        // decides and leaves the commit to its caller. The snapshot is marked as failed only when
        // the run ends here.
        if (c.reTranscribing) {
            EXPECT_EQ(note->text(), kEarlier);
            EXPECT_NE(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
            EXPECT_EQ(state->dispatch().reTranscriptionSnapshots.value(note->id())->runFailed, c.step == Step::ended);
        }
        // Rows that proceed leave the preview open, so it is closed here before the next note is
        // started.
        state->engineRuns().stopStreamingTranscription();
        state->dispatch().reTranscriptionSnapshots.clear();
    }
}

// A cancellation or an error: the text recognised so far, the finished
// windows, the previous transcript or a failed note, by case.
TEST_F(VirevidStateQwen3Failures, cancellationsAndErrorsKeepWhatTheCaseAllows) {
    // Created once and shared by the rows. Copies of an exception_ptr compare equal when they
    // refer to the same exception object, which is what lets the end of the loop recognise a
    // cancellation with ==.
    const std::exception_ptr cancelled = std::make_exception_ptr(CancelledError());
    const Qwen3ASR17BError engineError = Qwen3ASR17BError::transcriptionFailed(u"window broke"_s);
    const std::exception_ptr failed = std::make_exception_ptr(engineError);
    const std::exception_ptr timedOut =
        std::make_exception_ptr(TranscriptionBackendWatchdogError::noProgressTimeout());
    const QString failedLine = u"[Qwen3ASR17B] Transcription error: "_s + engineError.userText();
    const QString failedStatus = u"Transcription failed: "_s + engineError.userText();
    const QString timeoutText = TranscriptionBackendWatchdogError::noProgressTimeout().userText();

    // The inputs are the error, the kind of note, the last partial result and the preview text;
    // the rest is what must come out. An absent detail or coverage is not checked. lines is the
    // complete set of engine log lines, not a selection.
    struct Case {
        const char* what;
        std::exception_ptr error;
        bool reTranscribing;
        MessageSourceType source;
        std::optional<Qwen3ASR17BTranscriptionResult> latest;
        QString preview;
        // None: not looked at for a failed note; any other must not keep
        // its placeholder.
        std::optional<QString> text;
        MessageTranscriptionStatus status;
        std::optional<QString> detail;
        QStringList lines;
        // Empty: the run shows nothing of its own.
        QString statusText;
        std::optional<double> coverage;
    };
    // The rows differ in what may be kept. A cancellation keeps all recognised text, trimmed, and
    // turns to the preview if the partial is blank. An error keeps finished windows only: "one two
    // three fo" is cut to "one two three", 13 characters, while "one" with no finished window
    // leaves a failed note. A dictation keeps its preview text even after an error. A
    // re-transcription ignores the partial and returns to the earlier transcript in both
    // situations.
    const Case cases[] = {
        {"cancelled with text so far", cancelled, false, MessageSourceType::recorded,
         partial(u"  alpha beta "_s, u"alpha"_s, 1, 2), QString(), u"alpha beta"_s, MessageTranscriptionStatus::normal,
         std::nullopt, {u"[Qwen3ASR17B] Transcription cancelled"_s}, u"Transcription cancelled"_s, std::nullopt},
        {"cancelled, an empty partial gives way to the preview", cancelled, false, MessageSourceType::recorded,
         partial(u"   "_s, QString(), 0, 2), u" shown words \n"_s, u"shown words"_s, MessageTranscriptionStatus::normal,
         std::nullopt, {u"[Qwen3ASR17B] Transcription cancelled"_s}, u"Transcription cancelled"_s, std::nullopt},
        {"cancelled with nothing recognised", cancelled, false, MessageSourceType::recorded, std::nullopt, QString(),
         std::nullopt, MessageTranscriptionStatus::normal, std::nullopt,
         {u"[Qwen3ASR17B] Transcription cancelled"_s,
          u"[Qwen3ASR17B] Cancelled with no usable partial \u2014 preserving audio"_s},
         u"Transcription cancelled"_s, std::nullopt},
        {"cancelled re-transcription", cancelled, true, MessageSourceType::recorded,
         partial(u"alpha beta"_s, u"alpha"_s, 1, 2), QString(), kEarlier, MessageTranscriptionStatus::normal,
         std::nullopt,
         {u"[Qwen3ASR17B] Transcription cancelled"_s,
          u"[Qwen3ASR17B] Cancelled during re-transcription \u2014 restoring the previous transcript"_s},
         u"Transcription cancelled"_s, std::nullopt},
        {"error after three finished windows", failed, false, MessageSourceType::imported,
         partial(u"one two three fo"_s, u"one two three"_s, 3, 4), QString(), u"one two three"_s,
         MessageTranscriptionStatus::normal, std::nullopt,
         {failedLine, u"[Qwen3ASR17B] Kept 13 characters of finished chunks after the failure; the remainder was "
                      u"not transcribed"_s},
         failedStatus, 0.75},
        {"error before any window finished", failed, false, MessageSourceType::imported,
         partial(u"one"_s, QString(), 0, 4), QString(), std::nullopt, MessageTranscriptionStatus::failed,
         failureDetailForError(failed), {failedLine}, failedStatus, std::nullopt},
        {"a time-out is an error", timedOut, false, MessageSourceType::recorded, std::nullopt, QString(), std::nullopt,
         MessageTranscriptionStatus::failed, failureDetailForError(timedOut),
         {u"[Qwen3ASR17B] Transcription error: "_s + timeoutText}, u"Transcription failed: "_s + timeoutText,
         std::nullopt},
        {"error during a re-transcription", failed, true, MessageSourceType::recorded,
         partial(u"one two"_s, u"one"_s, 1, 4), QString(), kEarlier, MessageTranscriptionStatus::normal, std::nullopt,
         {failedLine, u"[Qwen3ASR17B] Failed during re-transcription \u2014 restoring the previous transcript"_s},
         failedStatus, std::nullopt},
        {"a dictation fails with preview text", failed, false, MessageSourceType::fnQuick, std::nullopt,
         u" typed so far "_s, u"typed so far"_s, MessageTranscriptionStatus::normal, std::nullopt, {failedLine},
         QString(), std::nullopt},
        // Three UTF-16 units and a two-part emoji: four characters to a reader.
        {"kept characters are counted as a reader sees them", failed, false, MessageSourceType::imported,
         partial(u"ok \U0001F44D\U0001F3FD more"_s, u"ok \U0001F44D\U0001F3FD"_s, 1, 2), QString(),
         u"ok \U0001F44D\U0001F3FD"_s, MessageTranscriptionStatus::normal, std::nullopt,
         {failedLine, u"[Qwen3ASR17B] Kept 4 characters of finished chunks after the failure; the remainder was "
                      u"not transcribed"_s},
         failedStatus, 0.5},
        {"cancelled text keeps the paragraphs its timing gives", cancelled, false, MessageSourceType::recorded,
         partial(u"我们今天开会，讨论预算。销售很好，成本没有变化。谢谢大家。"_s, QString(), 0, 1, kTimedLines), QString(),
         u"我们今天开会，讨论预算。\n\n销售很好，成本没有变化。谢谢大家。"_s, MessageTranscriptionStatus::normal,
         std::nullopt, {u"[Qwen3ASR17B] Transcription cancelled"_s}, u"Transcription cancelled"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        harness.statusBar.statusTexts.clear();
        const std::shared_ptr<Message> note = startCase(c.reTranscribing, c.source);
        openPreview(*note, c.preview);
        // The accumulator stands for what the engine had reported by the time it stopped. It is a
        // separate source from the preview opened above, so a row can fill either one, both or
        // neither.
        const std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator =
            qwen3_failures_test::accumulatorWith(fixture.clock, c.latest);

        runTask(state->engineRuns().handleQwen3RunFailure(c.error, accumulator, TranscriptionLanguage::english, false));

        // A note that is not failed and has no exact text expected must at least have lost the
        // "transcribing" placeholder; otherwise it would look as if the run were still going.
        if (c.text) {
            EXPECT_EQ(note->text(), *c.text);
        } else if (c.status != MessageTranscriptionStatus::failed) {
            EXPECT_NE(note->text(), StatusTexts::kTranscribing.text());
        }
        EXPECT_EQ(resolvedTranscriptionStatus(*note), c.status);
        if (c.detail) {
            EXPECT_EQ(note->transcriptionFailureDetail(), c.detail);
        }
        for (const QString& line : c.lines)
            EXPECT_EQ(log.count(line), 1) << line.toStdString();
        // Each expected line was found exactly once above, so an equal total proves that no other
        // engine line was written.
        EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B]"_s), c.lines.size());
        // Rows without a status text forbid only the run's own two messages; a status from
        // elsewhere is allowed.
        if (c.statusText.isEmpty()) {
            EXPECT_FALSE(anyRunStatus());
        } else {
            EXPECT_EQ(statusText(), c.statusText);
        }
        if (c.coverage) {
            ASSERT_TRUE(note->asrRouteReceipt() && note->asrRouteReceipt()->inputCoverageRatio);
            EXPECT_NEAR(*note->asrRouteReceipt()->inputCoverageRatio, *c.coverage, 1e-9);
        }
        // Holds for every row: whichever text is kept, the preview must be closed, or the note
        // would go on looking live.
        EXPECT_FALSE(state->isStreamingTranscription());
        // Nothing offered after the failure is kept or shown.
        EXPECT_FALSE(accumulator->offer(partial(u"late"_s, u"late"_s, 4, 4), 0.08));
        // The snapshot has to outlive the failure handling, with exactly one of its two marks set:
        // abandoned for a cancellation, failed for an error, a time-out included.
        if (c.reTranscribing) {
            const std::shared_ptr<ReTranscriptionSnapshot> snapshot =
                state->dispatch().reTranscriptionSnapshots.value(note->id());
            ASSERT_TRUE(snapshot);
            EXPECT_EQ(snapshot->wasAbandoned, c.error == cancelled);
            EXPECT_EQ(snapshot->runFailed, c.error != cancelled);
        } else if (c.source != MessageSourceType::fnQuick) {
            // What the note ends with is saved.
            const std::optional<qwen3_run::StoredNote> stored = reloaded(note->id());
            // The note is read back from storage, so a result that was changed in memory but not
            // saved is noticed. Dictations and re-transcriptions are left out of this check.
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->text, note->text());
            EXPECT_EQ(stored->status, c.status);
        }
        // The state still refers to this round's note and snapshot. Both are dropped so that the
        // next row starts without a current message.
        state->dispatch().reTranscriptionSnapshots.clear();
        state->setCurrentTranscribingMessage(nullptr);
    }
}

// A re-transcription that ends incomplete leaves a detail line with its
// snapshot even when the error brings none of its own.
TEST_F(VirevidStateQwen3Failures, anIncompleteReTranscriptionAlwaysLeavesADetailLine) {
    struct Case {
        const char* what;
        // None: the engine finished with a failed window instead.
        std::exception_ptr error;
    };
    // Covers the two ways a re-transcription can end incomplete: the engine finishes but gives up
    // on a window, or it throws. A plain runtime_error is used for the second because it carries
    // no detail line.
    const Case cases[] = {
        {"a failed window", nullptr},
        {"an error without a detail line", std::make_exception_ptr(std::runtime_error("engine gave up"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<Message> note = startCase(true);
        if (c.error) {
            // Without this the test would prove nothing: if the error had a detail of its own, the
            // line found on the snapshot could simply be that one.
            ASSERT_FALSE(failureDetailForError(c.error));
            const std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator =
                qwen3_failures_test::accumulatorWith(fixture.clock, std::nullopt);
            runTask(state->engineRuns().handleQwen3RunFailure(c.error, accumulator, TranscriptionLanguage::english, false));
        } else {
            Qwen3ASR17BTranscriptionResult result;
            // One lost second of two is enough. Any failed window ends a re-transcription, so the
            // call must answer ended and not proceed.
            result.failedWindowsSeconds = {{0.0, 1.0}};
            EXPECT_EQ(state->engineRuns().applyQwen3FailedWindows(result, 2.0), EngineRunsState::EngineRunStep::ended);
        }
        const std::shared_ptr<ReTranscriptionSnapshot> snapshot =
            state->dispatch().reTranscriptionSnapshots.value(note->id());
        ASSERT_TRUE(snapshot);
        EXPECT_TRUE(snapshot->runFailed);
        // A missing detail is read as an empty string, so absent and empty both fail the check.
        EXPECT_FALSE(snapshot->runFailureDetail.value_or(QString()).isEmpty());
        EXPECT_EQ(note->text(), kEarlier);
        state->dispatch().reTranscriptionSnapshots.clear();
        state->setCurrentTranscribingMessage(nullptr);
    }
}

// Through the engine: windows finished before a failure stay, with the
// coverage they give; a cancel keeps what was streamed; the watchdog is an
// error on the fake clock; and no log line holds the words.
TEST_F(VirevidStateQwen3Failures, aRealRunKeepsWhatWasRecognised) {
    // Every window that succeeds answers with these two words, so the text of a note shows how
    // many windows were kept.
    qwen3().setDefaultAnswer(u"zebra quartz"_s);
    {
        SCOPED_TRACE("engine error in the third window");
        const std::shared_ptr<Message> note = startNoteSeconds(70.0, MessageSourceType::imported);
        // The count covers all generations so far, so adding 3 aims at the third window of this
        // run wherever the counter stands. The 70 s of audio take three windows, which leaves two
        // finished ones.
        qwen3().failGeneration(static_cast<int>(generationCount()) + 3,
                               std::make_exception_ptr(std::runtime_error("device lost")));
        runQwen3();
        // Two answers of 12 characters joined by a space make the 25 characters named in the log
        // line.
        EXPECT_EQ(note->text(), u"zebra quartz zebra quartz"_s);
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
        EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B] Kept 25 characters of finished chunks"_s), 1);
        EXPECT_TRUE(statusText().startsWith(u"Transcription failed: "_s));
        const std::optional<qwen3_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored && stored->receipt && stored->receipt->inputCoverageRatio);
        EXPECT_EQ(stored->text, note->text());
        // Coverage after an error goes by windows and not by seconds: two of three finished gives
        // 2/3, although the third window is the shorter rest of the 70 s.
        EXPECT_NEAR(*stored->receipt->inputCoverageRatio, 2.0 / 3.0, 1e-9);
        EXPECT_TRUE(state->canTranscribe());
    }
    {
        SCOPED_TRACE("cancelled while streaming");
        const std::shared_ptr<Message> note = startNoteSeconds(2.0);
        // The stream stops after its first piece, so "zebra" is out and "quartz" is not, and the
        // cancel arrives at a known point.
        qwen3().holdStreams(1);
        startRun();
        ASSERT_TRUE(spinUntil([&] { return qwen3().streamsWaiting() == 1; }, std::chrono::seconds(60)));
        // That the engine is waiting does not yet mean its piece has reached the note, so this is
        // waited for separately. Cancelling earlier could find no text to keep.
        ASSERT_TRUE(spinUntil([&] { return note->text() == u"zebra"_s; }));
        state->dispatch().cancelTranscription();
        // The stream is released only after the run has ended, so the cancellation has to finish
        // without the test letting the engine go on.
        ASSERT_TRUE(waitForRun());
        qwen3().releaseStreams();
        EXPECT_EQ(log.count(u"[Qwen3ASR17B] Transcription cancelled"_s), 1);
        EXPECT_EQ(note->text(), u"zebra"_s);
        EXPECT_EQ(statusText(), u"Transcription cancelled"_s);
        EXPECT_EQ(reloaded(note->id())->text, u"zebra"_s);
        EXPECT_EQ(state->qwen3ASR17BTranscriptionTask, nullptr);
    }
    {
        SCOPED_TRACE("watchdog");
        const std::shared_ptr<Message> note = startNoteSeconds(2.0);
        // Here the stream is held before its first piece, so the run has nothing to report and
        // nothing to keep.
        qwen3().holdStreams(0);
        startRun();
        ASSERT_TRUE(spinUntil([&] { return qwen3().streamsWaiting() == 1; }, std::chrono::seconds(60)));
        // The clock moves only once the engine is waiting inside its stream. The run must then
        // survive 299 s and end with the next second, which completes the default limit of 300 s.
        advanceClock(299);
        EXPECT_FALSE(done);
        advanceClock(1);
        ASSERT_TRUE(waitForRun());
        qwen3().releaseStreams();
        const QString description = TranscriptionBackendWatchdogError::noProgressTimeout().userText();
        EXPECT_EQ(log.count(u"[Qwen3ASR17B] Transcription error: "_s + description), 1);
        // The log is not cleared between the three parts, so the one cancellation belongs to the
        // part before. A second would mean that the watchdog's stop had been taken for a cancel by
        // the user.
        EXPECT_EQ(log.count(u"[Qwen3ASR17B] Transcription cancelled"_s), 1) << "only the earlier cancel";
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        EXPECT_EQ(statusText(), u"Transcription failed: "_s + description);
        EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
        EXPECT_EQ(reloaded(note->id())->status, MessageTranscriptionStatus::failed);
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
    // Since the log was kept throughout, this goes over the lines of all three runs. Both words
    // are searched because the cancelled run only ever produced the first.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(u"zebra"_s) || line.contains(u"quartz"_s)) << line.toStdString();
    }
}
