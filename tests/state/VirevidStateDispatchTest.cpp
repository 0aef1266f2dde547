#include "state/VirevidState.h"

#include "ParakeetRunScene.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/TranscriptionModelLoadError.h"
#include "core/CancelledError.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "recognition/dispatch/DispatchPrinters.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WavWriter.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/MediaImportState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<Message> note(MessageSourceType source) {
    return std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
}

// A task started on the test's event loop that the test drives by the fake clock.
struct Started {
    explicit Started(QCoro::Task<> task) : driver(runtask_detail::driveVoid(std::move(task), &error, &done)) {}
    // A pump of the event loop; the fake clock's timers fire only on advance.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver;
};

void spinUntilDone(const Started& running) {
    runtask_detail::spin(running.done, std::chrono::seconds(60));
}

const QString kParakeetWithoutContext = u"[Parakeet] Context not available \u2014 attempting to load model first"_s;

// Notes handed to the state's own engine runs: without an engine loaded each
// run ends at its first step (model not ready); a test that looks at the
// state while the engine works loads Parakeet on the scripted toolkit and
// holds its first window.
class VirevidStateDispatch : public ::testing::Test {
protected:
    VirevidStateDispatch() {
        prepare(*state);
        // The runs' saves of the index answer at once.
        harness.messageIndex.backgroundSaveResult = true;
        writeFileBytes(audioPath, WavWriter().bytes(16'000));
        harness.virevidRuns.decoder = &decoder;
    }
    ~VirevidStateDispatch() override { parakeet_run::holdWindows(*answers, false); }

    void prepare(VirevidState& target) {
        target.setStatusBarController(harness.statusBar.create());
        target.setActiveBackend(u"parakeet"_s);
        target.setSelectedLanguageCode(u"auto"_s);
        target.setModelLoaded(true);
        target.setCanTranscribe(true);
    }

    bool loadEngine() { return parakeet_run::loadScriptedParakeet(harness, *state, answers) != nullptr; }
    int windowsSeen() const { return parakeet_run::windowsSeen(*answers); }
    // How many runs reached Parakeet while no engine was loaded, by the line
    // of their first step.
    int parakeetRunsWithoutContext() const { return log.count(kParakeetWithoutContext); }

    // Starts the task `start` makes with the loaded engine held at its next
    // window, calls `during` there and lets the engine go; false when the
    // engine was never reached. The task's error is thrown. The hold comes
    // first: a task runs as soon as it is made, and a pool thread may carry
    // it on into the engine before the caller's next line.
    bool runHeldInEngine(const std::function<QCoro::Task<>()>& start, const std::function<void()>& during) {
        parakeet_run::holdWindows(*answers, true);
        const int before = windowsSeen();
        Started running(start());
        const bool reached = spinUntil([&] { return windowsSeen() > before || running.done; }) && !running.done;
        if (reached)
            during();
        parakeet_run::holdWindows(*answers, false);
        runtask_detail::spin(running.done, std::chrono::seconds(60));
        if (running.error)
            std::rethrow_exception(running.error);
        return reached;
    }

    std::shared_ptr<Message> addNote(MessageSourceType source = MessageSourceType::recorded) {
        auto made = note(source);
        made->setText(u"before"_s);
        QList<std::shared_ptr<Message>> list = state->messages();
        list.append(made);
        state->setMessages(list);
        state->refreshMessageIndexCaches();
        return made;
    }

    QUrl audio() const { return QUrl::fromLocalFile(audioPath); }

    void advance(std::chrono::milliseconds step) {
        harness.clock.advance(step);
        Started::settle();
    }

    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    TempDir folder;
    QString audioPath = folder.file(u"take-1.wav"_s);
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    std::shared_ptr<parakeet_run::ScriptedAnswerManager::Shared> answers =
        std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
};

} // namespace

// A dictation's note is voice typing whatever its source; only then does the
// source decide between a recording and a file.
TEST(VirevidState, dispatchKindPrefersTheDictationThenTheRecording) {
    StateHarness harness;
    auto state = harness.makeState();
    struct Case {
        MessageSourceType source;
        bool dictation;
        TranscriptionGateOperation expected;
    };
    const Case cases[] = {
        {MessageSourceType::recorded, true, TranscriptionGateOperation::voiceTyping},
        {MessageSourceType::fnQuick, true, TranscriptionGateOperation::voiceTyping},
        {MessageSourceType::recorded, false, TranscriptionGateOperation::recordingTranscription},
        {MessageSourceType::fnQuick, false, TranscriptionGateOperation::fileTranscription},
        {MessageSourceType::imported, false, TranscriptionGateOperation::fileTranscription},
        {MessageSourceType::meeting, false, TranscriptionGateOperation::fileTranscription},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(messageSourceTypeRawText(c.source).toStdString() + (c.dictation ? " dictation" : ""));
        const auto n = note(c.source);
        if (c.dictation)
            state->voiceTyping().voiceTypingSessionByMessageID.insert(n->id(), QUuid::createUuid());
        EXPECT_EQ(state->dispatch().transcriptionGateOperation(*n), c.expected);
        EXPECT_EQ(transcriptionGateWaitTimeoutSeconds(state->dispatch().transcriptionGateOperation(*n)),
                  c.expected == TranscriptionGateOperation::voiceTyping              ? 10.0
                  : c.expected == TranscriptionGateOperation::recordingTranscription ? 120.0
                                                                                     : 300.0);
    }
}

// The admission of a run: the session id given wins, then a recorded note;
// everything else (no note at all included) is a file transcription, and the
// gate is held under that operation while the engine runs.
TEST_F(VirevidStateDispatch, admitsEachRunUnderTheOperationOfItsRule) {
    struct Case {
        const char* name;
        std::optional<MessageSourceType> source;
        bool session;
        TranscriptionGateOperation expected;
    };
    const Case cases[] = {
        {"dictation of a recording", MessageSourceType::recorded, true, TranscriptionGateOperation::voiceTyping},
        {"recording", MessageSourceType::recorded, false, TranscriptionGateOperation::recordingTranscription},
        {"import", MessageSourceType::imported, false, TranscriptionGateOperation::fileTranscription},
        {"quick dictation note", MessageSourceType::fnQuick, false, TranscriptionGateOperation::fileTranscription},
        {"meeting", MessageSourceType::meeting, false, TranscriptionGateOperation::fileTranscription},
        {"no note", std::nullopt, false, TranscriptionGateOperation::fileTranscription},
    };
    ASSERT_TRUE(loadEngine());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> n = c.source ? addNote(*c.source) : nullptr;
        std::optional<QUuid> session;
        if (c.session) {
            session = QUuid::createUuid();
            state->voiceTyping().fnSessionID = session;
        }
        EXPECT_EQ(DispatchState::transcriptionGateOperation(n.get(), session), c.expected);

        std::optional<TranscriptionGateOperation> heldAs;
        std::shared_ptr<Message> transcribing;
        EXPECT_TRUE(runHeldInEngine([&] { return state->dispatch().transcribeMessage(n, session, audio(), false); }, [&] {
            if (const auto lease = harness.transcriptionGate.activeLease())
                heldAs = lease->operation;
            transcribing = state->currentTranscribingMessage();
        }));
        EXPECT_EQ(heldAs, c.expected);
        EXPECT_EQ(transcribing, n);
        EXPECT_FALSE(harness.transcriptionGate.activeLease());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        state->voiceTyping().fnSessionID.reset();
    }
}

// A note recycled while it waited for the gate is skipped under the gate,
// without a run and without a write.
TEST_F(VirevidStateDispatch, skipsANoteRecycledWhileItWaitedForTheGate) {
    const auto n = addNote();
    harness.transcriptionGate.hold();
    Started running(state->dispatch().transcribeMessage(n, std::nullopt, audio(), false));
    Started::settle();
    EXPECT_FALSE(running.done);
    n->setIsDeleted(true);
    state->refreshMessageIndexCaches();
    harness.transcriptionGate.release();
    spinUntilDone(running);
    EXPECT_FALSE(running.error);
    EXPECT_TRUE(log.contains(u"Skipping transcription because its message is in the Recycle Bin"_s));
    EXPECT_FALSE(log.contains(u"Starting transcription for: take-1.wav"_s));
    EXPECT_EQ(parakeetRunsWithoutContext(), 0);
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
    EXPECT_TRUE(harness.messageIndex.enqueuedSaves.isEmpty());
    EXPECT_EQ(n->text(), u"before"_s);
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
}

// The two other drops at admission: a video whose import was cancelled, and
// a dictation whose session ended before the gate was granted.
TEST_F(VirevidStateDispatch, dropsACancelledVideoAndAnExpiredDictationUntouched) {
    const auto video = addNote(MessageSourceType::imported);
    video->setOriginalVideoURLString(u"file:///videos/clip.mp4"_s);
    state->mediaImport().cancelledVideoImportIDs.insert(video->id());
    runTask(state->dispatch().runGatedTranscription(video, std::nullopt, audio(), false));

    const auto dictation = addNote(MessageSourceType::fnQuick);
    state->voiceTyping().fnSessionID = QUuid::createUuid();
    state->voiceTyping().shortcutVoiceTypingSessionID = QUuid::createUuid();
    state->voiceTyping().voiceTypingBackendOwnership.sessionID = state->voiceTyping().fnSessionID;
    runTask(state->dispatch().runGatedTranscription(dictation, QUuid::createUuid(), audio(), false));

    EXPECT_TRUE(log.contains(u"Voice Typing session expired before acquiring transcription gate; keeping audio "
                             u"without running stale inference"_s));
    EXPECT_FALSE(log.contains(u"Starting transcription for: take-1.wav"_s));
    EXPECT_EQ(parakeetRunsWithoutContext(), 0);
    EXPECT_TRUE(harness.voiceTypingDiagnostics.events.isEmpty());
    EXPECT_EQ(video->text(), u"before"_s);
    EXPECT_EQ(dictation->text(), u"before"_s);
    EXPECT_EQ(state->voiceTyping().voiceTypingBackendOwnership.sessionID, state->voiceTyping().fnSessionID);
    EXPECT_FALSE(log.contains(u"Skipping transcription because its message is in the Recycle Bin"_s));
}

// A live dictation is admitted with its stages recorded and owns the engine
// while it runs; afterwards the ownership is released.
TEST_F(VirevidStateDispatch, aDictationRecordsItsStagesAndOwnsTheEngineWhileItRuns) {
    ASSERT_TRUE(loadEngine());
    const auto n = addNote(MessageSourceType::fnQuick);
    const QUuid session = QUuid::createUuid();
    state->voiceTyping().shortcutVoiceTypingSessionID = session;
    std::optional<QUuid> owner;
    EXPECT_TRUE(runHeldInEngine([&] { return state->dispatch().transcribeMessage(n, session, audio(), false); },
                                [&] { owner = state->voiceTyping().voiceTypingBackendOwnership.sessionID; }));
    EXPECT_EQ(owner, session);
    EXPECT_EQ(state->voiceTyping().voiceTypingBackendOwnership.sessionID, std::nullopt);
    ASSERT_EQ(harness.voiceTypingDiagnostics.events.size(), 2);
    EXPECT_EQ(harness.voiceTypingDiagnostics.events[0].stage, VoiceTypingStage::gateAcquired);
    EXPECT_EQ(harness.voiceTypingDiagnostics.events[1].stage, VoiceTypingStage::backendCompleted);
    for (const auto& event : harness.voiceTypingDiagnostics.events) {
        EXPECT_EQ(event.sessionID, session);
        EXPECT_EQ(event.outcome, u"started"_s);
    }

    // A run that fails (here its model's load) records no completion.
    harness.voiceTypingDiagnostics.events.clear();
    state->voiceTyping().shortcutVoiceTypingSessionID = session;
    state->setModelLoaded(false);
    state->setModelLoadError(u"The model file is damaged"_s);
    EXPECT_THROW(runTask(state->dispatch().transcribeMessage(n, session, audio(), false)), TranscriptionModelLoadError);
    ASSERT_EQ(harness.voiceTypingDiagnostics.events.size(), 1);
    EXPECT_EQ(harness.voiceTypingDiagnostics.events[0].stage, VoiceTypingStage::gateAcquired);
    EXPECT_EQ(state->voiceTyping().voiceTypingBackendOwnership.sessionID, std::nullopt);
}

// Only an import still in flight under the generation the import runs
// serves the run; a finished receipt, or one of another generation than the
// running import's, serves none (and the run is then a plain one).
TEST_F(VirevidStateDispatch, servesAnImportGenerationOnlyWhileItsReceiptIsInFlight) {
    struct Case {
        AudioImportStage stage;
        std::optional<quint64> active;
        std::optional<quint64> expected;
    };
    const Case cases[] = {
        {AudioImportStage::staged, 4, 4},      {AudioImportStage::waitingForModel, 4, 4},
        {AudioImportStage::transcribing, 4, 4}, {AudioImportStage::completed, 4, std::nullopt},
        {AudioImportStage::failed, 4, std::nullopt}, {AudioImportStage::transcribing, 5, std::nullopt},
        {AudioImportStage::transcribing, std::nullopt, std::nullopt},
    };
    ASSERT_TRUE(loadEngine());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        const auto n = addNote(MessageSourceType::imported);
        AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1);
        receipt.generation = 4;
        receipt.stage = c.stage;
        n->setAudioImportTransaction(receipt);
        if (c.active)
            state->mediaImport().activeAudioImportGenerations.insert(n->id(), *c.active);
        std::optional<quint64> during = 99;
        EXPECT_TRUE(runHeldInEngine([&] { return state->dispatch().runGatedTranscription(n, std::nullopt, audio(), false); },
                                    [&] { during = state->mediaImport().currentAudioImportGeneration; }));
        EXPECT_EQ(during, c.expected);
        EXPECT_EQ(state->mediaImport().currentAudioImportGeneration, std::nullopt);
    }
}

// A recording made while its model still loads shows "Loading model...",
// then "Transcribing..." once the load is done, both saved, and goes on.
TEST_F(VirevidStateDispatch, waitsForALoadingModelAndShowsItInTheNote) {
    ASSERT_TRUE(loadEngine());
    state->setModelLoaded(false);
    state->setCanTranscribe(false);
    const auto n = addNote();
    parakeet_run::holdWindows(*answers, true);
    Started running(state->dispatch().transcribeMessage(n, std::nullopt, audio(), false));
    Started::settle();
    EXPECT_EQ(n->text(), u"Loading model..."_s);
    EXPECT_EQ(harness.messageIndex.backgroundSaveTexts.size(), 1);
    EXPECT_EQ(harness.messageIndex.backgroundSaveTexts.value(0), QStringList{u"Loading model..."_s});
    EXPECT_TRUE(log.contains(u"Waiting for model to load before starting transcription..."_s));
    advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(running.done);
    EXPECT_EQ(windowsSeen(), 0);

    // Once loaded the note shows the placeholder again while the engine works.
    state->setModelLoaded(true);
    advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(spinUntil([&] { return windowsSeen() > 0 || running.done; }));
    EXPECT_FALSE(running.done);
    EXPECT_TRUE(log.contains(u"Model loaded, proceeding with transcription"_s));
    EXPECT_EQ(n->text(), StatusTexts::kTranscribing.text());
    EXPECT_EQ(harness.messageIndex.backgroundSaveTexts.value(1), QStringList{StatusTexts::kTranscribing.text()});
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
    parakeet_run::holdWindows(*answers, false);
    spinUntilDone(running);
    EXPECT_FALSE(running.error);
    EXPECT_EQ(n->text(), u"Hello there."_s);
}

// The model wait's texts are awaited saves: the note shows each at once, and
// the run goes on (polling, then the engine) only once its save answered.
TEST_F(VirevidStateDispatch, theModelWaitsTextsAwaitTheirSavesBeforeTheRunGoesOn) {
    ASSERT_TRUE(loadEngine());
    harness.messageIndex.backgroundSaveResult.reset();
    state->setModelLoaded(false);
    state->setCanTranscribe(false);
    const auto n = addNote();
    Started running(state->dispatch().transcribeMessage(n, std::nullopt, audio(), false));
    Started::settle();
    EXPECT_EQ(n->text(), u"Loading model..."_s);
    EXPECT_EQ(harness.messageIndex.waitingBackgroundSaves(), 1);
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());

    // Loaded while the first save is awaited: the second text waits for it.
    state->setModelLoaded(true);
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(n->text(), u"Loading model..."_s);
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(true));
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(n->text(), StatusTexts::kTranscribing.text());
    EXPECT_EQ(harness.messageIndex.waitingBackgroundSaves(), 1);
    EXPECT_EQ(windowsSeen(), 0) << "the engine waits for the text's save";
    EXPECT_FALSE(running.done);

    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(true));
    harness.messageIndex.backgroundSaveResult = true;
    spinUntilDone(running);
    EXPECT_FALSE(running.error);
    EXPECT_EQ(windowsSeen(), 1);
    EXPECT_EQ(n->text(), u"Hello there."_s);
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
}

// An import's decode receipt is saved before the engine works, and the run
// waits for the answer: a receipt that could not be kept, or a note moved to
// the Recycle Bin meanwhile, ends the run with the engine untouched.
TEST_F(VirevidStateDispatch, anImportsDecodeReceiptIsAnsweredBeforeTheEngineWorks) {
    enum class Answer { saved, failed, recycledMeanwhile };
    ASSERT_TRUE(loadEngine());
    for (const Answer answer : {Answer::saved, Answer::failed, Answer::recycledMeanwhile}) {
        SCOPED_TRACE(static_cast<int>(answer));
        harness.messageIndex.backgroundSaveResult.reset();
        const auto n = addNote(MessageSourceType::imported);
        AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1);
        receipt.generation = 4;
        receipt.stage = AudioImportStage::transcribing;
        receipt.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 1.0, {}, {}, {}, {}, {}};
        n->setAudioImportTransaction(receipt);
        state->mediaImport().activeAudioImportGenerations.insert(n->id(), 4);
        const int windowsBefore = windowsSeen();
        log.clear();

        Started running(state->dispatch().runGatedTranscription(n, std::nullopt, audio(), false));
        ASSERT_TRUE(spinUntil([&] { return harness.messageIndex.waitingBackgroundSaves() == 1 || running.done; }));
        ASSERT_FALSE(running.done) << "the run waits for the receipt's save";
        EXPECT_EQ(n->audioImportTransaction()->ownedMedia->decoder, std::optional(u"av_audio_file"_s))
            << "the receipt is in the note while its save is awaited";
        EXPECT_EQ(windowsSeen(), windowsBefore);
        if (answer == Answer::recycledMeanwhile)
            n->setIsDeleted(true);
        harness.messageIndex.backgroundSaveResult = true;
        ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(answer != Answer::failed));
        spinUntilDone(running);
        EXPECT_FALSE(running.error);
        EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());

        switch (answer) {
        case Answer::saved:
            EXPECT_EQ(windowsSeen(), windowsBefore + 1);
            EXPECT_EQ(n->text(), u"Hello there."_s);
            break;
        case Answer::failed:
            EXPECT_EQ(windowsSeen(), windowsBefore) << "the engine never works on audio whose receipt was not kept";
            EXPECT_EQ(n->transcriptionStatus(), MessageTranscriptionStatus::failed);
            EXPECT_EQ(n->audioImportTransaction()->ownedMedia->decoder, std::nullopt)
                << "the receipt the index does not hold is taken back";
            break;
        case Answer::recycledMeanwhile:
            EXPECT_EQ(windowsSeen(), windowsBefore);
            EXPECT_EQ(log.count(u"[Parakeet] Ignoring prepared audio because its message was recycled"_s), 1);
            EXPECT_EQ(n->text(), u"before"_s);
            break;
        }
        state->mediaImport().activeAudioImportGenerations.clear();
    }
}

// Audio too short for the engine: the note says so at once, and the status
// item only once its save answered.
TEST_F(VirevidStateDispatch, tooShortAudioAwaitsItsSaveBeforeTheStatus) {
    ASSERT_TRUE(loadEngine());
    harness.messageIndex.backgroundSaveResult.reset();
    const QString shortPath = folder.file(u"short.wav"_s);
    writeFileBytes(shortPath, WavWriter().bytes(1'600));
    const auto n = addNote();

    Started running(state->dispatch().transcribeMessage(n, std::nullopt, QUrl::fromLocalFile(shortPath), false));
    ASSERT_TRUE(spinUntil([&] { return harness.messageIndex.waitingBackgroundSaves() == 1 || running.done; }));
    ASSERT_FALSE(running.done) << "the run waits for the note's save";
    EXPECT_EQ(n->text(), StatusTexts::kNoSpeechDetected.text());
    EXPECT_FALSE(harness.statusBar.statusTexts.contains(StatusTexts::kNoSpeechDetected.text()));

    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(true));
    spinUntilDone(running);
    EXPECT_FALSE(running.error);
    EXPECT_EQ(harness.statusBar.statusTexts.value(harness.statusBar.statusTexts.size() - 1),
              StatusTexts::kNoSpeechDetected.text());
    EXPECT_EQ(windowsSeen(), 0);
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
}

// An empty load error is no failure: the wait polls on until a load error
// with a text arrives, which fails the note with that text as its detail.
TEST_F(VirevidStateDispatch, anEmptyLoadErrorKeepsPollingAndATextFailsTheNote) {
    state->setModelLoaded(false);
    state->setCanTranscribe(false);
    const auto n = addNote();
    Started running(state->dispatch().transcribeMessage(n, std::nullopt, audio(), false));
    Started::settle();
    state->setModelLoadError(QString());
    advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(running.done);
    EXPECT_EQ(state->currentTranscribingMessage(), n);

    state->setModelLoadError(u"The model file is damaged"_s);
    state->systemSpeech().appleSpeechStatusBypassLocale = u"en-US"_s;
    advance(std::chrono::milliseconds(50));
    spinUntilDone(running);
    ASSERT_TRUE(running.error);
    try {
        std::rethrow_exception(running.error);
    } catch (const TranscriptionModelLoadError& error) {
        EXPECT_EQ(error.errorDomain(), u"TranscriptionModelLoad"_s);
        EXPECT_EQ(error.domainCode(), 1);
        EXPECT_EQ(error.userText(), u"The model file is damaged"_s);
    }
    EXPECT_EQ(resolvedTranscriptionStatus(*n), MessageTranscriptionStatus::failed);
    EXPECT_EQ(n->transcriptionFailureDetail(), u"The model file is damaged"_s);
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);
    EXPECT_TRUE(harness.floatingRecorder.calls().contains(u"recorder.hide"_s));
    EXPECT_EQ(parakeetRunsWithoutContext(), 0);
    EXPECT_FALSE(harness.transcriptionGate.activeLease());
}

// A note recycled, or a run stopped, while the model loads ends the wait as
// cancelled: the note is not marked failed, and nothing stays transcribing.
TEST_F(VirevidStateDispatch, aWaitEndedByRecyclingOrStopIsCancelledWithoutMarkingTheNote) {
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stopped" : "recycled");
        state->setModelLoaded(false);
        state->setCanTranscribe(false);
        const auto n = addNote();
        std::stop_source stop;
        Started running(state->dispatch().transcribeMessage(n, std::nullopt, audio(), false, stop.get_token()));
        advance(std::chrono::milliseconds(100));
        if (byStop) {
            stop.request_stop();
        } else {
            n->setIsDeleted(true);
            state->refreshMessageIndexCaches();
        }
        advance(std::chrono::milliseconds(50));
        spinUntilDone(running);
        ASSERT_TRUE(running.error);
        EXPECT_THROW(std::rethrow_exception(running.error), CancelledError);
        EXPECT_EQ(resolvedTranscriptionStatus(*n), MessageTranscriptionStatus::normal);
        EXPECT_EQ(n->transcriptionFailureDetail(), std::nullopt);
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_TRUE(harness.floatingRecorder.calls().contains(u"recorder.hide"_s));
        EXPECT_FALSE(harness.transcriptionGate.activeLease());
    }
    EXPECT_EQ(parakeetRunsWithoutContext(), 0);
}

// A loaded model that cannot take work refuses a new recording, while a
// retry goes straight on to its route and engine.
TEST_F(VirevidStateDispatch, aRetrySkipsTheReadinessRefusal) {
    state->setCanTranscribe(false);
    const auto refused = addNote();
    runTask(state->dispatch().transcribeMessage(refused, std::nullopt, audio(), false));
    EXPECT_EQ(resolvedTranscriptionStatus(*refused), MessageTranscriptionStatus::failed);
    EXPECT_EQ(parakeetRunsWithoutContext(), 0);

    ASSERT_TRUE(loadEngine());
    state->setCanTranscribe(false);
    const auto retried = addNote();
    runTask(state->dispatch().transcribeMessage(retried, std::nullopt, audio(), true));
    EXPECT_GT(windowsSeen(), 0);
    EXPECT_EQ(retried->text(), u"Hello there."_s);
    EXPECT_NE(resolvedTranscriptionStatus(*retried), MessageTranscriptionStatus::failed);
    EXPECT_FALSE(log.contains(u"Waiting for model to load before starting transcription..."_s));
}

// Each stored backend reaches its own run, seen by that run's first step
// with no engine loaded: the note ends model-not-ready, never with a text; a
// value that names no backend is transcribed by Parakeet.
TEST_F(VirevidStateDispatch, reachesTheRunOfEachBackendAndParakeetForUnknownValues) {
    const QString parakeet = kParakeetWithoutContext;
    const QString senseVoice = u"[SenseVoice] Context not available \u2014 attempting to load model first"_s;
    const QString qwen3 = u"[Qwen3ASR17B] Context not available \u2014 attempting to load model first"_s;
    struct Case {
        QString stored;
        QString firstStep;
    };
    const Case cases[] = {
        {u"parakeet"_s, parakeet},     {u"senseVoice"_s, senseVoice}, {u"qwen3Asr17BMLX8Bit"_s, qwen3},
        {u"qwen3Asr"_s, parakeet},     {u"Parakeet"_s, parakeet},     {QString(), parakeet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // A fresh state each time: a run without its engine starts that engine's load.
        state = harness.makeState();
        prepare(*state);
        state->setActiveBackend(c.stored);
        log.clear();
        const auto n = addNote(MessageSourceType::imported);
        runTask(state->dispatch().transcribeMessage(n, std::nullopt, audio(), false));
        for (const QString& line : {parakeet, senseVoice, qwen3})
            EXPECT_EQ(log.count(line), line == c.firstStep ? 1 : 0) << line.toStdString();
        EXPECT_EQ(resolvedTranscriptionStatus(*n), MessageTranscriptionStatus::failed);
        EXPECT_NE(n->text(), u"before"_s);
        EXPECT_FALSE(state->isTranscribing());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_FALSE(harness.transcriptionGate.activeLease());
    }
}

// An engine's failure fails the note, and the end
// bookkeeping still runs: the status bypass of the system speech backend
// and the markers the run set are dropped, the gate is free.
TEST_F(VirevidStateDispatch, anEngineFailureEndsTheNoteAndItsBookkeeping) {
    ASSERT_TRUE(loadEngine());
    const auto n = addNote();
    EXPECT_TRUE(runHeldInEngine([&] { return state->dispatch().transcribeMessage(n, std::nullopt, audio(), false); }, [&] {
        state->systemSpeech().appleSpeechStatusBypassLocale = u"en-US"_s;
        state->setFinalTextReadyMessageID(n->id());
        std::lock_guard lock(answers->mutex);
        answers->failures.push_back(std::make_exception_ptr(std::runtime_error("window broke")));
    }));
    EXPECT_EQ(resolvedTranscriptionStatus(*n), MessageTranscriptionStatus::failed);
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] Transcription error: window broke"_s), 1);
    EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(state->finalTextReadyMessageID(), std::nullopt);
    EXPECT_FALSE(harness.transcriptionGate.activeLease());
    EXPECT_TRUE(state->canTranscribe());
}

// The status bypass is dropped on the ways out that end without a run too.
TEST_F(VirevidStateDispatch, dropsTheStatusBypassOnEveryWayOut) {
    // Recycled before the audio is touched.
    const auto recycled = addNote();
    state->setCurrentTranscribingMessage(recycled);
    recycled->setIsDeleted(true);
    state->refreshMessageIndexCaches();
    state->systemSpeech().appleSpeechStatusBypassLocale = u"en-US"_s;
    runTask(state->dispatch().transcribeAudio(audio(), false));
    EXPECT_TRUE(log.contains(u"Skipping transcription because its message was recycled"_s));
    EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);

    // Refused as not ready.
    const auto refused = addNote();
    state->setCurrentTranscribingMessage(refused);
    state->setCanTranscribe(false);
    state->systemSpeech().appleSpeechStatusBypassLocale = u"en-US"_s;
    runTask(state->dispatch().transcribeAudio(audio(), false));
    EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);

    // A normal run.
    ASSERT_TRUE(loadEngine());
    const auto ran = addNote();
    state->setCurrentTranscribingMessage(ran);
    state->setCanTranscribe(true);
    EXPECT_TRUE(runHeldInEngine([&] { return state->dispatch().transcribeAudio(audio(), false); },
                                [&] { state->systemSpeech().appleSpeechStatusBypassLocale = u"en-US"_s; }));
    EXPECT_EQ(ran->text(), u"Hello there."_s);
    EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);
}

// The end of one note's run clears only the markers that still name it: a
// flow that moved them to another note keeps them.
TEST_F(VirevidStateDispatch, theEndBookkeepingLeavesAnotherNotesMarkers) {
    const auto ended = addNote();
    const auto other = addNote();
    const QUuid otherSession = QUuid::createUuid();
    state->setCurrentTranscribingMessage(other);
    state->setFinalTextReadyMessageID(other->id());
    state->setCompletedStreamingPreviewMessageID(ended->id());
    state->voiceTyping().voiceTypingBackendOwnership.sessionID = otherSession;
    state->mediaImport().currentAudioImportGeneration = 3;
    state->dispatch().endGatedTranscription(ended, QUuid::createUuid());
    EXPECT_EQ(state->currentTranscribingMessage(), other);
    EXPECT_EQ(state->finalTextReadyMessageID(), other->id());
    EXPECT_EQ(state->completedStreamingPreviewMessageID(), std::nullopt);
    EXPECT_EQ(state->voiceTyping().voiceTypingBackendOwnership.sessionID, otherSession);
    EXPECT_EQ(state->mediaImport().currentAudioImportGeneration, std::nullopt);

    // No note and no session match the absent markers.
    state->setCurrentTranscribingMessage(nullptr);
    state->voiceTyping().voiceTypingBackendOwnership.sessionID.reset();
    state->setFinalTextReadyMessageID(other->id());
    state->dispatch().endGatedTranscription(nullptr, std::nullopt);
    EXPECT_EQ(state->finalTextReadyMessageID(), other->id());
    state->dispatch().endGatedTranscription(other, otherSession);
    EXPECT_EQ(state->finalTextReadyMessageID(), std::nullopt);
}

// A system speech file run that produced text takes the note off the
// restart suggestions; a run without a result leaves them.
TEST_F(VirevidStateDispatch, theSystemSpeechBookkeepingFollowsWhetherTheRunProducedText) {
    const auto n = addNote();
    state->setAppleSpeechRestartSuggestedMessageIDs({n->id()});
    state->systemSpeech().appleSpeechLastRunProducedResult = false;
    runTask(state->dispatch().finishAppleSpeechFileRun(n->id()));
    EXPECT_TRUE(state->appleSpeechRestartSuggestedMessageIDs().contains(n->id()));

    state->systemSpeech().appleSpeechLastRunProducedResult = true;
    runTask(state->dispatch().finishAppleSpeechFileRun(n->id()));
    EXPECT_FALSE(state->appleSpeechRestartSuggestedMessageIDs().contains(n->id()));
}

// The system speech backend's note reaches its file run; a run that produced
// text then takes the note off the restart suggestions and lets the parked
// Parakeet fallback go.
TEST_F(VirevidStateDispatch, theSystemSpeechBackendReachesItsFileRunAndItsBookkeeping) {
    FakeSystemSpeech speech(harness);
    speech.offer({u"en_US"_s}, {u"en_US"_s});
    speech.script({FakeSystemSpeech::finalResult(u"hello from the file"_s, 0, 1)});
    harness.virevidRuns.probeAnswer = std::optional<double>(1.0);
    harness.messageIndex.backgroundSaveResult = true;
    state = std::make_unique<VirevidState>(speech.services(), true);
    state->setStatusBarController(harness.statusBar.create());
    state->setModelLoaded(true);
    state->setCanTranscribe(true);
    TempDir folder;
    const QString path = folder.file(u"take-2.wav"_s);
    writeFileBytes(path, WavWriter().bytes(16'000));
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    state->setSelectedLanguageCode(u"en"_s);
    state->systemSpeech().appleSpeechCapabilityStorage = AppleSpeechCapabilitySnapshot{
        AppleSpeechCapabilityReason::ready, u"en_US"_s, u"en_US"_s, AppleSpeechAssetState::installed, std::nullopt};
    ASSERT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    state->parakeetContext = harness.modelLoads.makeParakeetContext();
    const auto n = addNote();
    state->setAppleSpeechRestartSuggestedMessageIDs({n->id()});

    runTask(state->dispatch().transcribeMessage(n, std::nullopt, QUrl::fromLocalFile(path), false));

    ASSERT_EQ(speech.analyzers.analyzers.size(), 1u);
    EXPECT_TRUE(speech.analyzers.analyzers.front()->startedOnFile);
    EXPECT_EQ(n->text(), u"hello from the file"_s);
    EXPECT_EQ(parakeetRunsWithoutContext(), 0);
    EXPECT_TRUE(state->systemSpeech().appleSpeechLastRunProducedResult);
    EXPECT_FALSE(state->appleSpeechRestartSuggestedMessageIDs().contains(n->id()));
    EXPECT_EQ(state->parakeetContext, nullptr);
    EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
}
