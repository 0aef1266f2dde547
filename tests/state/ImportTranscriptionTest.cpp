// The transcription of an imported note's staged copy: the wait for the
// model, the gate, the end the run gives the import, the decode receipt
// and the retry of a stopped import. On the fake clock; where a run
// transcribes, the Virevid engine runs on its scripted runtime over the
// real decoders.
#include "ImportFlowScene.h"

#include "RealAudioPipeline.h"
#include "audio/decode/AudioDecodeError.h"
#include "core/Error.h"
#include "library/receipts/AudioImportDurationAssessment.h"
#include "library/record/MessageAudioReferences.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "state/models/ModelsState.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Stage = AudioImportStage;
using Reason = AudioImportFailureReason;

namespace {

// A tone of the given length as 16 kHz mono 16-bit WAV; false without sox.
bool writeTone(const QString& path, double seconds) {
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        return false;
    QProcess sox;
    sox.start(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, path, u"synth"_s,
                         QString::number(seconds, 'f', 3), u"sine"_s, u"440"_s, u"vol"_s, u"0.2"_s});
    return sox.waitForFinished(60'000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

class ImportTranscription : public ::testing::Test, public RealAudioPipeline, public ImportFlowScene {
protected:
    ImportTranscription() {
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
    }

    // An imported note whose copy lies staged in the library, at `stage` of
    // generation `generation`, published as the library's only note. The
    // copy is a one-second tone when `tone` is set, else plain bytes.
    std::shared_ptr<Message> stagedNote(Stage stage = Stage::staged, quint64 generation = 1, bool tone = false) {
        const QUuid transactionID = QUuid::createUuid();
        stagedPath = importedFolder + u"/audio-import-"_s + transactionID.toString(QUuid::WithoutBraces).toLower() +
                     u".wav"_s;
        if (!tone || !writeTone(stagedPath, 1.0)) {
            QFile file(stagedPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2048, 'x'));
        }
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-28 10:00"_s, 1'800'000'000.0,
                                              MessageSourceType::imported, u"talk"_s);
        AudioImportTransactionReceipt transaction = AudioImportTransactionReceipt::begin(transactionID, false, 1.0);
        transaction.generation = generation;
        transaction.stage = stage;
        OwnedAudioImportReceipt owned = makeStagedAudioReceipt(stagedPath, 1.0, LinuxFileOps::shared(), QString());
        owned.sourceFileExtension = u"wav"_s;
        owned.sourceDurationSeconds = 1.0;
        transaction.ownedMedia = owned;
        note->setAudioImportTransaction(transaction);
        setAudioFileURL(*note, QUrl::fromLocalFile(stagedPath), false, harness.clock);
        note->setText(u"Transcribing..."_s);
        note->setRawText(u"Transcribing..."_s);
        setLibrary(*state, {note});
        return note;
    }

    // Runs the first transcription of the note as the import would.
    RunningTask<void> startRun(const std::shared_ptr<Message>& note, bool verify = false) {
        const quint64 generation = note->audioImportTransaction()->generation;
        EXPECT_TRUE(state->mediaImport().beginAudioImport(note->id(), generation));
        return RunningTask<void>(state->mediaImport().transcribeImportedAudio(
            note->id(), generation, QUrl::fromLocalFile(stagedPath), verify));
    }

    // The Virevid model loaded on the scripted runtime, with one decode
    // that says `words`.
    void loadModel(const std::string& words) { harness.loadScriptedVirevidModel(*state, words); }

    // Ends a run that waits on the clock: the polls and the gate's wait.
    void finish(RunningTask<void>& run, std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
        ASSERT_TRUE(spinUntil([&] {
            if (!run.done())
                harness.clock.advance(step);
            return run.done();
        }, std::chrono::seconds(120)));
        if (run.outcome->error)
            std::rethrow_exception(run.outcome->error);
    }

    const AudioImportTransactionReceipt& receiptOf(const std::shared_ptr<Message>& note) {
        return *note->audioImportTransaction();
    }

    LogCapture log;
    QString stagedPath;
};

} // namespace

// A first run that finds no model waits, saying so; once the model is there
// it transcribes and ends completed, the words saved.
TEST_F(ImportTranscription, aFirstRunWaitsForTheModelThenCompletes) {
    const std::shared_ptr<Message> note = stagedNote(Stage::staged, 1, true);
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "sox is missing: no audio to transcribe";
    state->setActiveBackend(u"virevid"_s);
    harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
    harness.modelLoads.holdVirevidLoads = true;
    state->models().loadVirevidModel();
    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }));
    FakeVirevidRuntime::DecodeScript script;
    script.segments = {{" Imported words.", 0, 100}};
    harness.modelLoads.virevidRuntime.decodes.push_back(script);

    // What the note shows while the engine reads its audio.
    std::optional<SavedImportStage> duringRun;
    std::optional<TranscriptionGateOperation> admittedAs;
    harness.virevidRuns.afterDecode = [&] {
        duringRun = SavedImportStage{note->audioImportTransaction()->stage, note->text()};
        if (const auto lease = gate.activeLease())
            admittedAs = lease->operation;
    };
    RunningTask<void> run = startRun(note);
    for (int poll = 0; poll < 4; ++poll) {
        harness.clock.advance(std::chrono::milliseconds(50));
        runPostedWork();
    }
    ASSERT_FALSE(run.done());
    EXPECT_EQ(receiptOf(note).stage, Stage::waitingForModel);
    EXPECT_EQ(note->text(), u"Loading model..."_s);
    EXPECT_EQ(index.saveCount, 0);

    harness.modelLoads.finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    finish(run);
    EXPECT_EQ(duringRun, (SavedImportStage{Stage::transcribing, u"Transcribing..."_s}));
    EXPECT_EQ(admittedAs, TranscriptionGateOperation::fileTranscription);
    EXPECT_EQ(receiptOf(note).stage, Stage::completed);
    EXPECT_EQ(note->text(), u"Imported words."_s);
    ASSERT_GE(index.saved.size(), 1u);
    EXPECT_EQ(index.saved.back(), (SavedImportStage{Stage::completed, u"Imported words."_s}));
    EXPECT_GT(log.countStartingWith(u"[TranscriptionGate] acquired operation=file-transcription"_s), 0);
}

// The model load reports an error: a text ends the wait with the note
// failed; an empty text keeps it waiting until its import is cancelled.
TEST_F(ImportTranscription, aModelLoadErrorEndsTheWaitUnlessItIsEmpty) {
    {
        const std::shared_ptr<Message> note = stagedNote();
        RunningTask<void> run = startRun(note);
        harness.clock.advance(std::chrono::milliseconds(50));
        state->setModelLoadError(u"The model file is damaged"_s);
        finish(run);
        EXPECT_EQ(receiptOf(note).stage, Stage::failed);
        EXPECT_EQ(receiptOf(note).failureReason, Reason::modelUnavailable);
        EXPECT_EQ(receiptOf(note).errorDescription, u"The model file is damaged"_s);
        EXPECT_EQ(note->text(), u"Audio import failed"_s);
        EXPECT_EQ(index.saved.back().stage, Stage::failed);
        state->mediaImport().endAudioImport(note->id());
    }
    {
        state->setModelLoadError(QString());
        const std::shared_ptr<Message> note = stagedNote();
        const int savesBefore = index.saveCount;
        RunningTask<void> run = startRun(note);
        for (int poll = 0; poll < 10; ++poll) {
            harness.clock.advance(std::chrono::milliseconds(50));
            runPostedWork();
        }
        EXPECT_FALSE(run.done());
        EXPECT_EQ(receiptOf(note).stage, Stage::waitingForModel);
        state->mediaImport().cancelAudioImport(note->id());
        finish(run);
        EXPECT_EQ(receiptOf(note).stage, Stage::waitingForModel);
        EXPECT_EQ(index.saveCount, savesBefore);
    }
}

// The gate stays with other work past an import's 300 s: the note ends
// interrupted with the gate's error, its reason by whether a model load
// error is recorded.
TEST_F(ImportTranscription, aGateTimeOutEndsTheImportInterrupted) {
    struct Case {
        const char* name;
        std::optional<QString> loadError;
        Reason reason;
    };
    for (const Case& c : {Case{"no load error", std::nullopt, Reason::backendFailure},
                          Case{"load error", u"earlier load failed"_s, Reason::modelUnavailable}}) {
        SCOPED_TRACE(c.name);
        state->setModelLoaded(true);
        state->setModelLoadError(c.loadError);
        const TranscriptionOperationGate::Lease other =
            runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
        const std::shared_ptr<Message> note = stagedNote();
        RunningTask<void> run = startRun(note);
        runPostedWork();
        harness.clock.advance(std::chrono::seconds(299));
        runPostedWork();
        EXPECT_FALSE(run.done());
        EXPECT_EQ(receiptOf(note).stage, Stage::transcribing);
        finish(run, std::chrono::seconds(1));
        gate.release(other);
        EXPECT_EQ(receiptOf(note).stage, Stage::recoverableInterrupted);
        EXPECT_EQ(receiptOf(note).failureReason, c.reason);
        EXPECT_TRUE(receiptOf(note).errorDescription && !receiptOf(note).errorDescription->isEmpty());
        EXPECT_EQ(note->text(), u"Audio import did not finish"_s);
        EXPECT_TRUE(hasRecoverableImportMedia(*note));
        state->mediaImport().endAudioImport(note->id());
    }
}

// A run that ends without a committed transcript (here: no engine to run
// on) ends interrupted, keeping what the note said about the failure.
TEST_F(ImportTranscription, aRunWithoutAResultEndsInterrupted) {
    state->setModelLoaded(true);
    const std::shared_ptr<Message> note = stagedNote();
    RunningTask<void> run = startRun(note);
    finish(run);
    EXPECT_EQ(receiptOf(note).stage, Stage::recoverableInterrupted);
    EXPECT_EQ(receiptOf(note).failureReason, Reason::backendFailure);
    ASSERT_TRUE(receiptOf(note).errorDescription);
    EXPECT_TRUE(receiptOf(note).errorDescription->startsWith(u"Error: "_s)) << receiptOf(note).errorDescription->toStdString();
    EXPECT_EQ(note->text(), u"Audio import did not finish"_s);
    EXPECT_EQ(index.saved.back().stage, Stage::recoverableInterrupted);
}

// The final save after a committed result is refused: the import is marked
// for a retry, and the words stay on the note.
TEST_F(ImportTranscription, aRefusedFinalSaveKeepsTheWordsAndOffersRetry) {
    const std::shared_ptr<Message> note = stagedNote(Stage::staged, 1, true);
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "sox is missing: no audio to transcribe";
    loadModel(" Kept words.");
    index.refuse = [](const QList<std::shared_ptr<Message>>& notes) {
        for (const std::shared_ptr<Message>& listed : notes) {
            if (listed->audioImportTransaction() && listed->audioImportTransaction()->stage == Stage::completed)
                return true;
        }
        return false;
    };
    RunningTask<void> run = startRun(note);
    finish(run);
    EXPECT_EQ(receiptOf(note).stage, Stage::recoverableInterrupted);
    EXPECT_EQ(receiptOf(note).failureReason, Reason::persistenceFailed);
    EXPECT_EQ(note->text(), u"Kept words."_s);
    EXPECT_EQ(index.saved.back(), (SavedImportStage{Stage::recoverableInterrupted, u"Kept words."_s}));
    EXPECT_TRUE(hasRecoverableImportMedia(*note));
}

// An engine that reports no speech commits the note's no-speech text, and
// the commit itself closes the import at noSpeech and saves it: the run's
// end finds the import already finished and only saves again, so its
// "no-speech text on an unfinished import" branch has nothing to act on.
TEST_F(ImportTranscription, aRunThatHearsNoSpeechEndsTheImportAtItsCommit) {
    const std::shared_ptr<Message> note = stagedNote(Stage::staged, 1, true);
    if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
        GTEST_SKIP() << "sox is missing: no audio to transcribe";
    loadModel(" No speech detected");
    std::optional<SavedImportStage> committed;
    index.refuse = [&](const QList<std::shared_ptr<Message>>&) {
        if (!committed && note->text() == u"No speech detected"_s)
            committed = SavedImportStage{note->audioImportTransaction()->stage, note->text()};
        return false;
    };
    RunningTask<void> run = startRun(note);
    finish(run);
    EXPECT_EQ(committed, (SavedImportStage{Stage::noSpeech, u"No speech detected"_s}));
    EXPECT_EQ(receiptOf(note).stage, Stage::noSpeech);
    EXPECT_FALSE(receiptOf(note).failureReason);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(index.saved.back(), (SavedImportStage{Stage::noSpeech, u"No speech detected"_s}));
}

// The decode receipt against the duration measured at import: the
// tolerance is 0.5 % of the source, at least 2 s and at most 5 s.
TEST_F(ImportTranscription, theDecodeReceiptJudgesTheDecodedDuration) {
    struct Case {
        std::optional<double> source;
        double decoded;
        AudioImportDurationAssessment assessment;
    };
    using A = AudioImportDurationAssessment;
    const std::vector<Case> cases{
        {600.0, 597.0, A::complete},      {600.0, 596.9, A::suspiciousShortfall},
        {100.0, 98.0, A::complete},       {100.0, 97.9, A::suspiciousShortfall},
        {1200.0, 1195.0, A::complete},    {1200.0, 1194.9, A::suspiciousShortfall},
        {std::nullopt, 12.0, A::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.value_or(-1) << " decoded " << c.decoded);
        const std::shared_ptr<Message> note = stagedNote(Stage::transcribing);
        OwnedAudioImportReceipt owned = *receiptOf(note).ownedMedia;
        owned.sourceDurationSeconds = std::nullopt;
        owned.sourceFileExtension = std::nullopt;
        AudioImportTransactionReceipt transaction = receiptOf(note);
        transaction.ownedMedia = owned;
        note->setAudioImportTransaction(transaction);
        state->mediaImport().activeAudioImportGenerations.insert(note->id(), 1);
        state->mediaImport().currentAudioImportGeneration = 1;
        state->setCurrentTranscribingMessage(note);

        bool threwIncomplete = false;
        try {
            runTask(state->engineRuns().persistAudioDecodeReceiptAwaited(u"av_audio_file"_s, c.source, c.decoded));
        } catch (const NormalizedAudioSourceError&) {
            threwIncomplete = true;
        }
        EXPECT_EQ(threwIncomplete, c.assessment == A::suspiciousShortfall);
        const OwnedAudioImportReceipt& saved = *receiptOf(note).ownedMedia;
        EXPECT_EQ(saved.durationAssessment, c.assessment);
        EXPECT_EQ(saved.decoder, u"av_audio_file"_s);
        EXPECT_EQ(saved.decodedDurationSeconds, c.decoded);
        EXPECT_EQ(saved.sourceDurationSeconds, c.source);
        EXPECT_EQ(saved.sourceFileExtension, u"wav"_s);
        EXPECT_EQ(receiptOf(note).failureReason == Reason::suspiciousDuration,
                  c.assessment == A::suspiciousShortfall);
        EXPECT_EQ(receiptOf(note).stage, Stage::transcribing);
        state->setCurrentTranscribingMessage(nullptr);
        state->mediaImport().currentAudioImportGeneration.reset();
        state->mediaImport().activeAudioImportGenerations.clear();
    }

    // Outside an import transcription nothing changes.
    const std::shared_ptr<Message> note = stagedNote(Stage::transcribing);
    state->setCurrentTranscribingMessage(note);
    const int saves = index.saveCount;
    EXPECT_NO_THROW(runTask(state->engineRuns().persistAudioDecodeReceiptAwaited(u"av_audio_file"_s, 600.0, 10.0)));
    EXPECT_EQ(receiptOf(note).ownedMedia->decoder, std::nullopt);
    EXPECT_EQ(index.saveCount, saves);
    state->setCurrentTranscribingMessage(nullptr);
}

// What a retry refuses: it changes nothing and saves nothing.
TEST_F(ImportTranscription, aRetryRefusesWhatItCannotRestart) {
    struct Case {
        const char* name;
        std::function<void(ImportTranscription&, const std::shared_ptr<Message>&)> prepare;
    };
    const std::vector<Case> cases{
        {"in the Recycle Bin", [](ImportTranscription&, const std::shared_ptr<Message>& note) { note->setIsDeleted(true); }},
        {"import running",
         [](ImportTranscription& t, const std::shared_ptr<Message>& note) {
             t.state->mediaImport().beginAudioImport(note->id(), 1);
         }},
        {"not stopped",
         [](ImportTranscription&, const std::shared_ptr<Message>& note) {
             AudioImportTransactionReceipt transaction = *note->audioImportTransaction();
             transaction.stage = Stage::completed;
             note->setAudioImportTransaction(transaction);
         }},
        {"no owned media",
         [](ImportTranscription&, const std::shared_ptr<Message>& note) {
             AudioImportTransactionReceipt transaction = *note->audioImportTransaction();
             transaction.ownedMedia.reset();
             note->setAudioImportTransaction(transaction);
         }},
        {"name with a folder part",
         [](ImportTranscription&, const std::shared_ptr<Message>& note) {
             AudioImportTransactionReceipt transaction = *note->audioImportTransaction();
             transaction.ownedMedia->filename = u"../"_s + transaction.ownedMedia->filename;
             note->setAudioImportTransaction(transaction);
         }},
        {"no library folder",
         [](ImportTranscription& t, const std::shared_ptr<Message>&) { t.harness.library.storageDirectories.clear(); }},
        {"folder not the library's",
         [](ImportTranscription& t, const std::shared_ptr<Message>&) { t.harness.library.mediaRoots.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = stagedNote(Stage::failed);
        c.prepare(*this, note);
        const AudioImportTransactionReceipt before = receiptOf(note);
        const int saves = index.saveCount;
        runTask(state->mediaImport().retryAudioImport(note));
        EXPECT_EQ(receiptOf(note), before);
        EXPECT_EQ(note->text(), u"Transcribing..."_s);
        EXPECT_EQ(index.saveCount, saves);
        state->mediaImport().endAudioImport(note->id());
        harness.library.storageDirectories.insert(MessageSourceType::imported, importedFolder);
        harness.library.mediaRoots.insert(MessageSourceType::imported, {importedFolder});
    }
}

// A retry checks the staged copy first: replaced by other bytes or gone, the
// note fails again with the media text, keeping the first failure's detail
// and its copy's receipt, so that Retry stays offered.
TEST_F(ImportTranscription, aRetryOfAChangedOrMissingCopyFailsAgain) {
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "changed");
        const std::shared_ptr<Message> note = stagedNote(Stage::recoverableInterrupted);
        note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
        note->setTranscriptionFailureDetail(u"The first failure"_s);
        if (missing) {
            ASSERT_TRUE(QFile::remove(stagedPath));
        } else {
            QFile file(stagedPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(2048, 'y'));
        }
        runTask(state->mediaImport().retryAudioImport(note));
        const AudioImportTransactionReceipt& receipt = receiptOf(note);
        EXPECT_EQ(receipt.generation, 2u);
        EXPECT_EQ(receipt.stage, Stage::failed);
        EXPECT_EQ(receipt.failureReason, missing ? Reason::stagedMediaMissing : Reason::stagedMediaChanged);
        EXPECT_EQ(receipt.errorDescription, std::nullopt);
        EXPECT_TRUE(receipt.ownedMedia);
        EXPECT_EQ(note->text(), u"Imported audio is missing or changed"_s);
        EXPECT_EQ(note->transcriptionFailureDetail(), u"The first failure"_s);
        EXPECT_TRUE(hasRecoverableImportMedia(*note));
        EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
    }
}

// The retry's own save is refused: the note is exactly as it was.
TEST_F(ImportTranscription, aRetryWhoseSaveFailsLeavesTheNoteAsItWas) {
    const std::shared_ptr<Message> note = stagedNote(Stage::failed);
    setAudioFileURL(*note, std::nullopt, false, harness.clock);
    note->setText(u"Audio import failed"_s);
    note->setRawText(u"Audio import failed"_s);
    const AudioImportTransactionReceipt before = receiptOf(note);
    index.refuseAll = true;
    runTask(state->mediaImport().retryAudioImport(note));
    EXPECT_EQ(receiptOf(note), before);
    EXPECT_EQ(note->text(), u"Audio import failed"_s);
    EXPECT_EQ(note->rawText(), u"Audio import failed"_s);
    EXPECT_EQ(note->audioFileURLString(), std::nullopt);
    EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
}

// A retry of an intact copy runs the transcription again under a new
// generation, which a stale run of the old one cannot touch.
TEST_F(ImportTranscription, aRetryRunsANewGeneration) {
    const std::shared_ptr<Message> note = stagedNote(Stage::recoverableInterrupted);
    state->setModelLoadError(u"still no model"_s);
    runTask(state->mediaImport().retryAudioImport(note));
    EXPECT_EQ(receiptOf(note).generation, 2u);
    EXPECT_EQ(receiptOf(note).stage, Stage::failed);
    EXPECT_EQ(receiptOf(note).failureReason, Reason::modelUnavailable);
    EXPECT_EQ(audioFileURL(*note), QUrl::fromLocalFile(stagedPath));
    const std::vector<SavedImportStage> expected{{Stage::staged, u"Transcribing..."_s},
                                                 {Stage::failed, u"Audio import failed"_s}};
    EXPECT_EQ(index.saved, expected);

    // A run of the first generation finds its import gone and writes nothing.
    ASSERT_TRUE(state->mediaImport().beginAudioImport(note->id(), 1));
    runTask(state->mediaImport().transcribeImportedAudio(note->id(), 1, QUrl::fromLocalFile(stagedPath), false));
    EXPECT_EQ(receiptOf(note).stage, Stage::failed);
    EXPECT_EQ(index.saved.size(), expected.size());
    state->mediaImport().endAudioImport(note->id());
}

TEST(StagedAudioMatchesReceipt, comparesNameSizeAndDigest) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"audio-import-x.wav"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("sound bytes");
    }
    const OwnedAudioImportReceipt receipt = makeStagedAudioReceipt(path, 1.0, LinuxFileOps::shared(), QString());
    EXPECT_TRUE(MediaImportState::stagedAudioMatchesReceipt(path, receipt, LinuxFileOps::shared()));
    OwnedAudioImportReceipt upper = receipt;
    upper.sha256 = upper.sha256.toUpper();
    EXPECT_TRUE(MediaImportState::stagedAudioMatchesReceipt(path, upper, LinuxFileOps::shared()));
    for (const auto& change : std::vector<std::function<void(OwnedAudioImportReceipt&)>>{
             [](OwnedAudioImportReceipt& r) { r.filename = u"other.wav"_s; },
             [](OwnedAudioImportReceipt& r) { r.byteCount += 1; },
             [](OwnedAudioImportReceipt& r) { r.sha256[0] = r.sha256[0] == u'0' ? u'1' : u'0'; }}) {
        OwnedAudioImportReceipt changed = receipt;
        change(changed);
        EXPECT_FALSE(MediaImportState::stagedAudioMatchesReceipt(path, changed, LinuxFileOps::shared()));
    }
    const QString link = dir.filePath(u"link.wav"_s);
    ASSERT_TRUE(QFile::link(path, link));
    OwnedAudioImportReceipt linked = receipt;
    linked.filename = u"link.wav"_s;
    EXPECT_FALSE(MediaImportState::stagedAudioMatchesReceipt(link, linked, LinuxFileOps::shared()));
    EXPECT_FALSE(MediaImportState::stagedAudioMatchesReceipt(dir.filePath(u"gone.wav"_s), receipt,
                                                             LinuxFileOps::shared()));
}

// The note goes to the Recycle Bin while its run waits for the gate: the
// run ends without writing anything into it.
TEST_F(ImportTranscription, aRunWhoseNoteWasRecycledWritesNothing) {
    state->setModelLoaded(true);
    const TranscriptionOperationGate::Lease other =
        runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
    const std::shared_ptr<Message> note = stagedNote();
    RunningTask<void> run = startRun(note);
    runPostedWork();
    ASSERT_EQ(receiptOf(note).stage, Stage::transcribing);
    const int saves = index.saveCount;
    note->setIsDeleted(true);
    gate.release(other);
    finish(run);
    EXPECT_EQ(receiptOf(note).stage, Stage::transcribing);
    EXPECT_EQ(note->text(), u"Transcribing..."_s);
    EXPECT_EQ(index.saveCount, saves);
}
