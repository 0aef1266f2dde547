// The finish of a Qwen3-ASR dictation typed live: which notes it takes, the
// duration and receipts, the parsed final text handed to the result
// handling, the typed text kept when the session fails, and a session that
// never answers giving the transcription gate back after the watchdog.
#include "Qwen3LiveScene.h"

#include "library/receipts/AudioImportTransactionReceipt.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "support/PrintTo.h"
#include "state/recording/RecordingState.h"
#include "state/voicetyping/VoiceTypingState.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class VirevidStateQwen3Live : public qwen3_live::Qwen3LiveScene {
protected:
    QString allLogLines() const { return log.lines().join(u'\n'); }
};

} // namespace

// Only the note's own live dictation is finished; anything else is left for
// the file run, untouched.
TEST_F(VirevidStateQwen3Live, withoutTheNotesOwnLiveSessionNothingChanges) {
    struct Case {
        const char* name;
        bool dictationNote;
        bool liveState;
        bool liveStateIsTheNotes;
    };
    const Case cases[] = {
        {"a dictation without a live stream", true, false, false},
        {"a note that is no dictation, while a live dictation runs", false, true, false},
        {"a dictation whose live stream is another session's", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->voiceTyping().qwen3ASR17BLiveVoiceTypingState.reset();
        const std::shared_ptr<Message> note = startDictationNote();
        if (c.dictationNote && !c.liveStateIsTheNotes)
            state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), QUuid::createUuid());
        std::shared_ptr<FakeVoiceTypingStreamingTextInserter> inserter;
        if (c.liveState)
            inserter = startLiveDictation(note, c.liveStateIsTheNotes, u"typed elsewhere"_s);
        const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> before = state->voiceTyping().qwen3ASR17BLiveVoiceTypingState;
        const QString textBefore = note->text();
        const int probesBefore = run.probes;

        EXPECT_FALSE(finalize());

        EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, before);
        EXPECT_TRUE(state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.isEmpty());
        EXPECT_EQ(harness.streamingRecorder.detachments, 0);
        EXPECT_EQ(run.probes, probesBefore);
        EXPECT_EQ(note->text(), textBefore);
        EXPECT_FALSE(state->isTranscribing());
        if (inserter) {
            EXPECT_TRUE(inserter->commits.isEmpty());
        }
        if (c.liveState) {
            EXPECT_FALSE(qwen3().liveSessions().back()->inputEnded()) << "the live session keeps running";
            engine->cancelLiveSession(live->liveSession);
        }
    }
}

TEST_F(VirevidStateQwen3Live, theLiveSessionsFinalTextBecomesTheNotesTranscript) {
    qwen3().setLiveResult(u"language English<asr_text>Hello from the live session."_s);
    const std::shared_ptr<Message> note = startDictationNote();
    const auto inserter = startLiveDictation(note, true, u"Hello from the live"_s);
    const QUuid session = live->sessionID;

    EXPECT_TRUE(finalize());

    EXPECT_EQ(harness.streamingRecorder.detachments, 1);
    ASSERT_EQ(qwen3().liveSessions().size(), 1u);
    EXPECT_TRUE(qwen3().liveSessions().front()->inputEnded());
    EXPECT_EQ(engine->activeLiveSession(), nullptr);
    EXPECT_EQ(note->text(), u"Hello from the live session."_s);
    EXPECT_EQ(inserter->commits, QStringList{u"Hello from the live session."_s});
    EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::completed);
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, nullptr);
    EXPECT_EQ(run.normalizations, 0) << "the recorded file is not transcribed again";
    ASSERT_TRUE(note->asrRouteReceipt());
    EXPECT_EQ(note->asrRouteReceipt()->segmentation, u"qwen3_live_8s_1s_overlap"_s);
    EXPECT_EQ(note->asrRouteReceipt()->detectedLanguage, u"English"_s);
    EXPECT_NEAR(note->cachedAudioDuration().value_or(-1), 2.0, 0.01);
    EXPECT_TRUE(state->isTranscribing()) << "the run's clean-up resets the flags";
    EXPECT_TRUE(state->canCancelTranscription());
    EXPECT_FALSE(state->showPercentage());
    EXPECT_EQ(state->qwen3ASR17BTranscriptionTask, nullptr);
    EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
    EXPECT_EQ(stages(session),
              (QStringList{u"audio_decoded:started"_s, u"inference_started:started"_s,
                           u"inference_completed:started"_s, u"final_ready:started"_s, u"input_completed:ok"_s,
                           u"result_persisted:ok"_s}));
    const std::optional<qwen3_run::StoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, u"Hello from the live session."_s);
    EXPECT_EQ(stored->receipt->segmentation, u"qwen3_live_8s_1s_overlap"_s);
    EXPECT_FALSE(allLogLines().contains(u"live session."_s)) << "no log line holds the dictation's words";
}

// The file's length; without one 0, whatever recording start time is set:
// it is cleared once the note exists, or is a newer recording's.
TEST_F(VirevidStateQwen3Live, theDurationComesFromTheFileAlone) {
    struct Case {
        const char* name;
        std::optional<double> probed;
        std::optional<double> startedSecondsAgo;
        double duration;
    };
    const Case cases[] = {
        {"the file's length", 3.5, 10.0, 3.5},
        {"no length, a newer recording started", std::nullopt, 2.5, 0.0},
        {"no length, a start in the future", std::nullopt, -4.0, 0.0},
        {"no length and no start", std::nullopt, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        qwen3().setLiveResult(u"language English<asr_text>Short."_s);
        run.probeAnswer.emplace(c.probed);
        state->recording().recordingStartTime.reset();
        if (c.startedSecondsAgo)
            state->recording().recordingStartTime = fixture.clock.nowSeconds() - *c.startedSecondsAgo;
        const std::shared_ptr<Message> note = startDictationNote();
        startLiveDictation(note, true, QString());

        EXPECT_TRUE(finalize());

        EXPECT_DOUBLE_EQ(state->currentAudioDuration, c.duration);
        EXPECT_DOUBLE_EQ(note->cachedAudioDuration().value_or(-1), c.duration);
        EXPECT_EQ(log.count(u"⏱️ [Qwen3ASR17B] Live finalization for "_s + QString::number(c.duration, 'f', 1) +
                            u"s audio took 0.00s"_s),
                  1);
    }
}

// A model that printed only its language tag leaves the typed text as the
// result, and no speech only when nothing was typed either; a chosen
// language's prompt name stands in for the language the model did not name.
TEST_F(VirevidStateQwen3Live, anEmptyFinalTextFallsBackToTheTypedText) {
    struct Case {
        const char* name;
        QString raw;
        TranscriptionLanguage language;
        QString typed;
        QString noteText;
        VoiceTypingLiveInsertionDisposition disposition;
        std::optional<QString> detected;
    };
    const Case cases[] = {
        {"only the tag, text typed", u"language English<asr_text>"_s, TranscriptionLanguage::automatic,
         u" typed before the end "_s, u"typed before the end"_s, VoiceTypingLiveInsertionDisposition::completed,
         u"English"_s},
        {"only the start of a tag, text typed", u"language Eng"_s, TranscriptionLanguage::automatic,
         u"typed before the end"_s, u"typed before the end"_s, VoiceTypingLiveInsertionDisposition::completed,
         std::nullopt},
        {"only the tag, nothing typed", u"language English<asr_text>"_s, TranscriptionLanguage::automatic, QString(),
         StatusTexts::kNoSpeechDetected.text(), VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste,
         u"English"_s},
        {"a chosen language", u" Guten Tag. "_s, TranscriptionLanguage::german, QString(), u"Guten Tag."_s,
         VoiceTypingLiveInsertionDisposition::completed, transcriptionLanguageQwen3PromptName(TranscriptionLanguage::german)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qwen3().setLiveResult(c.raw);
        const std::shared_ptr<Message> note = startDictationNote();
        const auto inserter = startLiveDictation(note, true, c.typed, c.language);
        const QUuid session = live->sessionID;

        EXPECT_TRUE(finalize());

        EXPECT_EQ(note->text(), c.noteText);
        EXPECT_EQ(disposition(session), c.disposition);
        EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, nullptr);
        ASSERT_TRUE(note->asrRouteReceipt());
        EXPECT_EQ(note->asrRouteReceipt()->detectedLanguage, c.detected.value_or(u"unavailable"_s));
    }
}

// A session that fails leaves what was typed in the target and makes it the
// note's text before the failure reaches the run; with nothing typed voice
// typing pastes instead.
TEST_F(VirevidStateQwen3Live, aFailedSessionKeepsTheTypedText) {
    struct Case {
        const char* name;
        QString typed;
        bool committed;
        VoiceTypingLiveInsertionDisposition disposition;
        QString outcome;
    };
    const Case cases[] = {
        {"text typed", u"  partly typed words \n"_s, true, VoiceTypingLiveInsertionDisposition::partialTextPreserved,
         u"partial_text_preserved"_s},
        {"nothing typed", QString(), false, VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste,
         u"atomic_paste_fallback"_s},
        {"only white space typed", u" \n "_s, false, VoiceTypingLiveInsertionDisposition::partialTextPreserved,
         u"partial_text_preserved"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        qwen3().setLiveResult(QString(), std::make_exception_ptr(std::runtime_error("the model stopped")));
        const std::shared_ptr<Message> note = startDictationNote();
        const auto inserter = startLiveDictation(note, true, c.typed);
        const QUuid session = live->sessionID;
        const QString before = note->text();

        EXPECT_ANY_THROW(finalize());

        EXPECT_EQ(note->text(), c.committed ? u"partly typed words"_s : before);
        EXPECT_TRUE(inserter->commits.isEmpty());
        EXPECT_EQ(disposition(session), c.disposition);
        EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, nullptr);
        EXPECT_EQ(stages(session).last(), u"input_completed:"_s + c.outcome + u":live_finalize_failed"_s);
        EXPECT_EQ(stagesNamed(session, u"inference_completed"_s), QStringList());
        if (c.committed) {
            const std::optional<qwen3_run::StoredNote> stored = reloaded(note->id());
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->text, u"partly typed words"_s);
        }
        EXPECT_FALSE(allLogLines().contains(u"typed words"_s));
        EXPECT_EQ(log.countStartingWith(u"⏱️ [Qwen3ASR17B] Live finalization"_s), 0);
    }
}

// A live session that never answers: after 300 s without progress the
// watchdog ends it, the typed text is kept, the run fails and the
// transcription gate is free for the next note.
TEST_F(VirevidStateQwen3Live, aHungSessionGivesTheGateBackAfterTheWatchdog) {
    qwen3().setLiveResult(u"never delivered"_s, {}, true);
    const std::shared_ptr<Message> note = startDictationNote();
    const auto inserter = startLiveDictation(note, true, u"typed so far"_s);
    const QUuid session = live->sessionID;
    state->voiceTyping().fnSessionID = session;

    bool finished = false;
    std::exception_ptr failure;
    QCoro::Task<> driver = runtask_detail::driveVoid(
        state->dispatch().transcribeMessage(note, session, audioURL(), false), &failure, &finished);
    ASSERT_TRUE(spinUntil([&] {
        const auto sessions = qwen3().liveSessions();
        return !sessions.empty() && sessions.back()->inputEnded();
    }));
    EXPECT_TRUE(harness.transcriptionGate.activeLease());
    advanceClock(299);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(harness.transcriptionGate.activeLease()) << "held while the watchdog still waits";
    advanceClock(1);
    ASSERT_TRUE(spinUntil([&] { return finished; }, std::chrono::seconds(30)));

    EXPECT_FALSE(failure);
    EXPECT_FALSE(harness.transcriptionGate.activeLease());
    EXPECT_TRUE(qwen3().liveSessions().back()->cancelled());
    EXPECT_EQ(engine->activeLiveSession(), nullptr);
    EXPECT_EQ(note->text(), u"typed so far"_s);
    EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::partialTextPreserved);
    EXPECT_EQ(stagesNamed(session, u"input_completed"_s),
              QStringList{u"input_completed:partial_text_preserved:live_finalize_failed"_s});
    EXPECT_EQ(state->qwen3ASR17BTranscriptionTask, nullptr);
    EXPECT_EQ(state->activeTranscriptionWatchdog, nullptr);
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_EQ(log.count(u"[Qwen3ASR17B] Transcription error: "_s +
                        TranscriptionBackendWatchdogError::noProgressTimeout().userText()),
              1);
    EXPECT_FALSE(allLogLines().contains(u"typed so far"_s));
}

// The user's cancel while the session finishes ends the session at once;
// the typed text stays and the run ends as cancelled, not failed.
TEST_F(VirevidStateQwen3Live, aCancelWhileTheSessionFinishesKeepsTheTypedText) {
    qwen3().setLiveResult(u"never delivered"_s, {}, true);
    const std::shared_ptr<Message> note = startDictationNote();
    startLiveDictation(note, true, u"typed until the cancel"_s);
    const QUuid session = live->sessionID;

    startRun();
    ASSERT_TRUE(spinUntil([&] {
        const auto sessions = qwen3().liveSessions();
        return !sessions.empty() && sessions.back()->inputEnded();
    }));
    EXPECT_TRUE(state->canCancelTranscription());
    state->dispatch().cancelTranscription();
    ASSERT_TRUE(waitForRun());

    EXPECT_FALSE(error);
    EXPECT_TRUE(qwen3().liveSessions().back()->cancelled());
    EXPECT_EQ(note->text(), u"typed until the cancel"_s);
    EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::partialTextPreserved);
    EXPECT_EQ(stagesNamed(session, u"input_completed"_s),
              QStringList{u"input_completed:partial_text_preserved:live_finalize_failed"_s});
    EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B] Transcription error: "_s), 0);
    EXPECT_EQ(state->qwen3ASR17BTranscriptionTask, nullptr);
    EXPECT_FALSE(state->isTranscribing());
}

// The live decode is recorded on a running import's note before anything
// else; when that record stops the run, the finish has not begun and the
// live dictation is left as it was.
TEST_F(VirevidStateQwen3Live, theLiveDecodeIsRecordedBeforeTheFinishBegins) {
    struct Case {
        const char* name;
        std::optional<double> sourceSeconds;
        bool fails;
    };
    const Case cases[] = {
        {"a source far longer than what was heard", 60.0, true},
        {"a source of unknown length", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qwen3().setLiveResult(u"language English<asr_text>Recorded."_s);
        const std::shared_ptr<Message> note = startDictationNote();
        AudioImportTransactionReceipt transaction =
            AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
        transaction.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 2.0, {}, c.sourceSeconds, {}, {}, {}};
        note->setAudioImportTransaction(transaction);
        state->currentAudioImportGeneration = transaction.generation;
        state->activeAudioImportGenerations.insert(note->id(), transaction.generation);
        startLiveDictation(note, true, u"typed"_s);
        const QUuid session = live->sessionID;
        const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> before = state->voiceTyping().qwen3ASR17BLiveVoiceTypingState;

        if (c.fails) {
            EXPECT_ANY_THROW(finalize());
            EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, before);
            EXPECT_EQ(disposition(session), std::nullopt);
            EXPECT_TRUE(stages(session).isEmpty());
            EXPECT_FALSE(state->isTranscribing());
            EXPECT_FALSE(qwen3().liveSessions().back()->inputEnded());
            engine->cancelLiveSession(live->liveSession);
        } else {
            EXPECT_TRUE(finalize());
            EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::completed);
        }
        ASSERT_TRUE(note->audioImportTransaction() && note->audioImportTransaction()->ownedMedia);
        const OwnedAudioImportReceipt& media = *note->audioImportTransaction()->ownedMedia;
        EXPECT_EQ(media.decoder, u"auhal_live_16khz_float32"_s);
        EXPECT_NEAR(media.decodedDurationSeconds.value_or(-1), 2.0, 0.01);
        state->currentAudioImportGeneration.reset();
        state->activeAudioImportGenerations.clear();
    }
}

// A dictation started while the session finished keeps its live state when
// the finish fails: only the finished dictation's state ends.
TEST_F(VirevidStateQwen3Live, aDictationStartedWhileTheSessionFinishesKeepsItsLiveState) {
    qwen3().setLiveResult(u"never delivered"_s, {}, true);
    const std::shared_ptr<Message> note = startDictationNote();
    startLiveDictation(note, true, u"typed before the next"_s);
    const QUuid session = live->sessionID;

    startRun();
    ASSERT_TRUE(spinUntil([&] {
        const auto sessions = qwen3().liveSessions();
        return !sessions.empty() && sessions.back()->inputEnded();
    }));
    const auto next = std::make_shared<Qwen3ASR17BLiveVoiceTypingState>();
    next->sessionID = QUuid::createUuid();
    state->voiceTyping().qwen3ASR17BLiveVoiceTypingState = next;
    state->dispatch().cancelTranscription();
    ASSERT_TRUE(waitForRun());

    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, next);
    EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::partialTextPreserved);
    EXPECT_EQ(note->text(), u"typed before the next"_s);
}
