// The SenseVoice run of a note end to end, over a real engine object on the
// scripted model library, real audio files, the real decoders and
// normaliser and the real library store: its outcomes, its two routes and
// the streaming preview of long audio, the language it asks for, the
// Chinese script of its result, the silence vote, and the partial text left
// by a cancel or a failure.
#include "SenseVoiceRunScene.h"

#include "library/receipts/AudioImportTransactionReceipt.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "text/TextUtils.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportState.h"
#include "state/meeting/MeetingState.h"
#include "state/languages/LanguagesState.h"

#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;
using sensevoice_run::SenseVoiceRunScene;
using sensevoice_run::kRate;

namespace {

class VirevidStateSenseVoiceRun : public SenseVoiceRunScene {
protected:
    void advanceClock(double seconds) {
        fixture.clock.advance(seconds);
        QCoreApplication::processEvents();
    }
    // Every value showPercentage took during the run.
    void recordShowPercentage() {
        QObject::connect(state.get(), &VirevidState::showPercentageChanged, state.get(),
                         [this] { shownPercentage.append(state->showPercentage()); });
    }
    // The silence vote may listen: a model file where the program looks.
    void provideVoiceActivityModel() {
        const QString path = modelFolder.path() + u"/ggml-silero-v6.2.0.bin"_s;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("silero");
        run.vadModelPath = path;
    }

    QList<bool> shownPercentage;
    TempDir modelFolder;
};

bool writeAudioFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// A short note: decoded in memory, committed, its route receipt rewritten
// with the single pass and the detected language, saved, its Markdown
// written; the index read again from disk holds the same; no log line
// holds the words.
TEST_F(VirevidStateSenseVoiceRun, aShortNoteEndsCommittedWithItsRouteAndSaved) {
    state->setSoundEffectsEnabled(true);
    const std::shared_ptr<Message> note = startNote(saying(2 * kRate, u"Hello there, quiet harbour."_s));
    runSenseVoice();

    EXPECT_EQ(note->text(), u"Hello there, quiet harbour."_s);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    EXPECT_EQ(state->lastTranscribedText(), note->text());
    EXPECT_EQ(state->finalTextReadyMessageID(), note->id());
    EXPECT_EQ(run.finishedSounds, 1);
    EXPECT_EQ(run.memoryDecodes, 1);
    EXPECT_EQ(run.normalizations, 0);
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(state->senseVoiceTranscriptionTask, nullptr);
    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Starting transcription with 32000 samples (2.0s), language=auto"_s),
              1);
    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Final text (27 chars, hash="_s), 1);
    EXPECT_EQ(log.countStartingWith(u"⏱️ [SenseVoice] Transcribed 2.0s audio in "_s), 1);
    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Successfully prepared"_s), 0);
    EXPECT_TRUE(QFileInfo::exists(markdownPath()));

    const std::optional<sensevoice_run::StoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored && stored->receipt);
    EXPECT_EQ(stored->text, note->text());
    EXPECT_EQ(stored->receipt, note->asrRouteReceipt());
    EXPECT_EQ(stored->receipt->segmentation, u"sensevoice_single_pass"_s);
    EXPECT_EQ(stored->receipt->audioPreparation, std::nullopt);
    EXPECT_NE(stored->receipt->detectedLanguage, u"unavailable"_s);
    EXPECT_NEAR(stored->cachedAudioDuration.value_or(0), 2.0, 1e-9);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"harbour"_s)) << line.toStdString();
}

// Through the dispatch: the selected backend's run takes the note and
// ends with it committed and saved.
TEST_F(VirevidStateSenseVoiceRun, aDispatchedNoteReachesTheRun) {
    const std::shared_ptr<Message> note = startNote(saying(3 * kRate, u"Through the gate."_s), false);
    runTask(state->dispatch().transcribeMessage(note, std::nullopt, audioURL(), false), std::chrono::seconds(120));

    EXPECT_EQ(note->text(), u"Through the gate."_s);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Starting transcription with 48000 samples (3.0s)"_s), 1);
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(reloaded(note->id())->text, note->text());
}

// The outcomes that end before or after the engine call, each alone: the
// note's status and detail, the line that tells why, the status text and
// the index on disk. The audio stays whatever the outcome.
TEST_F(VirevidStateSenseVoiceRun, eachOutcomeEndsTheNoteAndTheRunState) {
    struct Case {
        const char* name;
        qint64 samples;
        QString answer;
        bool removeFillerWords;
        bool removeFile;
        // Expected.
        MessageTranscriptionStatus status;
        std::optional<QString> detail;
        QString line;
    };
    const Case cases[] = {
        {"a missing file", kRate, u"Hello."_s, false, true, MessageTranscriptionStatus::failed,
         transcriptionEmptyAudioLine(), u"[SenseVoice] File not found at path: "_s},
        {"15,999 samples are too short", 15'999, u"Hello."_s, false, false, MessageTranscriptionStatus::noSpeech,
         std::nullopt, u"[SenseVoice] Audio too short (1.00s < 1.0s)"_s},
        {"16,000 samples are transcribed", 16'000, u"Hello."_s, false, false, MessageTranscriptionStatus::normal,
         std::nullopt, u"[SenseVoice] Starting transcription with 16000 samples (1.0s), language=auto"_s},
        {"spaces only", kRate, u"   "_s, false, false, MessageTranscriptionStatus::noSpeech, std::nullopt,
         u"[SenseVoice] Empty result after cleanup"_s},
        {"annotations only", kRate, u"\u266a \u266a ..."_s, false, false, MessageTranscriptionStatus::noSpeech,
         std::nullopt,
         u"[SenseVoice] Result has no letters or digits (7 characters; content redacted) — treated as no text"_s},
        {"filler words only", kRate, u"um uh"_s, true, false, MessageTranscriptionStatus::noSpeech,
         std::nullopt,
         u"[SenseVoice] Result was only filler words: no letters or digits left after filler-word removal (5 "
         u"characters; content redacted) — treated as no text"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        harness.statusBar.statusTexts.clear();
        state->setRemoveFillerWordsEnabled(c.removeFillerWords);
        const std::shared_ptr<Message> note = startNote(saying(c.samples, c.answer));
        if (c.removeFile) {
            ASSERT_TRUE(QFile::remove(audioPath));
        }
        state->setTranscribing(true);
        const int blockingBefore = blockingIndexSaves(log);
        runSenseVoice();

        EXPECT_EQ(blockingIndexSaves(log), blockingBefore) << "no save of the run holds the window";
        EXPECT_EQ(log.countStartingWith(c.line), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(resolvedTranscriptionStatus(*note), c.status);
        EXPECT_EQ(note->transcriptionFailureDetail(), c.detail);
        if (c.status == MessageTranscriptionStatus::normal) {
            EXPECT_EQ(note->text(), c.answer);
        }
        if (c.removeFile) {
            EXPECT_EQ(harness.statusBar.statusTexts, QStringList()) << "a missing file sets no status text";
        }
        EXPECT_FALSE(state->isTranscribing());
        EXPECT_FALSE(state->canCancelTranscription());
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_EQ(state->senseVoiceTranscriptionTask, nullptr);

        const std::optional<sensevoice_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, c.status);
        EXPECT_EQ(stored->text, note->text());
        EXPECT_EQ(stored->failureDetail, note->transcriptionFailureDetail());
        EXPECT_EQ(QFileInfo::exists(markdownPath()), c.status == MessageTranscriptionStatus::normal);
        EXPECT_EQ(QFileInfo::exists(audioPath), !c.removeFile);
    }
}

// Without an engine object the run asks for a load and fails the note with
// the model-not-loaded text; admission stays closed and no audio is read.
TEST_F(VirevidStateSenseVoiceRun, aMissingContextFailsTheNoteAndRequestsALoad) {
    state->senseVoiceContext.reset();
    const std::shared_ptr<Message> note = startNote(saying(2 * kRate, u"Hello."_s));
    const int loadsBefore = harness.modelLoads.senseVoiceLoadCalls();
    runSenseVoice();

    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Context not available — attempting to load model first"_s), 1);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_EQ(statusText(), u"Transcription failed: SenseVoice model not loaded"_s);
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(run.probes + run.memoryDecodes + run.normalizations, 0);
    EXPECT_EQ(normalizedLeftovers(), QStringList());
    EXPECT_TRUE(spinUntil([&] { return harness.modelLoads.senseVoiceLoadCalls() > loadsBefore; }));
    EXPECT_EQ(reloaded(note->id())->status, MessageTranscriptionStatus::failed);
}

// The length chooses the route: 30.0 s in memory without percentage or
// streaming preview; beyond, or unmeasurable, the disk-backed copy, whose
// fields the receipt records. The preview counts 30-second chunks, rounded
// up; the copy is gone after the run.
TEST_F(VirevidStateSenseVoiceRun, theLengthChoosesTheRouteAndThePreviewCountsItsChunks) {
    recordShowPercentage();
    struct Case {
        const char* name;
        qint64 samples;
        std::optional<std::optional<double>> probe;
        bool diskBacked;
        // None: no streaming preview.
        std::optional<int> chunks;
    };
    const Case cases[] = {
        {"30.0 s in memory", 30 * kRate, {}, false, std::nullopt},
        {"30.1 s from a copy", 30 * kRate + kRate / 10, {}, true, 2},
        {"an unmeasurable length from a copy", 4 * kRate, std::optional<double>(), true, std::nullopt},
        {"45 s", 45 * kRate, {}, true, 2},
        {"60 s", 60 * kRate, {}, true, 2},
        {"60.5 s", 60 * kRate + kRate / 2, {}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        shownPercentage.clear();
        run.probeAnswer = c.probe;
        run.normalizations = 0;
        run.memoryDecodes = 0;
        std::optional<NormalizedAudioSourceReceipt> prepared;
        run.afterNormalize = [&prepared](const NormalizedAudioSourceReceipt& receipt) { prepared = receipt; };
        SenseVoiceTimeline timeline(c.samples);
        for (qint64 at = 0; at + 2 * kRate <= c.samples; at += 10 * kRate)
            timeline.say(at, at + 2 * kRate, u"Part %1."_s.arg(at / kRate), {}, u"en"_s);
        const std::shared_ptr<Message> note = startNote(timeline);
        runSenseVoice();

        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
        EXPECT_TRUE(note->text().startsWith(u"Part 0."_s)) << note->text().toStdString();
        EXPECT_EQ(run.normalizations, c.diskBacked ? 1 : 0);
        EXPECT_EQ(run.memoryDecodes, c.diskBacked ? 0 : 1);
        const bool longAudio = c.samples > 30 * kRate;
        EXPECT_EQ(shownPercentage.contains(true), longAudio);
        EXPECT_FALSE(state->showPercentage());
        EXPECT_FALSE(state->isStreamingTranscription());
        if (c.chunks) {
            EXPECT_EQ(log.countStartingWith(u"📊 Nominal segments: %1 "_s.arg(*c.chunks)), 1)
                << log.lines().join(u'\n').toStdString();
        } else {
            EXPECT_EQ(log.countStartingWith(u"📊 Nominal segments: "_s), 0);
        }
        const std::optional<sensevoice_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored && stored->receipt);
        if (!c.diskBacked) {
            EXPECT_EQ(stored->receipt->segmentation, u"sensevoice_single_pass"_s);
            EXPECT_EQ(stored->receipt->audioPreparation, std::nullopt);
            continue;
        }
        ASSERT_TRUE(prepared);
        EXPECT_EQ(stored->receipt->segmentation, u"sensevoice_bounded_30s_low_energy_chunks"_s);
        EXPECT_EQ(stored->receipt->audioPreparation, u"disk_backed_float32_v1:av_audio_file"_s);
        EXPECT_EQ(stored->receipt->normalizedInputSHA256, prepared->sha256);
        EXPECT_FALSE(QFileInfo::exists(prepared->url.toLocalFile()));
        EXPECT_NEAR(stored->cachedAudioDuration.value_or(0), static_cast<double>(c.samples) / kRate, 1e-6);
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// A short file the first decoder cannot read is read by the asset reader,
// transcribed, and its import's decode receipt names that decoder; when
// the asset reader fails too, its error fails the note, audio kept.
TEST_F(VirevidStateSenseVoiceRun, theAssetReaderStandsInForAFailedDecode) {
    run.decodeFailure = std::make_exception_ptr(std::runtime_error("cannot read"));
    const std::shared_ptr<Message> note = startNote(saying(2 * kRate, u"Read again."_s));
    AudioImportTransactionReceipt transaction = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
    transaction.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 2.0, {}, {}, {}, {}, {}};
    note->setAudioImportTransaction(transaction);
    state->mediaImport().currentAudioImportGeneration = transaction.generation;
    state->mediaImport().activeAudioImportGenerations.insert(note->id(), transaction.generation);
    runSenseVoice();

    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] AVAudioFile decoding failed, trying AVAssetReader fallback..."_s), 1);
    EXPECT_EQ(run.assetReads, 1);
    EXPECT_EQ(note->text(), u"Read again."_s);
    ASSERT_TRUE(note->audioImportTransaction() && note->audioImportTransaction()->ownedMedia);
    EXPECT_EQ(note->audioImportTransaction()->ownedMedia->decoder, std::optional<QString>(u"av_asset_reader"_s));

    log.clear();
    run.assetReaderFailure = std::make_exception_ptr(std::runtime_error("still cannot read"));
    const std::shared_ptr<Message> second = startNote(saying(2 * kRate, u"Read again."_s));
    runSenseVoice();
    EXPECT_EQ(run.assetReads, 2);
    EXPECT_EQ(resolvedTranscriptionStatus(*second), MessageTranscriptionStatus::failed);
    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Transcription error: still cannot read"_s), 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(audioPath));
}

// The selected language becomes the code the engine is asked for.
TEST_F(VirevidStateSenseVoiceRun, theSelectedLanguageChoosesTheEnginesCode) {
    struct Case {
        QString selected;
        QString logged;
    };
    const Case cases[] = {
        {u"auto"_s, u"auto"_s}, {u"zh-cn"_s, u"zh"_s}, {u"zh-tw"_s, u"zh"_s},
        {u"yue"_s, u"yue"_s},   {u"ja"_s, u"ja"_s},    {u"de"_s, u"de"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        log.clear();
        state->setSelectedLanguageCode(c.selected);
        ASSERT_EQ(state->selectedLanguageCode(), c.selected);
        EXPECT_EQ(EngineRunsState::senseVoiceLanguageCode(state->languages().selectedLanguage()).value_or(u"auto"_s), c.logged);
        const std::shared_ptr<Message> note = startNote(saying(2 * kRate, u"Words."_s));
        runSenseVoice();
        EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Starting transcription with 32000 samples (2.0s), language="_s +
                                        c.logged),
                  1);
        const std::vector<ScriptedSenseVoiceRuntime::Call> calls = harness.modelLoads.senseVoiceRuntime.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().language, c.logged);
        EXPECT_EQ(note->text(), u"Words."_s);
    }
}

// Chinese text takes the chosen script, through OpenCC: Traditional when
// Traditional Chinese is selected, or the automatic choice on a system
// that prefers it; Simplified otherwise. Text in another language stays.
TEST_F(VirevidStateSenseVoiceRun, theResultTakesTheChosenChineseScript) {
    const QString simplified = u"这是简体中文"_s;
    const QString traditional = u"這是簡體中文"_s;
    struct Case {
        const char* name;
        QString selected;
        bool systemTraditional;
        QString answer;
        std::optional<QString> recognised;
        QString committed;
    };
    const Case cases[] = {
        {"Traditional selected", u"zh-tw"_s, false, simplified, u"zh-Hans"_s, traditional},
        {"automatic on a Traditional system", u"auto"_s, true, simplified, u"zh-Hans"_s, traditional},
        {"Simplified selected", u"zh-cn"_s, false, traditional, u"zh-Hant"_s, simplified},
        {"automatic elsewhere", u"auto"_s, false, traditional, u"zh-Hant"_s, simplified},
        {"not Chinese", u"zh-tw"_s, false, u"Plain words."_s, u"en"_s, u"Plain words."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setSelectedLanguageCode(c.selected);
        preferredLanguages = c.systemTraditional ? QStringList{u"zh-Hant-TW"_s, u"en-US"_s} : QStringList{u"en-US"_s};
        harness.languageRecognizer.otherwise = c.recognised;
        const std::shared_ptr<Message> note = startNote(saying(2 * kRate, c.answer, u"zh"_s));
        runSenseVoice();
        EXPECT_EQ(note->text(), c.committed);
        EXPECT_EQ(reloaded(note->id())->text, c.committed);
    }
}

// The language the engine detected goes into the route receipt, and
// "unavailable" when it named none.
TEST_F(VirevidStateSenseVoiceRun, theDetectedLanguageGoesIntoTheReceipt) {
    const std::shared_ptr<Message> named = startNote(saying(2 * kRate, u"Words."_s, u"ja"_s));
    runSenseVoice();
    ASSERT_TRUE(named->asrRouteReceipt());
    const QString detected = named->asrRouteReceipt()->detectedLanguage;
    EXPECT_FALSE(detected.isEmpty());
    EXPECT_NE(detected, u"unavailable"_s);

    const std::shared_ptr<Message> unnamed = startNote(saying(2 * kRate, u"Words."_s, std::nullopt));
    runSenseVoice();
    ASSERT_TRUE(unnamed->asrRouteReceipt());
    EXPECT_EQ(unnamed->asrRouteReceipt()->detectedLanguage, u"unavailable"_s);
    EXPECT_EQ(reloaded(unnamed->id())->receipt->detectedLanguage, u"unavailable"_s);
}

// A result made only of silence words is put to the vote, with the line it
// writes; anything else is committed without one.
TEST_F(VirevidStateSenseVoiceRun, aResultOfOnlySilenceWordsIsPutToTheVote) {
    const QString vote = u"[SenseVoice] MQ-393 silence vote: "_s;
    struct Case {
        const char* name;
        qint64 samples;
        QString answer;
        bool withModel;
        int regions;
        bool failContext;
        // Expected: the vote's line (empty: no vote) and whether the text stays.
        QString line;
        bool kept;
    };
    const QString unavailable = u"KEEP — only silence words, audio vote unavailable (%1) — a vote we could not take "
                                u"must not delete text"_s;
    const Case cases[] = {
        {"silence answered with I.", 4 * kRate, u"I."_s, true, 0, false,
         vote + u"only silence words (1) and Silero found no speech region in 4.0s @0.3 — treated as no text"_s,
         false},
        {"speech answered with I.", 4 * kRate, u"I."_s, true, 2, false,
         vote + u"KEEP — only silence words, but Silero found 2 speech region(s) @0.3"_s, true},
        {"a long recording is not in memory", 45 * kRate, u"the"_s, true, 0, false,
         vote + unavailable.arg(u"audio not in memory"_s), true},
        {"ordinary words", 4 * kRate, u"The harbour sleeps."_s, true, 0, false, QString(), true},
        {"two ideographs, each a word", 4 * kRate, u"我。我。"_s, true, 0, false,
         vote + u"only silence words (2) and Silero found no speech region in 4.0s @0.3 — treated as no text"_s,
         false},
        {"two kana written together are one word", 4 * kRate, u"こう"_s, true, 0, false, QString(), true},
        {"two kana apart are two words", 4 * kRate, u"こ、う"_s, true, 0, false,
         vote + u"only silence words (2) and Silero found no speech region in 4.0s @0.3 — treated as no text"_s,
         false},
        {"no bundled model", 4 * kRate, u"the"_s, false, 0, false, vote + unavailable.arg(u"no bundled Silero model"_s),
         true},
        {"a model that does not load", 4 * kRate, u"the"_s, true, 0, true,
         vote + unavailable.arg(u"Silero context could not be created"_s), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        run.vadModelPath.reset();
        if (c.withModel)
            provideVoiceActivityModel();
        detector.regionCount = c.regions;
        detector.failContextCreation = c.failContext;
        const std::shared_ptr<Message> note = startNote(saying(c.samples, c.answer));
        runSenseVoice();

        if (c.line.isEmpty()) {
            EXPECT_EQ(log.countStartingWith(vote), 0) << log.lines().join(u'\n').toStdString();
        } else {
            EXPECT_EQ(log.count(c.line), 1) << log.lines().join(u'\n').toStdString();
        }
        EXPECT_EQ(resolvedTranscriptionStatus(*note),
                  c.kept ? MessageTranscriptionStatus::normal : MessageTranscriptionStatus::noSpeech);
        if (c.kept) {
            EXPECT_EQ(note->text(), c.answer);
        }
        EXPECT_EQ(reloaded(note->id())->status, resolvedTranscriptionStatus(*note));
        EXPECT_TRUE(state->canTranscribe());
        // A vote that listened heard the run's own samples, all of them.
        if (c.regions > 0 || !c.kept) {
            EXPECT_EQ(detector.sampleCount(), c.samples);
        }
    }
}

// A note moved to the Recycle Bin while the vote listens is left as it was.
TEST_F(VirevidStateSenseVoiceRun, aNoteRecycledDuringTheVoteIsLeftAsItWas) {
    provideVoiceActivityModel();
    std::mutex lock;
    std::condition_variable changed;
    bool listening = false;
    bool recycled = false;
    detector.duringDetection = [&] {
        std::unique_lock held(lock);
        listening = true;
        changed.notify_all();
        changed.wait(held, [&] { return recycled; });
    };
    const std::shared_ptr<Message> note = startNote(saying(4 * kRate, u"the"_s));
    const QString before = note->text();
    startRun();
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard held(lock);
        return listening;
    }));
    note->setIsDeleted(true);
    {
        std::lock_guard held(lock);
        recycled = true;
    }
    changed.notify_all();
    waitForRun();
    detector.duringDetection = nullptr;

    EXPECT_EQ(log.count(u"[SenseVoice] Ignoring result because its message was recycled during the MQ-393 silence "
                        u"vote"_s),
              1);
    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] MQ-393 silence vote: "_s), 0);
    EXPECT_EQ(note->text(), before);
    EXPECT_FALSE(QFileInfo::exists(markdownPath()));
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(reloaded(note->id())->text, before);
}

// A note moved to the Recycle Bin while the engine works: the result is
// dropped, the note untouched and nothing written.
TEST_F(VirevidStateSenseVoiceRun, aNoteRecycledMidRunKeepsItsTextAndNothingIsWritten) {
    const std::shared_ptr<Message> note = startNote(saying(2 * kRate, u"Words."_s));
    const QString before = note->text();
    hold(true);
    startRun();
    ASSERT_TRUE(spinUntil([&] { return engineCalls() > 0; }));
    note->setIsDeleted(true);
    hold(false);
    waitForRun();
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Ignoring result because its message was recycled"_s), 1);
    EXPECT_EQ(note->text(), before);
    EXPECT_FALSE(QFileInfo::exists(markdownPath()));
    EXPECT_EQ(run.finishedSounds, 0);
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(reloaded(note->id())->text, before);
}

// The user's cancel, an engine error and the watchdog: each ends the note,
// the streaming preview of a long run and the run state.
TEST_F(VirevidStateSenseVoiceRun, aCancelAnErrorAndTheWatchdogEndTheRun) {
    const QString watchdogText = TranscriptionBackendWatchdogError::noProgressTimeout().userText();
    struct Case {
        const char* name;
        qint64 samples;
        bool cancel;
        bool failEngine;
        bool watchdog;
        // Expected.
        QString line;
        QString status;
        MessageTranscriptionStatus noteStatus;
    };
    const Case cases[] = {
        {"a cancel", 2 * kRate, true, false, false, u"[SenseVoice] Transcription cancelled"_s,
         u"Transcription cancelled"_s, MessageTranscriptionStatus::normal},
        {"a cancel of a long run", 45 * kRate, true, false, false, u"[SenseVoice] Transcription cancelled"_s,
         u"Transcription cancelled"_s, MessageTranscriptionStatus::normal},
        {"an engine error", 2 * kRate, false, true, false, u"[SenseVoice] Transcription error: "_s,
         u"Transcription failed: "_s, MessageTranscriptionStatus::failed},
        // The failure end also stops the streaming preview, so that later
        // runs find it closed.
        {"an engine error in a long run", 45 * kRate, false, true, false, u"[SenseVoice] Transcription error: "_s,
         u"Transcription failed: "_s, MessageTranscriptionStatus::failed},
        {"the watchdog", 2 * kRate, false, false, true, u"[SenseVoice] Transcription error: "_s + watchdogText,
         u"Transcription failed: "_s + watchdogText, MessageTranscriptionStatus::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const auto meetingTask = std::make_shared<TaskHandle>();
        state->meetings().meetingSenseVoiceTranscriptionTask = meetingTask;
        const int callsBefore = engineCalls();
        const std::shared_ptr<Message> note = startNote(saying(c.samples, u"Words of the note."_s));
        if (c.failEngine)
            harness.modelLoads.senseVoiceRuntime.failTranscription(
                static_cast<int>(harness.modelLoads.senseVoiceRuntime.calls().size()) + 1,
                std::make_exception_ptr(std::runtime_error("model broke")));
        hold(c.cancel || c.watchdog);
        startRun();
        ASSERT_TRUE(spinUntil([&] { return engineCalls() > callsBefore; }));
        if (c.samples > 30 * kRate && (c.cancel || c.watchdog)) {
            EXPECT_TRUE(state->isStreamingTranscription());
        }
        if (c.cancel) {
            EXPECT_TRUE(state->canCancelTranscription());
            state->dispatch().cancelTranscription();
        }
        if (c.watchdog) {
            advanceClock(299);
            EXPECT_FALSE(done);
            advanceClock(1);
        }
        hold(false);
        waitForRun();

        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(log.countStartingWith(c.line), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(statusText().startsWith(c.status)) << statusText().toStdString();
        if (c.cancel) {
            EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Cancelled with no usable partial"_s), 1);
            EXPECT_NE(note->text(), StatusTexts::kTranscribing.text());
        }
        EXPECT_EQ(resolvedTranscriptionStatus(*note) == MessageTranscriptionStatus::failed,
                  c.noteStatus == MessageTranscriptionStatus::failed);
        EXPECT_EQ(meetingTask->isCancelled(), c.watchdog || c.cancel);
        // A long run's streaming preview was started and is stopped again.
        const int streamed = c.samples > 30 * kRate ? 1 : 0;
        EXPECT_EQ(log.countStartingWith(u"🎬 Started streaming transcription"_s), streamed);
        EXPECT_EQ(log.countStartingWith(u"🛑 Stopped streaming transcription"_s), streamed);
        EXPECT_FALSE(state->isStreamingTranscription());
        EXPECT_EQ(state->streamingMessageId(), std::nullopt);
        EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
        EXPECT_EQ(state->senseVoiceTranscriptionTask, nullptr);
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_EQ(reloaded(note->id())->text, note->text());
        EXPECT_TRUE(QFileInfo::exists(audioPath));
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// A cancel while the note shows a long partial text with an unformatted
// tail leaves that text formatted in full.
TEST_F(VirevidStateSenseVoiceRun, aCancelWhileATailShowsKeepsTheFullyFormattedText) {
    // Chunk one says more than 20,000 bytes, the next two a little more
    // each, so both show as a tail; the quiet stretches are where the
    // planner cuts. Past 45 s of speech the full formatting breaks a
    // paragraph after a Chinese full stop, which a tail never does.
    const qint64 total = 90 * kRate;
    SenseVoiceTimeline timeline(total);
    timeline.quiet(28 * kRate, 31 * kRate).quiet(58 * kRate, 61 * kRate);
    QStringList sentences;
    for (int i = 0; i < 700; ++i)
        sentences.append(u"这是一个很长的句子。"_s);
    timeline.say(0, 26 * kRate, sentences.join(QString()), {}, u"zh"_s);
    timeline.say(40 * kRate, 45 * kRate, u"第二部分来了。"_s, {}, u"zh"_s);
    timeline.say(66 * kRate, 70 * kRate, u"第三部分也来了。"_s, {}, u"zh"_s);
    timeline.say(86 * kRate, 88 * kRate, u"最后一部分。"_s, {}, u"zh"_s);

    // The partial texts the engine reports for this audio.
    std::mutex partialsLock;
    std::vector<SenseVoiceTranscriptionResult> partials;
    harness.modelLoads.senseVoiceRuntime.setTimeline(timeline);
    runTask(engine->transcribe(timeline.samples(), std::nullopt,
                               [&](const SenseVoiceTranscriptionResult& partial) {
                                   std::lock_guard lock(partialsLock);
                                   partials.push_back(partial);
                               }),
            std::chrono::seconds(60));
    ASSERT_EQ(partials.size(), 4u);
    const SenseVoiceTranscriptionResult third = partials[2];
    ASSERT_TRUE(third.text.contains(u"第三部分"_s));
    ASSERT_GT(partials[0].text.toUtf8().size(), 20'000);
    const QString fullyFormatted =
        TextUtils::insertParagraphBreaksFromTimestamps(third.text.trimmed(), third.timestampedText);

    const std::shared_ptr<Message> note = startNote(timeline);
    const int callsBefore = engineCalls();
    hold(true);
    startRun();
    // Let three chunks through and hold the fourth: the third one's partial
    // text is on show.
    for (int chunk = 0; chunk < 3; ++chunk) {
        ASSERT_TRUE(spinUntil([&] { return engineCalls() > callsBefore + chunk; }));
        releaseWaitingCalls();
    }
    ASSERT_TRUE(spinUntil([&] { return engineCalls() > callsBefore + 3; }));
    ASSERT_TRUE(spinUntil([&] { return note->text().contains(u"第三部分"_s); }));
    ASSERT_TRUE(note->text() != fullyFormatted) << "the tail must show unformatted for this case to tell";
    ASSERT_TRUE(fullyFormatted.contains(u"\n\n"_s));
    state->dispatch().cancelTranscription();
    hold(false);
    waitForRun();

    EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Transcription cancelled"_s), 1);
    EXPECT_TRUE(note->text() == fullyFormatted) << note->text().right(200).toStdString();
    EXPECT_FALSE(note->text().contains(u"最后一部分"_s));
    EXPECT_TRUE(reloaded(note->id())->text == fullyFormatted);
    EXPECT_FALSE(state->isStreamingTranscription());
}

// Audio that cannot be read fails the note with the reader's own detail and
// keeps the file: an empty file, random bytes, and a copy whose size is not
// four bytes per sample.
TEST_F(VirevidStateSenseVoiceRun, unreadableAudioFailsWithItsDetailAndIsKept) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool spoilCopy;
        // Expected.
        QString error;
        bool detailLine;
    };
    QByteArray noise(4096, '\0');
    QRandomGenerator bytes(26);
    for (char& byte : noise)
        byte = static_cast<char>(bytes.bounded(256));
    const QString unreadable = u"The file could not be opened as audio."_s;
    const Case cases[] = {
        {"an empty file", QByteArray(), false, unreadable, true},
        // Whatever the reader makes of them, it says so.
        {"random bytes", noise, false, QString(), true},
        // 2 s of samples and one byte more.
        {"a copy of the wrong size", QByteArray(), true,
         u"Normalized audio has an invalid Float32 payload size (128001 bytes)"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        harness.statusBar.statusTexts.clear();
        std::shared_ptr<Message> note;
        if (c.spoilCopy) {
            run.probeAnswer = std::optional<double>();
            run.afterNormalize = [](const NormalizedAudioSourceReceipt& receipt) {
                QFile copy(receipt.url.toLocalFile());
                ASSERT_TRUE(copy.open(QIODevice::Append));
                copy.write("x");
            };
            note = startNote(saying(2 * kRate, u"Words."_s));
        } else {
            run.probeAnswer.reset();
            run.afterNormalize = nullptr;
            note = startNote([&c](const QString& path) { return writeAudioFileBytes(path, c.bytes); });
        }
        runSenseVoice();

        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        EXPECT_EQ(log.countStartingWith(u"[SenseVoice] Transcription error: "_s + c.error), 1)
            << log.lines().join(u'\n').toStdString();
        EXPECT_GT(statusText().size(), QString(u"Transcription failed: "_s).size());
        EXPECT_TRUE(statusText().startsWith(u"Transcription failed: "_s + c.error)) << statusText().toStdString();
        EXPECT_EQ(note->transcriptionFailureDetail().has_value(), c.detailLine);
        EXPECT_EQ(reloaded(note->id())->status, MessageTranscriptionStatus::failed);
        EXPECT_TRUE(QFileInfo::exists(audioPath));
        EXPECT_TRUE(state->canTranscribe());
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}
