// The outcomes of a local engine's run of a note, shown on the Parakeet run:
// for each, what the note, the status item, the admission and the index
// read back from disk end with.
#include "ParakeetRunScene.h"

#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "support/SpinUntil.h"
#include "state/engines/EngineRunsState.h"
#include "state/meeting/MeetingState.h"
#include "core/TaskHandle.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;
using parakeet_run::ParakeetRunScene;

namespace {

// Splits a run into start, hold and release, so a test can act on the note or the clock while the
// engine is still working. Tests that need only the end call runParakeet instead.
class VirevidStateEngineRun : public ParakeetRunScene {
protected:
    // Starts the run without waiting for it.
    void startRun() {
        // Both are reset before the call, since the coroutine runs at once up to its first
        // suspension and may already have finished when driveVoid returns; a later reset would
        // wipe out its result.
        done = false;
        error = nullptr;
        // The run gets pointers to this fixture's members, so a test must wait for done before it
        // ends or starts another run.
        driver = runtask_detail::driveVoid(state->dispatch().runParakeetTranscription(audioURL()), &error, &done);
    }
    void hold(bool value) {
        // Tests change this flag while a run is under way, so it is written under the mutex that
        // guards the answers.
        std::lock_guard lock(answers->mutex);
        answers->hold = value;
    }
    void advanceClock(double seconds) {
        // Time moves first, then one pass of the event loop delivers what has become due. Work
        // that needs more passes has to be awaited with spinUntil.
        fixture.clock.advance(seconds);
        QCoreApplication::processEvents();
    }

    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver;
};

} // namespace

// The outcomes that end before or after the engine call, each alone: the
// note's text, status and detail, the line that tells why, the status text,
// and the index on disk.
TEST_F(VirevidStateEngineRun, eachOutcomeEndsTheNoteAndTheRunState) {
    const QString noSpeech = StatusTexts::kNoSpeechDetected.text();
    // The rows below fill these fields by position, so a field added in the middle shifts each
    // row. An empty text or statusText means unchecked, while an empty detail means the note must
    // have none, unless anyDetail is set.
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        QString answer;
        QStringList fillerWords;
        bool removeFile = false;
        // Replaces the measured length (an inner none: unreadable).
        std::optional<std::optional<double>> probe;
        // Expected.
        std::optional<QString> text;
        MessageTranscriptionStatus status;
        std::optional<QString> detail;
        // Only the beginning of the line, so rows can leave out a hash or an error's own wording.
        QString line;
        std::optional<QString> statusText;
        // The detail is the decoder error's own, whatever it reads.
        bool anyDetail = false;
    };
    const auto samples = [](qint64 count) {
        // The count is captured by value, because the returned maker is called long after samples
        // has returned.
        return [count](const QString& path) { return parakeet_run::makeToneSamples(path, count); };
    };
    // The short-audio limit is 0.3 s, which is 4,800 samples at 16,000 a second. 4,799 samples
    // last 0.29994 s, so they are refused although the log rounds them to 0.30s. The pair at
    // 15,999 and 16,000 shows that one full second is no limit of its own. The redacted lines give
    // the length of the answer as heard: "um uh" counts 5 characters, and the annotation row 17
    // with its brackets, notes and spaces.
    const std::vector<Case> cases = {
        {"a missing file", samples(16'000), u"Hello."_s, {}, true, {}, std::nullopt,
         MessageTranscriptionStatus::failed, transcriptionEmptyAudioLine(), u"[Parakeet] File not found at path: "_s,
         u"File not found"_s},
        // The decoders refuse a file without samples: the failure end, audio kept.
        {"a file without samples", engine_run::writeEmptyWav, u"Hello."_s, {}, false, std::optional<double>(1.0), std::nullopt,
         MessageTranscriptionStatus::failed, std::nullopt, u"[Parakeet] Transcription error: "_s,
         std::nullopt, true},
        {"4,799 samples are too short", samples(4'799), u"Hello."_s, {}, false, {}, std::nullopt,
         MessageTranscriptionStatus::noSpeech, std::nullopt, u"[Parakeet] Audio too short (0.30s < 0.3s)"_s,
         std::nullopt},
        {"4,800 samples are transcribed", samples(4'800), u"Hello."_s, {}, false, {}, u"Hello."_s,
         MessageTranscriptionStatus::normal, std::nullopt, u"[Parakeet] Starting transcription with 4800 samples"_s,
         std::nullopt},
        {"15,999 samples are transcribed", samples(15'999), u"Hello."_s, {}, false, {}, u"Hello."_s,
         MessageTranscriptionStatus::normal, std::nullopt, u"[Parakeet] Starting transcription with 15999 samples"_s,
         std::nullopt},
        {"16,000 samples are transcribed", samples(16'000), u"Hello."_s, {}, false, {}, u"Hello."_s,
         MessageTranscriptionStatus::normal, std::nullopt, u"[Parakeet] Starting transcription with 16000 samples"_s,
         std::nullopt},
        {"spaces only", samples(16'000), u"   "_s, {}, false, {}, noSpeech, MessageTranscriptionStatus::noSpeech,
         std::nullopt, u"[Parakeet] Transcription result is empty after cleanup"_s, std::nullopt},
        {"annotations only", samples(16'000), u"[Music] \u266a la la \u266a"_s, {}, false, {}, noSpeech,
         MessageTranscriptionStatus::noSpeech, std::nullopt,
         u"[Parakeet] Transcription result has no letters or digits (17 characters; content redacted) — treated as "
         u"no text"_s,
         std::nullopt},
        {"filler words only", samples(16'000), u"um uh"_s, {u"um"_s, u"uh"_s}, false, {}, noSpeech,
         MessageTranscriptionStatus::noSpeech, std::nullopt,
         u"[Parakeet] Result was only filler words: no letters or digits left after filler-word removal (5 "
         u"characters; content redacted) — treated as no text"_s,
         std::nullopt},
        {"leading dots go", samples(16'000), u"... Hello."_s, {}, false, {}, u"Hello."_s,
         MessageTranscriptionStatus::normal, std::nullopt, u"[Parakeet] Final transcribed text (6 chars, hash="_s,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one state and one log, so what a row sets is set anew on each pass.
        // Without the clear, an earlier row's line with the same beginning would spoil the count
        // of one.
        log.clear();
        answer(c.answer);
        harness.transcriptTextRules.fillerWords = c.fillerWords;
        // Removal is on only for the row that lists filler words, and goes off again for the row
        // after it.
        state->setRemoveFillerWordsEnabled(!c.fillerWords.isEmpty());
        // The file without samples is given a length of 1.0 s here, and its run ends with the
        // decoder's error instead of the too-short line.
        run.probeAnswer = c.probe;
        const std::shared_ptr<Message> note = startNote(c.make);
        if (c.removeFile) {
            // The file goes only after the note has been made from it, so it is the run that finds
            // it missing.
            ASSERT_TRUE(QFile::remove(audioPath));
        }
        // Set by hand so that the check for false below proves the run cleared it, not that it was
        // never set.
        state->setTranscribing(true);
        runParakeet();

        EXPECT_EQ(log.countStartingWith(c.line), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(resolvedTranscriptionStatus(*note), c.status);
        // For a decoder error the wording is left open here, but the stored detail must still
        // equal the note's further down.
        if (!c.anyDetail) {
            EXPECT_EQ(note->transcriptionFailureDetail(), c.detail);
        }
        if (c.text) {
            // Compares the beginning, which is enough for the leading dots: "... Hello." would not
            // start with "Hello.".
            EXPECT_TRUE(note->text().startsWith(*c.text)) << note->text().toStdString();
        }
        if (c.statusText) {
            EXPECT_EQ(statusText(), *c.statusText);
        }
        // From here on the expectations are the same for each row: success, no speech and failure
        // must all leave the state ready for the next run.
        EXPECT_FALSE(state->isTranscribing());
        EXPECT_FALSE(state->canCancelTranscription());
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_EQ(state->parakeetTranscriptionTask, nullptr);

        // The index is read back because a change made only in memory would pass the checks above.
        // The assertion guards the dereferences that follow.
        const std::optional<parakeet_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, c.status);
        EXPECT_EQ(stored->text, note->text());
        EXPECT_EQ(stored->failureDetail, note->transcriptionFailureDetail());
        // A Markdown file is written for a normal result alone; no speech and failure must leave
        // none behind.
        EXPECT_EQ(QFileInfo::exists(markdownPath()), c.status == MessageTranscriptionStatus::normal);
        // The audio stays whatever the outcome.
        EXPECT_EQ(QFileInfo::exists(audioPath), !c.removeFile);
    }
}

// Without a loaded model the run fails the note through the engine's
// not-ready error, closes admission and asks for a load.
TEST_F(VirevidStateEngineRun, aMissingModelFailsTheNoteAndRequestsALoad) {
    // The load that the run asks for is held back, so admission is still closed when it is checked
    // below.
    harness.modelLoads.holdParakeetLoads = true;
    state->parakeetContext.reset();
    const std::shared_ptr<Message> note = startNote([](const QString& p) { return parakeet_run::makeToneSeconds(p, 1); });
    runParakeet();
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] Context not available — attempting to load model first"_s), 1);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    // The detail names the model, unlike the missing file, which gets the empty-audio line.
    EXPECT_EQ(note->transcriptionFailureDetail(), transcriptionModelLine());
    EXPECT_TRUE(statusText().startsWith(u"Transcription failed: "_s));
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), 1);
    EXPECT_EQ(reloaded(note->id())->status, MessageTranscriptionStatus::failed);
}

// During a meeting's context rebuild a run without models fails alike but
// leaves admission as the loaded model says.
TEST_F(VirevidStateEngineRun, aRebuildingMeetingContextLeavesAdmissionToTheLoadedModel) {
    harness.modelLoads.holdParakeetLoads = true;
    state->parakeetContext.reset();
    // The handle carries no work: its mere presence is what marks a rebuild as under way.
    state->meetings().meetingContextRebuildTask = std::make_shared<TaskHandle>();
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded);
        state->setModelLoaded(loaded);
        const std::shared_ptr<Message> note =
            startNote([](const QString& p) { return parakeet_run::makeToneSeconds(p, 1); });
        runParakeet();
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        // Admission follows the loaded flag in both directions, though the note fails both times.
        // Without a rebuild the same failure closes it, as the test above shows.
        EXPECT_EQ(state->canTranscribe(), loaded);
    }
    // Counted over both runs: while the meeting rebuilds the context, a failed run must not ask
    // for a second load.
    EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), 0);
    state->meetings().meetingContextRebuildTask.reset();
}

// A note moved to the Recycle Bin while the engine works: its result is
// dropped, the note untouched and nothing written.
TEST_F(VirevidStateEngineRun, aNoteRecycledMidRunKeepsItsTextAndNothingIsWritten) {
    const std::shared_ptr<Message> note = startNote([](const QString& p) { return parakeet_run::makeToneSeconds(p, 2); });
    const QString before = note->text();
    // Armed before the start, or the engine could answer before the note is recycled.
    hold(true);
    startRun();
    // A window seen means the engine has been called, so the recycling falls in the middle of the
    // run and not before it.
    ASSERT_TRUE(spinUntil([&] { return windowsSeen() > 0; }));
    // The note is marked before the engine is let go; in the other order the result could reach
    // the note first.
    note->setIsDeleted(true);
    hold(false);
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(30)));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] Ignoring result because its message was recycled"_s), 1);
    EXPECT_EQ(note->text(), before);
    EXPECT_FALSE(QFileInfo::exists(markdownPath()));
    EXPECT_EQ(run.finishedSounds, 0);
    // Dropping the result must still release the run's hold on the state, or no further note could
    // be transcribed.
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    // The index on disk still holds the note as it was.
    EXPECT_EQ(reloaded(note->id())->text, before);
}

// The user's cancel while the engine works: the cancellation end.
TEST_F(VirevidStateEngineRun, aCancelledRunKeepsTheAudioAndSaysSo) {
    const std::shared_ptr<Message> note = startNote([](const QString& p) { return parakeet_run::makeToneSeconds(p, 2); });
    hold(true);
    startRun();
    ASSERT_TRUE(spinUntil([&] { return windowsSeen() > 0; }));
    EXPECT_TRUE(state->canCancelTranscription());
    EXPECT_TRUE(state->isTranscribing());
    // The hold is not lifted in this test, so the cancel itself has to end the run while the
    // engine still withholds its answer.
    state->dispatch().cancelTranscription();
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(30)));
    // A cancellation is handled inside the run and does not reach the caller as an exception.
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] Transcription cancelled"_s), 1);
    EXPECT_EQ(statusText(), u"Transcription cancelled"_s);
    // The placeholder gives way to the handler's word that the audio was kept.
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] Cancelled with no usable partial — preserving audio"_s), 1);
    EXPECT_NE(note->text(), StatusTexts::kTranscribing.text());
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->parakeetTranscriptionTask, nullptr);
    EXPECT_EQ(reloaded(note->id())->text, note->text());
    EXPECT_TRUE(QFileInfo::exists(audioPath));
}

// An engine error and a watchdog that fired both take the failure end.
TEST_F(VirevidStateEngineRun, anEngineErrorAndTheWatchdogFailTheNote) {
    {
        SCOPED_TRACE("engine error");
        // One queued exception makes the engine call throw; the run must turn it into a failed
        // note.
        answers->failures.push_back(std::make_exception_ptr(std::runtime_error("window broke")));
        const std::shared_ptr<Message> note =
            startNote([](const QString& p) { return parakeet_run::makeToneSeconds(p, 2); });
        runParakeet();
        EXPECT_EQ(log.countStartingWith(u"[Parakeet] Transcription error: "_s), 1);
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        EXPECT_TRUE(statusText().startsWith(u"Transcription failed: "_s));
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(reloaded(note->id())->status, MessageTranscriptionStatus::failed);
    }
    {
        SCOPED_TRACE("watchdog");
        log.clear();
        const std::shared_ptr<Message> note =
            startNote([](const QString& p) { return parakeet_run::makeToneSeconds(p, 2); });
        hold(true);
        startRun();
        ASSERT_TRUE(spinUntil([&] { return windowsSeen() > 1; }));
        // The limit is 300 s without progress on the fixture's clock: at 299 the run is still
        // open, and one more second, 299 + 1, ends it. The engine stays held, so nothing but the
        // watchdog can finish the run.
        advanceClock(299);
        EXPECT_FALSE(done);
        advanceClock(1);
        ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(30)));
        // Taken from the error itself, so the test ties the log and the status text to it without
        // fixing its wording.
        const QString description = TranscriptionBackendWatchdogError::noProgressTimeout().userText();
        EXPECT_EQ(log.countStartingWith(u"[Parakeet] Transcription error: "_s + description), 1);
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        EXPECT_EQ(statusText(), u"Transcription failed: "_s + description);
        EXPECT_EQ(state->parakeetTranscriptionTask, nullptr);
        EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
        EXPECT_EQ(reloaded(note->id())->status, MessageTranscriptionStatus::failed);
    }
}

// The drop on the way out: only a current context without models, and
// never while a meeting rebuilds it.
TEST_F(VirevidStateEngineRun, onlyACurrentContextWithoutModelsIsDropped) {
    harness.modelLoads.holdParakeetLoads = true;
    // First refusal: the context is the current one, but it has its models.
    EXPECT_FALSE(runTask(state->engineRuns().dropParakeetContextIfUnloaded(engine)));
    EXPECT_EQ(state->parakeetContext, engine);

    // A newly made context has no models. It is refused here because the state still points to
    // engine, which must stay in place.
    const std::shared_ptr<ParakeetContext> empty = harness.modelLoads.makeParakeetContext();
    EXPECT_FALSE(runTask(state->engineRuns().dropParakeetContextIfUnloaded(empty)));
    EXPECT_EQ(state->parakeetContext, engine);

    // Now the empty context is the current one, so the rebuild alone stands in the way of the
    // drop.
    state->parakeetContext = empty;
    state->meetings().meetingContextRebuildTask = std::make_shared<TaskHandle>();
    EXPECT_FALSE(runTask(state->engineRuns().dropParakeetContextIfUnloaded(empty)));
    EXPECT_EQ(state->parakeetContext, empty);
    state->meetings().meetingContextRebuildTask.reset();

    // The same call as before succeeds once the rebuild handle is gone.
    EXPECT_TRUE(runTask(state->engineRuns().dropParakeetContextIfUnloaded(empty)));
    EXPECT_EQ(state->parakeetContext, nullptr);
    EXPECT_FALSE(state->isParakeetModelLoaded());
    EXPECT_FALSE(state->canTranscribe());
    // The total over all four calls: the one drop leads to a single load.
    EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), 1);
}
