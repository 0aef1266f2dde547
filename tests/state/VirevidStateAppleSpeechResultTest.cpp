// What a system speech result becomes: the text choice, the no-text test and
// its reasons, the commit, the live commit's dispositions, the follow-up
// work, the save, the Markdown file and the finished sound; and the live
// text kept when a dictation ends without a usable result.
#include "state/VirevidState.h"

#include "AppleSpeechRunScene.h"
#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/recording/RecordingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The second value is the same text with a time range in front. For empty text it stays empty too,
// so that a bare time range cannot pass for a result.
AppleSpeechTranscriptionResult spokenResult(const QString& text) {
    return {text, text.isEmpty() ? QString() : u"[00:00.000 - 00:01.000] "_s + text, {}, u"en_US"_s};
}

// Gives the result straight to the handler, so these cases need neither an engine nor an audio
// file.
void handle(AppleSpeechRunScene& scene, const QString& text) {
    runTask(scene.state->systemSpeech().handleAppleSpeechResult(spokenResult(text), TranscriptionLanguage::english, false));
}

// Cut off before the character count, so one prefix serves results of any length.
const QString kNoLettersPrefix = u"[Apple Speech] Result has no letters or digits ("_s;
const QString kOnlyFillersPrefix = u"[Apple Speech] Result was only filler words: "_s;

} // namespace

// Without a usable text the note's own dictation keeps what it typed, and
// the reason tells why the result did not count.
TEST(VirevidStateAppleSpeechResult, aResultWithoutTextKeepsTheTypedTextWithItsReason) {
    struct Case {
        const char* name;
        QString result;
        QString reason;
        QString logLine;
    };
    // An empty reason marks the row that takes the commit branch below. The counts include
    // brackets and spaces: "[music]" has 7 characters, "um uh" has 5. In the fourth row the words
    // after the music note count as part of the annotation, so "la la" does not make it speech.
    const Case cases[] = {
        {"only white space", u" \n\t "_s, {}, {}},
        {"only a bracketed annotation", u"[music]"_s, u"apple_final_no_letters_or_digits"_s,
         kNoLettersPrefix + u"7 characters; content redacted) \u2014 treated as no text"_s},
        {"only music notes", u"♪ ♪"_s, u"apple_final_no_letters_or_digits"_s, kNoLettersPrefix},
        {"annotations of every kind", u"*sigh* (laughs) （笑） 【拍手】 ♫ la la"_s, u"apple_final_no_letters_or_digits"_s,
         kNoLettersPrefix},
        {"only filler words", u"um uh"_s, u"apple_final_only_filler_words"_s,
         kOnlyFillersPrefix + u"no letters or digits left after filler-word removal (5 characters; content "
                              u"redacted) \u2014 treated as no text"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        // The filler rule needs both this word list and the setting switched on below. With either
        // one missing, "um uh" would be ordinary text.
        harness.transcriptTextRules.fillerWords = {u"um"_s, u"uh"_s};
        AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
        scene.state->setRemoveFillerWordsEnabled(true);
        const auto inserter = scene.startLiveDictation(true, u"what I typed"_s);
        const QUuid session = scene.live->sessionID;
        LogCapture log;

        handle(scene, c.result);

        EXPECT_EQ(scene.note->text(), u"what I typed"_s);
        if (c.reason.isEmpty()) {
            // White space takes the typed text as the result itself.
            EXPECT_EQ(inserter->commits, QStringList{u"what I typed"_s});
            EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.value(session),
                      VoiceTypingLiveInsertionDisposition::completed);
        } else {
            // Here the typed text is kept as a partial result: the field already shows it, so
            // nothing is committed, and the reason ends up in the last stage.
            EXPECT_TRUE(inserter->commits.isEmpty());
            EXPECT_EQ(scene.stages(session).last(), u"input_completed:partial_text_preserved:"_s + c.reason);
            EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.value(session),
                      VoiceTypingLiveInsertionDisposition::partialTextPreserved);
            // Matches by prefix: two rows give the full line, the other two only its beginning,
            // without a count.
            EXPECT_EQ(log.countStartingWith(c.logLine), 1);
            EXPECT_FALSE(log.lines().join(u'\n').contains(u"[music]"_s)) << "the recognised text is never logged";
        }
        EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
    }
}

TEST(VirevidStateAppleSpeechResult, anEmptyResultWithoutLiveTextIsNoSpeechAndPrintsNothing) {
    // A live text of white space alone is worth as much as none: both rounds must end in the
    // no-speech text instead of keeping blanks in the note.
    for (const QString& typed : {QString(), u"  \n"_s}) {
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
        scene.startLiveDictation(true, typed);
        const QUuid session = scene.live->sessionID;
        LogCapture log;

        handle(scene, QString());

        EXPECT_EQ(scene.note->text(), StatusTexts::kNoSpeechDetected.text());
        EXPECT_EQ(log.countStartingWith(u"[Apple Speech] Result"_s), 0);
        // Asks for the key itself, because value() would return a default disposition for a
        // missing session and hide the difference.
        EXPECT_FALSE(scene.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.contains(session));
        EXPECT_EQ(harness.virevidRuns.markdownRequests.size(), 0);
    }
}

// Fixed: an empty result of another note transcribed during a dictation
// neither takes that dictation's text nor ends it.
TEST(VirevidStateAppleSpeechResult, anotherNotesEmptyResultLeavesTheRunningDictationAlone) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::recorded);
    const auto inserter = scene.startLiveDictation(false, u"dictated elsewhere"_s);
    const auto live = scene.live;

    handle(scene, QString());

    EXPECT_EQ(scene.note->text(), StatusTexts::kNoSpeechDetected.text());
    EXPECT_TRUE(inserter->commits.isEmpty());
    // Compares the pointers, so the dictation must be the same object, not one ended and replaced
    // by another.
    EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, live);
    EXPECT_TRUE(scene.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.isEmpty());
}

TEST(VirevidStateAppleSpeechResult, aLiveCommitRecordsTheStagesOfItsDisposition) {
    struct Case {
        const char* name;
        VoiceTypingLiveInsertionDisposition disposition;
        std::optional<QString> reason;
        QStringList stages;
        bool done;
    };
    // A paste fallback without a reason is recorded as input_target_unavailable. With kept partial
    // text the reason goes only to the live_input_fallback stage; the input_completed stage after
    // it carries none.
    const Case cases[] = {
        {"brought to the final text", VoiceTypingLiveInsertionDisposition::completed, std::nullopt,
         {u"input_completed:ok"_s}, true},
        {"one paste of the whole text", VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste,
         u"no_live_text_inserted"_s, {u"live_input_fallback:atomic_paste_fallback:no_live_text_inserted"_s}, false},
        {"a fallback without a reason", VoiceTypingLiveInsertionDisposition::fallbackToAtomicPaste, std::nullopt,
         {u"live_input_fallback:atomic_paste_fallback:input_target_unavailable"_s}, false},
        {"the partial text kept", VoiceTypingLiveInsertionDisposition::partialTextPreserved, u"target_moved"_s,
         {u"live_input_fallback:partial_text_preserved:target_moved"_s, u"input_completed:partial_text_preserved"_s},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
        const auto inserter = scene.startLiveDictation(true, u"hello wor"_s);
        // Disposition and reason are the fake inserter's answer to the commit, so they are set
        // before the result is handled.
        inserter->disposition = c.disposition;
        inserter->reason = c.reason;
        const QUuid session = scene.live->sessionID;

        handle(scene, u"hello world"_s);

        EXPECT_EQ(inserter->commits, QStringList{u"hello world"_s});
        QStringList commitStages = scene.stages(session);
        // Takes out the stages that do not depend on the disposition, so each row lists only what
        // the commit itself recorded.
        commitStages.removeIf([](const QString& line) {
            return line.startsWith(u"final_ready"_s) || line.startsWith(u"result_persisted"_s);
        });
        EXPECT_EQ(commitStages, c.stages);
        EXPECT_EQ(harness.floatingRecorder.shownStates.contains(FloatingRecorderState::Kind::done), c.done);
        // The disposition stays on record under the session's ID after the dictation itself has
        // been released.
        EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.value(session), c.disposition);
        EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
        EXPECT_EQ(scene.stages(session).last(), u"result_persisted:ok"_s);
    }
}

TEST(VirevidStateAppleSpeechResult, followUpWorkAndTheFinishedSoundFollowTheKindOfNote) {
    struct Case {
        MessageSourceType source;
        bool followUp;
        bool sound;
    };
    // A quick dictation gets no title or translation, and a meeting gets no finished sound; a
    // recorded note gets both.
    const Case cases[] = {
        {MessageSourceType::recorded, true, true},
        {MessageSourceType::fnQuick, false, true},
        {MessageSourceType::meeting, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.source));
        StateHarness harness;
        AppleSpeechRunScene scene(harness, c.source);
        // Translation and sounds are switched on for every row, so a missing one can only come
        // from the kind of note.
        scene.state->setTranslationEnabled(true);
        scene.state->setTranslationTargetLanguage(u"de"_s);
        scene.state->setSoundEffectsEnabled(true);

        handle(scene, u"a real sentence"_s);

        EXPECT_EQ(scene.note->text(), u"a real sentence"_s);
        EXPECT_EQ(scene.state->lastTranscribedText(), u"a real sentence"_s);
        EXPECT_EQ(scene.state->finalTextReadyMessageID(), scene.note->id());
        EXPECT_EQ(harness.followUpWork.titles, c.followUp ? QList{scene.note->id()} : QList<QUuid>{});
        EXPECT_EQ(harness.followUpWork.translations.size(), c.followUp ? 1 : 0);
        EXPECT_EQ(harness.virevidRuns.finishedSounds, c.sound ? 1 : 0);
    }
}

// The text is cleaned before it is committed; the Markdown file gets the
// committed texts and is dated by the note's own creation.
TEST(VirevidStateAppleSpeechResult, theCommittedTextIsCleanedAndItsMarkdownDatedByTheNote) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness);
    // A recording start unlike the note's creation time. If the Markdown file were dated by the
    // recording, the last check would fail.
    scene.state->recording().recordingStartTime = 5'000.0;
    harness.transcriptTextRules.fillerWords = {u"um"_s};
    scene.state->setRemoveFillerWordsEnabled(true);

    // Three clean-ups in one text: the leading dots go, "um" is removed as a filler word, and the
    // space before the comma is closed, which leaves "hello there, friend".
    handle(scene, u"..  um hello there , friend"_s);

    EXPECT_EQ(scene.note->text(), u"hello there, friend"_s);
    EXPECT_EQ(scene.receipt().effectiveLanguage, u"en_US"_s);
    // Stops the test if there is no request, since first() on an empty list is not allowed.
    ASSERT_EQ(harness.virevidRuns.markdownRequests.size(), 1);
    const TranscriptMarkdownRequest& markdown = harness.virevidRuns.markdownRequests.first();
    EXPECT_EQ(markdown.transcript, u"hello there, friend"_s);
    EXPECT_EQ(markdown.createdAt, scene.note->createdAt());
    EXPECT_NE(markdown.createdAt, 5'000.0);
}

TEST(VirevidStateAppleSpeechResult, aFailedSaveIsOnlyRecordedInTheDiagnostics) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    const QUuid session = QUuid::createUuid();
    // There is no live dictation here. The entry in the session map is enough for the note's
    // stages to be recorded under this ID.
    scene.state->voiceTyping().voiceTypingSessionByMessageID.insert(scene.note->id(), session);
    harness.messageIndex.backgroundSaveResult = false;

    handle(scene, u"kept in memory"_s);

    EXPECT_EQ(scene.note->text(), u"kept in memory"_s);
    EXPECT_EQ(scene.stages(session).last(), u"result_persisted:failed:messages_persist_failed"_s);
    // The failure reaches the diagnostics and nothing else: the note keeps its text and the status
    // bar stays silent.
    EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
}

TEST(VirevidStateAppleSpeechResult, aStaleImportLeavesTheNoteAndItsReceiptUntouched) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::imported);
    // The run belongs to generation 1 while the note's active import is 2, so a newer import has
    // taken over the note and this result comes too late.
    scene.state->currentAudioImportGeneration = 1;
    scene.state->activeAudioImportGenerations.insert(scene.note->id(), 2);
    const QString textBefore = scene.note->text();
    ASRRouteReceipt receiptBefore = scene.receipt();
    // A marker that differs from the en_US of the result. A handler that filled in the receipt
    // before checking the generation would overwrite it and be caught.
    receiptBefore.effectiveLanguage = u"before"_s;
    scene.note->setAsrRouteReceipt(receiptBefore);

    handle(scene, u"words"_s);

    EXPECT_EQ(scene.note->text(), textBefore);
    EXPECT_EQ(scene.receipt(), receiptBefore);
    EXPECT_TRUE(harness.virevidRuns.markdownRequests.isEmpty());
}

TEST(VirevidStateAppleSpeechResult, preservationNeedsTheNotesOwnDictationAndRealText) {
    {
        SCOPED_TRACE("a note outside the list still ends its dictation");
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
        scene.startLiveDictation(true, u"typed"_s);
        const QUuid session = scene.live->sessionID;
        // The note leaves the list but is still the one being transcribed. The dictation is
        // therefore its own and has to end with true, though the text is neither written to the
        // note nor saved.
        scene.state->setMessages({});
        EXPECT_TRUE(runTask(scene.state->systemSpeech().preserveAppleSpeechLivePartialText(u"why"_s)));
        EXPECT_EQ(scene.note->text(), u"Transcribing..."_s);
        EXPECT_TRUE(harness.messageIndex.backgroundSaves.isEmpty());
        EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
        EXPECT_EQ(scene.stages(session), QStringList{u"input_completed:partial_text_preserved:why"_s});
    }
    {
        SCOPED_TRACE("another note's dictation, or no note");
        StateHarness harness;
        AppleSpeechRunScene scene(harness);
        // The dictation has real text but belongs to another note, so the refusal comes from the
        // owner and not from a lack of text.
        scene.startLiveDictation(false, u"typed"_s);
        EXPECT_FALSE(runTask(scene.state->systemSpeech().preserveAppleSpeechLivePartialText(u"why"_s)));
        // With no note being transcribed there is no owner to compare with. This must also give
        // false and leave the dictation running, without a diagnostic event.
        scene.state->setCurrentTranscribingMessage(nullptr);
        EXPECT_FALSE(runTask(scene.state->systemSpeech().preserveAppleSpeechLivePartialText(u"why"_s)));
        EXPECT_NE(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
        EXPECT_TRUE(harness.voiceTypingDiagnostics.events.isEmpty());
    }
}
