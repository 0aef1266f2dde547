// What a Qwen3-ASR result becomes: the detected language on the receipt,
// the typed text standing in for an empty live result, the no-speech road,
// the commit with its vocabulary rules, the live insertion's dispositions
// and stages, and the Markdown of the words as recognised.
#include "Qwen3LiveScene.h"

#include "core/StoredJson.h"
#include "support/PrintTo.h"
#include "text/VocabularyReplacementRule.h"
#include "text/VocabularySettings.h"
#include "state/engines/EngineRunsState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

class VirevidStateQwen3Result : public qwen3_live::Qwen3LiveScene {
protected:
    void handle(const QString& text, const QString& detectedLanguage = u"English"_s,
                TranscriptionLanguage language = TranscriptionLanguage::automatic) {
        Qwen3ASR17BTranscriptionResult result;
        result.text = text;
        result.detectedLanguage = detectedLanguage;
        result.chunksCompleted = 1;
        result.chunksTotal = 1;
        runTask(state->engineRuns().handleQwen3ASR17BResult(result, language, false), std::chrono::seconds(60));
    }
    QString allLogLines() const { return log.lines().join(u'\n'); }
};

// Brings the typed text to the final text at once; while it does, the test
// may start the next dictation.
class HandOverInserter final : public VoiceTypingStreamingTextInserter {
public:
    void bindTargetAtKeyRelease() override {}
    QCoro::Task<bool> update(QString, std::function<void()>) override { co_return false; }
    QCoro::Task<VoiceTypingLiveInsertionDisposition> commitFinalText(QString text) override {
        commits.append(text);
        if (duringCommit)
            duringCommit();
        co_return VoiceTypingLiveInsertionDisposition::completed;
    }
    QString displayedText() const override { return {}; }
    std::optional<QString> fallbackReason() const override { return std::nullopt; }

    std::function<void()> duringCommit;
    QStringList commits;
};

} // namespace

TEST_F(VirevidStateQwen3Result, theDetectedLanguageIsStoredTrimmedOrAsUnavailable) {
    struct Case {
        QString detected;
        QString stored;
    };
    const Case cases[] = {{u" Chinese\n"_s, u"Chinese"_s}, {QString(), u"unavailable"_s}, {u" \n"_s, u"unavailable"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detected.toStdString());
        const std::shared_ptr<Message> note = startNoteSeconds(1.0);
        handle(u"Some words."_s, c.detected);
        ASSERT_TRUE(note->asrRouteReceipt());
        EXPECT_EQ(note->asrRouteReceipt()->detectedLanguage, c.stored);
        EXPECT_EQ(note->text(), u"Some words."_s);
    }
}

// The note, the clipboard and the last text get the vocabulary's word; the
// Markdown keeps the word as recognised, after the filler words went.
TEST_F(VirevidStateQwen3Result, vocabularyRulesReachTheNoteButNotTheMarkdown) {
    const QList<VocabularyReplacementRule> rules{{QUuid::createUuid(), u"Murmurscrib"_s, u"Murmurscribe"_s}};
    fixture.settings.seed(VocabularySettings::customVocabularyReplacementRules.name,
                          QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact));
    harness.transcriptTextRules.fillerWords = {u"um"_s};
    state->setRemoveFillerWordsEnabled(true);
    state->setAutoCopyToClipboard(true);
    state->setSoundEffectsEnabled(true);
    const std::shared_ptr<Message> note = startNoteSeconds(1.0);

    handle(u"  um I use Murmurscrib daily. "_s);

    EXPECT_EQ(note->text(), u"I use Murmurscribe daily."_s);
    EXPECT_EQ(state->lastTranscribedText(), u"I use Murmurscribe daily."_s);
    EXPECT_EQ(harness.pasteboard.string(), u"I use Murmurscribe daily."_s);
    EXPECT_EQ(state->finalTextReadyMessageID(), note->id());
    ASSERT_EQ(run.markdownRequests.size(), 1);
    EXPECT_EQ(run.markdownRequests.first().transcript, u"I use Murmurscrib daily."_s);
    EXPECT_EQ(run.finishedSounds, 1);
    const std::optional<qwen3_run::StoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, u"I use Murmurscribe daily."_s);
    EXPECT_FALSE(allLogLines().contains(u"daily"_s)) << "no log line holds the transcript";
}

// An empty final text of the note's own dictation takes what was typed live,
// which then goes through the clean-up and is brought to the committed text.
TEST_F(VirevidStateQwen3Result, anEmptyLiveResultTakesTheTypedText) {
    const std::shared_ptr<Message> note = startDictationNote();
    const auto inserter = startLiveDictation(note, true, u"  .. typed live words \n"_s);
    const QUuid session = live->sessionID;

    handle(QString());

    EXPECT_EQ(note->text(), u"typed live words"_s);
    EXPECT_EQ(inserter->commits, QStringList{u"typed live words"_s});
    EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::completed);
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, nullptr);
    EXPECT_EQ(stagesNamed(session, u"input_completed"_s), QStringList{u"input_completed:ok"_s});
    EXPECT_FALSE(allLogLines().contains(u"typed live"_s));
}

// Another note transcribed while a dictation runs never takes that
// dictation's typed text, nor ends it.
TEST_F(VirevidStateQwen3Result, anotherNotesEmptyResultLeavesTheRunningDictationAlone) {
    const std::shared_ptr<Message> note = startNoteSeconds(1.0);
    const auto inserter = startLiveDictation(note, false, u"dictated elsewhere"_s);
    const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> running = live;

    handle(QString());

    EXPECT_EQ(note->text(), StatusTexts::kNoSpeechDetected.text());
    EXPECT_TRUE(inserter->commits.isEmpty());
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, running);
    EXPECT_TRUE(state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.isEmpty());
    EXPECT_TRUE(stages(running->sessionID).isEmpty());
}

TEST_F(VirevidStateQwen3Result, aLiveDictationWithoutSpeechFallsBackToThePaste) {
    struct Case {
        const char* name;
        QString result;
        QString typed;
        QString line;
    };
    const QString ending = u" characters; content redacted) \u2014 treated as no text"_s;
    const Case cases[] = {
        {"nothing recognised, nothing typed", QString(), u" \n"_s, u"[Qwen3ASR17B] Empty result after cleanup"_s},
        {"only annotations", u"(coughs) ♪ la ♪"_s, u"typed"_s,
         u"[Qwen3ASR17B] Result has no letters or digits (15"_s + ending},
        {"only filler words", u"um um"_s, QString(),
         u"[Qwen3ASR17B] Result was only filler words: no letters or digits left after filler-word removal (5"_s +
             ending},
    };
    harness.transcriptTextRules.fillerWords = {u"um"_s};
    state->setRemoveFillerWordsEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::shared_ptr<Message> note = startDictationNote();
        const auto inserter = startLiveDictation(note, true, c.typed);
        const QUuid session = live->sessionID;

        handle(c.result);

        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(note->text(), StatusTexts::kNoSpeechDetected.text());
        EXPECT_TRUE(inserter->commits.isEmpty());
        EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste);
        EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, nullptr);
        EXPECT_EQ(stagesNamed(session, u"input_completed"_s), QStringList{u"input_completed:no_speech"_s});
        EXPECT_FALSE(allLogLines().contains(u"coughs"_s));
        engine->cancelLiveSession(live->liveSession);
    }
}

// How the typed text reached the final text decides the stages: a target
// that went away reports the inserter's reason, or that the input target was
// unavailable; a fallback to the paste leaves its completion to voice typing.
TEST_F(VirevidStateQwen3Result, theLiveInsertionsDispositionDecidesItsStages) {
    struct Case {
        const char* name;
        VoiceTypingLiveInsertionDisposition disposition;
        std::optional<QString> reason;
        QStringList stages;
        bool done;
    };
    const Case cases[] = {
        {"brought to the final text", VoiceTypingLiveInsertionDisposition::completed, std::nullopt,
         {u"input_completed:ok"_s}, true},
        {"the target went away, with a reason", VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste,
         u"target_app_terminated"_s, {u"live_input_fallback:atomic_paste_fallback:target_app_terminated"_s}, false},
        {"the target went away, no reason", VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste, std::nullopt,
         {u"live_input_fallback:atomic_paste_fallback:input_target_unavailable"_s}, false},
        {"the partial text kept", VoiceTypingLiveInsertionDisposition::partialTextPreserved, std::nullopt,
         {u"live_input_fallback:partial_text_preserved:input_target_unavailable"_s,
          u"input_completed:partial_text_preserved"_s},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.floatingRecorder.shownStates.clear();
        const std::shared_ptr<Message> note = startDictationNote();
        const auto inserter = startLiveDictation(note, true, u"hello wor"_s);
        inserter->disposition = c.disposition;
        inserter->reason = c.reason;
        const QUuid session = live->sessionID;

        handle(u"hello world"_s);

        EXPECT_EQ(note->text(), u"hello world"_s);
        EXPECT_EQ(inserter->commits, QStringList{u"hello world"_s});
        QStringList insertion = stages(session);
        insertion.removeIf([](const QString& line) {
            return !line.startsWith(u"live_input_fallback"_s) && !line.startsWith(u"input_completed"_s);
        });
        EXPECT_EQ(insertion, c.stages);
        EXPECT_EQ(harness.floatingRecorder.shownStates.contains(FloatingRecorderState::Kind::done), c.done);
        EXPECT_EQ(disposition(session), c.disposition);
        EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, nullptr);
        EXPECT_EQ(stages(session).last(), u"result_persisted:ok"_s);
        engine->cancelLiveSession(live->liveSession);
    }
}

// A note recycled while it was transcribed takes nothing, and a running
// dictation stays as it was.
TEST_F(VirevidStateQwen3Result, aRecycledNoteDropsTheResultSilently) {
    const std::shared_ptr<Message> note = startDictationNote();
    const auto inserter = startLiveDictation(note, true, u"typed"_s);
    const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> running = live;
    note->setIsDeleted(true);
    const QString before = note->text();
    log.clear();

    handle(u"Words that came too late."_s);

    EXPECT_EQ(note->text(), before);
    EXPECT_TRUE(inserter->commits.isEmpty());
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, running);
    EXPECT_TRUE(state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.isEmpty());
    EXPECT_TRUE(run.markdownRequests.isEmpty());
    EXPECT_EQ(log.countStartingWith(u"[Qwen3ASR17B]"_s), 0) << allLogLines().toStdString();
}

// An open streaming preview ends before anything else, for a note that no
// longer takes the result too, so that later runs' progress is not frozen.
TEST_F(VirevidStateQwen3Result, anOpenStreamingPreviewEndsFirst) {
    struct Case {
        const char* name;
        bool recycled;
    };
    const Case cases[] = {{"a note that takes the result", false}, {"a recycled note", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = startNoteSeconds(1.0);
        state->engineRuns().startStreamingTranscription(note->id(), 4);
        ASSERT_TRUE(state->isStreamingTranscription());
        if (c.recycled)
            note->setIsDeleted(true);

        handle(u"Some words."_s);

        EXPECT_FALSE(state->isStreamingTranscription());
        EXPECT_EQ(note->text() == u"Some words."_s, !c.recycled);
    }
}

// A re-transcription the user cancelled takes nothing: the earlier
// transcript stays and the dictation's live state is left as it was.
TEST_F(VirevidStateQwen3Result, aCancelledReTranscriptionDropsTheResult) {
    const std::shared_ptr<Message> note = startDictationNote();
    note->setText(u"An earlier transcript."_s);
    note->setRawText(u"An earlier transcript."_s);
    ASSERT_TRUE(state->dispatch().captureReTranscriptionSnapshot(*note));
    state->dispatch().markReTranscriptionAbandoned(note->id());
    ASSERT_TRUE(state->dispatch().isReTranscriptionAbandoned(note->id()));
    const auto inserter = startLiveDictation(note, true, u"typed"_s);
    const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> running = live;
    log.clear();

    handle(u"Newer words."_s);

    EXPECT_EQ(note->text(), u"An earlier transcript."_s);
    EXPECT_TRUE(inserter->commits.isEmpty());
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, running);
    EXPECT_TRUE(state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.isEmpty());
    EXPECT_TRUE(run.markdownRequests.isEmpty());
    EXPECT_EQ(log.count(u"[Qwen3ASR17B] result discarded: re-transcription of %1 was cancelled \u2014 its snapshot is "
                        u"restored"_s.arg(StoredJson::uuidText(note->id()))),
              1);
    engine->cancelLiveSession(live->liveSession);
}

// Another note's result, while a dictation runs, is never typed into that
// dictation's target, nor does it end the dictation.
TEST_F(VirevidStateQwen3Result, anotherNotesResultIsNotTypedIntoARunningDictation) {
    const std::shared_ptr<Message> note = startNoteSeconds(1.0);
    const auto inserter = startLiveDictation(note, false, u"dictated elsewhere"_s);
    const std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> running = live;

    handle(u"The note's own words."_s);

    EXPECT_EQ(note->text(), u"The note's own words."_s);
    EXPECT_TRUE(inserter->commits.isEmpty());
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, running);
    EXPECT_TRUE(state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.isEmpty());
    EXPECT_TRUE(stages(running->sessionID).isEmpty());
}

// The insertion ends only its own dictation's live state: one started while
// the typed text was being corrected stays.
TEST_F(VirevidStateQwen3Result, aDictationStartedDuringTheInsertionKeepsItsLiveState) {
    const std::shared_ptr<Message> note = startDictationNote();
    startLiveDictation(note, true, u"hello wor"_s);
    const QUuid session = live->sessionID;
    const auto inserter = std::make_shared<HandOverInserter>();
    live->inserter = inserter;
    const auto next = std::make_shared<Qwen3ASR17BLiveVoiceTypingState>();
    next->sessionID = QUuid::createUuid();
    inserter->duringCommit = [this, next] { state->voiceTyping().qwen3ASR17BLiveVoiceTypingState = next; };

    handle(u"hello world"_s);

    EXPECT_EQ(inserter->commits, QStringList{u"hello world"_s});
    EXPECT_EQ(note->text(), u"hello world"_s);
    EXPECT_EQ(disposition(session), VoiceTypingLiveInsertionDisposition::completed);
    EXPECT_EQ(state->voiceTyping().qwen3ASR17BLiveVoiceTypingState, next);
    EXPECT_EQ(stagesNamed(session, u"input_completed"_s), QStringList{u"input_completed:ok"_s});
}
