// The Qwen3-ASR run of a note over a real engine object, the real decoders
// and normaliser and the real library store: the route each length takes,
// what the run publishes while the engine works, the dictation's final-only
// generation, the partial results, and the exits before the engine.
#include "Qwen3LiveScene.h"
#include "Qwen3RunScene.h"

#include "library/receipts/AudioImportTransactionReceipt.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QFile>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;
using qwen3_run::Qwen3RunScene;

namespace qwen3_run_test {

class VirevidStateQwen3Run : public Qwen3RunScene {
protected:
    // The run held at its first streamed token, so that what it published
    // can be read; `inspect` reads it, then the run goes on to its end.
    void runHeld(const std::function<void()>& inspect) {
        qwen3().holdStreams(0);
        startRun();
        ASSERT_TRUE(spinUntil([&] { return qwen3().streamsWaiting() == 1 || done; }, std::chrono::seconds(60)));
        ASSERT_FALSE(done) << "the run ended before the engine streamed";
        inspect();
        qwen3().releaseStreams();
        ASSERT_TRUE(waitForRun());
    }
    int qwen3LogLines() const { return log.countStartingWith(u"[Qwen3ASR17B]"_s); }
};

bool writeRandomBytes(const QString& path) {
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace qwen3_run_test

using qwen3_run_test::VirevidStateQwen3Run;

// The probe picks the route, the decoded length the label, the percentage
// and the preview's nominal segments; 30.0 s is still one pass.
TEST_F(VirevidStateQwen3Run, theProbeChoosesTheRouteAndTheDecodedLengthTheLabel) {
    struct Case {
        const char* what;
        double seconds;
        bool unknownProbe;
        QString segmentation;
        bool percentage;
        qint64 nominalSegments;
        bool diskBacked;
    };
    const Case cases[] = {
        {"30.0 s", 30.0, false, u"qwen3_single_pass"_s, false, 1, false},
        {"30.1 s", 30.1, false, u"qwen3_bounded_30s_low_energy_chunks"_s, true, 2, true},
        {"12 s of unknown length", 12.0, true, u"qwen3_single_pass"_s, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unknownProbe)
            run.probeAnswer = std::optional<double>();
        else
            run.probeAnswer.reset();
        const int copiesBefore = run.normalizations;
        const int decodesBefore = run.memoryDecodes;
        const std::shared_ptr<Message> note = startNoteSeconds(c.seconds);
        runHeld([&] {
            ASSERT_TRUE(note->asrRouteReceipt());
            EXPECT_EQ(note->asrRouteReceipt()->segmentation, c.segmentation);
            EXPECT_EQ(state->showPercentage(), c.percentage);
            EXPECT_TRUE(state->isTranscribing());
            EXPECT_TRUE(state->canCancelTranscription());
            EXPECT_FALSE(state->canTranscribe());
            EXPECT_TRUE(state->isStreamingTranscription());
            EXPECT_EQ(state->engineRuns().streamingEstimatedTotal, c.nominalSegments);
            EXPECT_NEAR(state->currentAudioDuration, c.seconds, 0.01);
        });
        EXPECT_EQ(run.normalizations - copiesBefore, c.diskBacked ? 1 : 0);
        EXPECT_EQ(run.memoryDecodes - decodesBefore, c.diskBacked ? 0 : 1);
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_FALSE(state->isTranscribing());
        EXPECT_FALSE(state->showPercentage());
        EXPECT_FALSE(state->isStreamingTranscription());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_EQ(state->qwen3ASR17BTranscriptionTask, nullptr);
        EXPECT_NEAR(note->cachedAudioDuration().value_or(0), c.seconds, 0.01);
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// No shortest length: one sample is handed to the engine.
TEST_F(VirevidStateQwen3Run, oneSampleReachesTheEngine) {
    const std::shared_ptr<Message> note =
        startNote([](const QString& path) { return qwen3_run::makeToneSamples(path, 1); });
    const size_t before = generationCount();
    runQwen3();
    EXPECT_EQ(generationCount() - before, 1u);
    EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B] Audio too short"_s), 0);
    EXPECT_NE(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(state->canTranscribe());
}

// The chosen language reaches the model as its prompt name; automatic
// detection sends none.
TEST_F(VirevidStateQwen3Run, theChosenLanguageBecomesTheModelsPrompt) {
    struct Case {
        QString code;
        std::optional<QString> prompt;
    };
    for (const Case& c : {Case{u"en"_s, u"English"_s}, Case{u"auto"_s, std::nullopt}}) {
        SCOPED_TRACE(c.code.toStdString());
        state->setSelectedLanguageCode(c.code);
        startNoteSeconds(2.0);
        const size_t before = generationCount();
        runQwen3();
        const std::vector<ScriptedQwen3AsrRuntime::GenerationCall> calls = qwen3().generationCalls();
        ASSERT_EQ(calls.size() - before, 1u);
        EXPECT_EQ(calls.back().settings.language, c.prompt);
    }
}

// A dictation asks for the final text only: no preview, no partial result.
TEST_F(VirevidStateQwen3Run, aDictationNoteIsTranscribedFinalOnly) {
    struct Case {
        const char* what;
        MessageSourceType source;
        bool streamed;
    };
    for (const Case& c : {Case{"dictation", MessageSourceType::fnQuick, false},
                          Case{"recording", MessageSourceType::recorded, true}}) {
        SCOPED_TRACE(c.what);
        log.clear();
        const std::shared_ptr<Message> note = startNoteSeconds(2.0, c.source);
        const size_t before = generationCount();
        runQwen3();
        const std::vector<ScriptedQwen3AsrRuntime::GenerationCall> calls = qwen3().generationCalls();
        ASSERT_EQ(calls.size() - before, 1u);
        EXPECT_EQ(calls.back().streamed, c.streamed);
        EXPECT_EQ(log.count(u"[Qwen3ASR17B] Voice Typing mode: final-only generation"_s), c.streamed ? 0 : 1);
        EXPECT_EQ(log.countStartingWith(u"🎬 Started streaming transcription"_s), c.streamed ? 1 : 0);
    }
}

// Partial results come in bursts: the preview shows the newest of each,
// and nothing once the run has stopped.
TEST_F(VirevidStateQwen3Run, burstsOfPartialsShowTheNewestAndNoneAfterTheStop) {
    qwen3().setDefaultAnswer(u"alpha beta gamma delta"_s);
    const std::shared_ptr<Message> note = startNoteSeconds(3.0);
    qwen3().holdStreams(3);
    startRun();
    ASSERT_TRUE(spinUntil([&] { return qwen3().streamsWaiting() == 1; }, std::chrono::seconds(60)));
    // Three partials were offered at once; however the projections fell,
    // the preview ends on the newest of them.
    ASSERT_TRUE(spinUntil([&] {
        advanceClock(EngineRunsState::qwen3PartialProjectionInterval);
        return note->text() == u"alpha beta gamma"_s;
    }));
    EXPECT_EQ(state->streamingAccumulatedText(), u"alpha beta gamma"_s);
    EXPECT_FALSE(done);

    qwen3().releaseStreams();
    ASSERT_TRUE(waitForRun());
    const QString afterRun = note->text();
    const QString previewAfterRun = state->streamingAccumulatedText();
    advanceClock(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(note->text(), afterRun);
    EXPECT_EQ(state->streamingAccumulatedText(), previewAfterRun);
}

// A file the first decoder refuses is read by the asset reader without a
// word in the log; only the reader's own failure fails the note, and its
// error, not the first one, is what the note and the log tell.
TEST_F(VirevidStateQwen3Run, theAssetReaderStandsInSilently) {
    run.decodeFailure = std::make_exception_ptr(std::runtime_error("first reader refused"));
    const std::shared_ptr<Message> note = startNoteSeconds(2.0);
    const size_t before = generationCount();
    runQwen3();
    EXPECT_EQ(run.assetReads, 1);
    EXPECT_EQ(generationCount() - before, 1u);
    EXPECT_NE(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(u"AVAudioFile"_s) || line.contains(u"AVAssetReader"_s) ||
                     line.contains(u"first reader refused"_s))
            << line.toStdString();
    }

    log.clear();
    run.assetReaderFailure = std::make_exception_ptr(std::runtime_error("second reader refused"));
    const std::shared_ptr<Message> second = startNoteSeconds(2.0);
    runQwen3();
    EXPECT_EQ(run.assetReads, 2);
    EXPECT_EQ(generationCount() - before, 1u);
    EXPECT_EQ(resolvedTranscriptionStatus(*second), MessageTranscriptionStatus::failed);
    EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B] Transcription error: second reader refused"_s), 1);
    EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B]"_s), 1);
    EXPECT_TRUE(QFileInfo::exists(audioPath));
    EXPECT_TRUE(state->canTranscribe());
}

// A missing file fails an ordinary note with the empty-audio line, and
// says nothing in the log or the status item.
TEST_F(VirevidStateQwen3Run, aMissingFileFailsTheNoteSilently) {
    const std::shared_ptr<Message> note = startNoteSeconds(2.0);
    ASSERT_TRUE(QFile::remove(audioPath));
    runQwen3();
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->transcriptionFailureDetail(), transcriptionEmptyAudioLine());
    EXPECT_EQ(qwen3LogLines(), 0);
    EXPECT_EQ(harness.statusBar.statusTexts, QStringList());
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(reloaded(note->id())->status, MessageTranscriptionStatus::failed);
}

// Without a loaded engine the model load is asked for and the note fails;
// admission stays closed and the run's clean-up never runs (the preview
// left open here stays open).
TEST_F(VirevidStateQwen3Run, withoutAnEngineTheModelLoadIsRequested) {
    state->qwen3ASR17BContext.reset();
    const std::shared_ptr<Message> note = startNoteSeconds(2.0);
    state->engineRuns().startStreamingTranscription(note->id(), 1);
    const int loadsBefore = harness.modelLoads.qwen3LoadCalls();
    runQwen3();
    EXPECT_EQ(log.count(u"[Qwen3ASR17B] Context not available \u2014 attempting to load model first"_s), 1);
    EXPECT_TRUE(spinUntil([&] { return harness.modelLoads.qwen3LoadCalls() > loadsBefore; }));
    const QString description = Qwen3ASR17BError::modelNotLoaded().userText();
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_EQ(harness.statusBar.statusTexts.value(0), u"Transcription failed: "_s + description);
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_TRUE(state->isStreamingTranscription());
    EXPECT_EQ(generationCount(), 0u);
}

// A note recycled while its audio was prepared is left as it was, on
// either route: no engine call, no line, nothing written.
TEST_F(VirevidStateQwen3Run, aNoteRecycledDuringPreparationIsLeftAlone) {
    struct Case {
        const char* what;
        double seconds;
    };
    for (const Case& c : {Case{"in memory", 2.0}, Case{"disk-backed copy", 31.0}}) {
        SCOPED_TRACE(c.what);
        log.clear();
        std::shared_ptr<Message> note;
        const auto recycle = [&note] { note->setIsDeleted(true); };
        run.afterDecode = recycle;
        run.afterNormalize = [&recycle](const NormalizedAudioSourceReceipt&) { recycle(); };
        note = startNoteSeconds(c.seconds);
        const std::optional<qwen3_run::StoredNote> before = reloaded(note->id());
        const size_t calls = generationCount();
        runQwen3();
        EXPECT_EQ(generationCount(), calls);
        EXPECT_EQ(qwen3LogLines(), 0);
        EXPECT_EQ(note->text(), StatusTexts::kTranscribing.text());
        const std::optional<qwen3_run::StoredNote> after = reloaded(note->id());
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->text, before->text);
        EXPECT_EQ(after->status, before->status);
        EXPECT_EQ(after->receipt, before->receipt);
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    }
    run.afterDecode = nullptr;
    run.afterNormalize = nullptr;
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// The fake clock stands still: the engine took no measurable time.
TEST_F(VirevidStateQwen3Run, anEngineThatTookNoTimeLogsAFactorOfZero) {
    startNoteSeconds(2.0);
    runQwen3();
    EXPECT_EQ(log.count(u"⏱️ [Qwen3ASR17B] Transcribed 2.0s audio in 0.00s (0.0x RT)"_s), 1);
}

// Audio that cannot be transcribed fails the note with its reader's own
// description (and detail line, where one fits) and keeps the file.
TEST_F(VirevidStateQwen3Run, badAudioFailsWithItsDetailAndKeepsTheFile) {
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        // A copy whose payload is no longer four bytes per sample.
        bool breakCopy;
        // How the error's description begins.
        QString error;
        bool detailLine;
    };
    const Case cases[] = {
        {"no samples", engine_run::writeEmptyWav, false, u"Audio file has no valid duration"_s, false},
        {"random bytes", qwen3_run_test::writeRandomBytes, false, u"The file could not be opened as audio."_s, true},
        // 31 s of samples and one byte more.
        {"a copy of the wrong size", [](const QString& path) { return qwen3_run::makeToneSeconds(path, 31.0); }, true,
         u"Normalized audio has an invalid Float32 payload size (1984001 bytes)"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        harness.statusBar.statusTexts.clear();
        run.afterNormalize = [&c](const NormalizedAudioSourceReceipt& receipt) {
            if (!c.breakCopy)
                return;
            QFile copy(receipt.url.toLocalFile());
            ASSERT_TRUE(copy.open(QIODevice::Append));
            copy.write("x", 1);
        };
        const std::shared_ptr<Message> note = startNote(c.make);
        runQwen3();
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B] Transcription error: "_s + c.error), 1)
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(statusText().startsWith(u"Transcription failed: "_s + c.error)) << statusText().toStdString();
        EXPECT_EQ(note->transcriptionFailureDetail().has_value(), c.detailLine);
        EXPECT_TRUE(QFileInfo::exists(audioPath));
        const std::optional<qwen3_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, MessageTranscriptionStatus::failed);
        EXPECT_EQ(stored->failureDetail, note->transcriptionFailureDetail());
        EXPECT_TRUE(state->canTranscribe());
    }
    run.afterNormalize = nullptr;
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// The note's import records which reader produced the audio the engine got,
// and the length announced and decoded: the first reader, the asset reader
// standing in for it, or the disk-backed copy's own.
TEST_F(VirevidStateQwen3Run, theImportRecordsTheReaderThatDecodedTheAudio) {
    struct Case {
        const char* what;
        double seconds;
        bool firstReaderRefuses;
        QString decoder;
    };
    const Case cases[] = {
        {"in memory", 2.0, false, u"av_audio_file"_s},
        {"the asset reader stands in", 2.0, true, u"av_asset_reader"_s},
        {"disk-backed copy", 31.0, false, u"av_audio_file"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.decodeFailure = c.firstReaderRefuses ? std::make_exception_ptr(std::runtime_error("refused")) : nullptr;
        const std::shared_ptr<Message> note = startNoteSeconds(c.seconds, MessageSourceType::imported);
        AudioImportTransactionReceipt transaction =
            AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
        transaction.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 1.0, {}, {}, {}, {}, {}};
        note->setAudioImportTransaction(transaction);
        state->mediaImport().currentAudioImportGeneration = transaction.generation;
        state->mediaImport().activeAudioImportGenerations.insert(note->id(), transaction.generation);
        const size_t before = generationCount();
        runQwen3();
        EXPECT_GT(generationCount(), before);
        ASSERT_TRUE(note->audioImportTransaction() && note->audioImportTransaction()->ownedMedia);
        const OwnedAudioImportReceipt& media = *note->audioImportTransaction()->ownedMedia;
        EXPECT_EQ(media.decoder, std::optional<QString>(c.decoder));
        EXPECT_NEAR(media.decodedDurationSeconds.value_or(0), c.seconds, 0.01);
        EXPECT_NEAR(media.sourceDurationSeconds.value_or(0), c.seconds, 0.01);
        EXPECT_NE(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        state->mediaImport().currentAudioImportGeneration.reset();
        state->mediaImport().activeAudioImportGenerations.remove(note->id());
    }
    run.decodeFailure = nullptr;
}

// A dictation's session hears of each step of the file run, in order.
TEST_F(VirevidStateQwen3Run, aDictationsSessionHearsOfEachStep) {
    const std::shared_ptr<Message> note = startNoteSeconds(2.0, MessageSourceType::fnQuick);
    const QUuid session = QUuid::createUuid();
    state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), session);
    runQwen3();
    QStringList stages;
    for (const FakeVoiceTypingDiagnostics::Event& event : harness.voiceTypingDiagnostics.events) {
        if (event.sessionID == session)
            stages.append(voiceTypingStageRawText(event.stage) + u':' + event.outcome);
    }
    const QStringList runSteps{u"audio_decoded:started"_s, u"inference_started:started"_s,
                               u"inference_completed:started"_s};
    ASSERT_GE(stages.size(), runSteps.size()) << stages.join(u' ').toStdString();
    EXPECT_EQ(stages.mid(0, runSteps.size()), runSteps) << stages.join(u' ').toStdString();
}

class VirevidStateQwen3RunOfALiveDictation : public qwen3_live::Qwen3LiveScene {};

// A dictation already typed live is finished from its session: its file is
// never decoded (only measured, for the note's length), and the run only
// cleans up after it.
TEST_F(VirevidStateQwen3RunOfALiveDictation, theFileIsNotDecodedAgain) {
    qwen3().setLiveResult(u"language English<asr_text>Said while typing."_s);
    const std::shared_ptr<Message> note = startDictationNote();
    startLiveDictation(note, true, u"Said while"_s);
    const size_t generations = generationCount();
    runQwen3();
    EXPECT_EQ(run.memoryDecodes + run.normalizations + run.assetReads, 0);
    EXPECT_EQ(generationCount(), generations);
    EXPECT_EQ(note->text(), u"Said while typing."_s);
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
}
