/*
 * Checks what the end of a run does to the note, the clipboard, the recorder window, the status
 * item, the diagnostics and the log, with fakes in place of the real services. A test builds an
 * OutcomeFixture, lists its notes, makes one of them the running note and then calls an ending on
 * the dispatch state. A dictation also needs an open session, and a retry needs a snapshot
 * captured before the ending. The fake index either answers background saves at once or holds them
 * until the test completes them, which makes the order of writing, saving and reporting visible.
 */
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "StateHarness.h"
#include "state/LiveSessionRecords.h"
#include "state/ReTranscriptionSnapshot.h"
#include "core/StoredJson.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "text/StatusPlaceholderTexts.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/import/MediaImportState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "state/recording/RecordingState.h"
#include "state/engines/EngineRunsState.h"
#include "state/library/LibraryState.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = FloatingRecorderState::Kind;

// Each note gets a new id, a fixed date and no audio file. Text and raw text start out equal, so a
// test can see whether an ending changed both.
std::shared_ptr<Message> makeOutcomeNote(MessageSourceType source, const QString& text) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setText(text);
    note->setRawText(text);
    return note;
}

// The state over the harness's fakes, with a status item, transcribing `note`.
struct OutcomeFixture {
    // Declared before the state, which is made from it, and therefore destroyed after it.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    LogCapture log;

    // Leaves automatic copying on, both in the stored settings and in the state, so a test that
    // expects no copy must have another reason for it or switch the setting off itself.
    OutcomeFixture() {
        // The results' awaited saves answer at once unless a test holds them.
        harness.messageIndex.backgroundSaveResult = true;
        state->setStatusBarController(harness.statusBar.create());
        harness.settings.seed(u"autoCopyToClipboard"_s, true);
        state->setAutoCopyToClipboard(true);
    }
    // The caches are rebuilt right after the list is replaced, so that they match the new notes.
    // Tests set a note's deletion flag before they call this.
    void list(const QList<std::shared_ptr<Message>>& notes) {
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
    }
    void transcribe(const std::shared_ptr<Message>& note) { state->setCurrentTranscribingMessage(note); }
    // A dictation session of the note that is still running, opened when the
    // clipboard had its current count.
    QUuid openDictation(const std::shared_ptr<Message>& note) {
        // A running session takes three entries: the note's mapping to it, the clipboard count at
        // its start, and its place as the current session.
        const QUuid session = QUuid::createUuid();
        state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), session);
        // A failure later compares the clipboard with this count to learn whether somebody has
        // copied since. A test that wants earlier clipboard content must therefore put it there
        // before opening the session.
        state->voiceTyping().voiceTypingPasteboardChangeCountAtStart.insert(session, harness.pasteboard.changeCount());
        // Replacing this id with another one is how a test lets the session end while its note is
        // still being transcribed.
        state->voiceTyping().fnSessionID = session;
        return session;
    }
    QStringList statusTexts() const { return harness.statusBar.statusTexts; }
};

} // namespace

// Live means both listed and not deleted: the recycled note fails although it is in the list, and
// a new id fails because no note has it.
TEST(VirevidStateOutcomes, liveNotesAreListedAndOutsideTheRecycleBin) {
    OutcomeFixture f;
    const auto listed = makeOutcomeNote(MessageSourceType::recorded, u"a"_s);
    const auto recycled = makeOutcomeNote(MessageSourceType::recorded, u"b"_s);
    recycled->setIsDeleted(true);
    f.list({listed, recycled});
    EXPECT_TRUE(f.state->isMessageLive(listed->id()));
    EXPECT_FALSE(f.state->isMessageLive(recycled->id()));
    EXPECT_FALSE(f.state->isMessageLive(QUuid::createUuid()));
}

TEST(VirevidStateOutcomes, transcriptionIsWantedOnlyByTheImportThatStartedIt) {
    struct Case {
        const char* name;
        bool transcribing;
        bool recycled;
        // Three generations are compared: that of the import now running, the one registered for
        // this note, and the one in the note's own transaction receipt. Each may be absent.
        std::optional<quint64> current;
        std::optional<quint64> active;
        std::optional<quint64> transaction;
        bool expected;
    };
    // While an import runs, all three numbers must agree: 3, 3, 3 is wanted, but 3, 2, 3 and 3, 3,
    // 2 are not, and neither is a missing second or third. Without a running import a live note is
    // wanted, and a recycled one is not. With no note being transcribed the answer is true.
    const Case cases[] = {
        {"nothing transcribing", false, false, 3, 3, 3, true},
        {"recycled note", true, true, std::nullopt, std::nullopt, std::nullopt, false},
        {"no import running", true, false, std::nullopt, std::nullopt, std::nullopt, true},
        {"not among the imports", true, false, 3, std::nullopt, 3, false},
        {"another import's generation", true, false, 3, 2, 3, false},
        {"an older transaction", true, false, 3, 3, 2, false},
        {"no transaction", true, false, 3, 3, std::nullopt, false},
        {"the current import", true, false, 3, 3, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeFixture f;
        const auto note = makeOutcomeNote(MessageSourceType::imported, u"x"_s);
        note->setIsDeleted(c.recycled);
        // No receipt at all is a case of its own, so one is attached only when the row names a
        // generation.
        if (c.transaction) {
            AudioImportTransactionReceipt transaction;
            transaction.generation = *c.transaction;
            note->setAudioImportTransaction(transaction);
        }
        f.list({note});
        if (c.transcribing)
            f.transcribe(note);
        f.state->mediaImport().currentAudioImportGeneration = c.current;
        // When the row has no value the map gets no entry, which stands for a note that is not
        // among the active imports.
        if (c.active)
            f.state->mediaImport().activeAudioImportGenerations.insert(note->id(), *c.active);
        EXPECT_EQ(f.state->dispatch().isTranscriptionStillWanted(), c.expected);
    }
}

TEST(VirevidStateOutcomes, dictationLookupsFollowTheNoteBeingTranscribed) {
    OutcomeFixture f;
    const auto imported = makeOutcomeNote(MessageSourceType::imported, u"x"_s);
    const auto dictated = makeOutcomeNote(MessageSourceType::fnQuick, u"y"_s);
    f.list({imported, dictated});
    // The session is opened before anything is transcribed. The lookup still finds nothing,
    // because it starts from the running note and not from the current session.
    const QUuid session = f.openDictation(dictated);
    EXPECT_EQ(f.state->dispatch().transcribingVoiceTypingSessionID(), std::nullopt);
    f.transcribe(imported);
    EXPECT_EQ(f.state->dispatch().transcribingVoiceTypingSessionID(), std::nullopt);
    // With an import as the running note there is no session to record the stage for, so the call
    // leaves no event, although a dictation is open.
    f.state->dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::gateAcquired, u"ok"_s, std::nullopt);
    EXPECT_TRUE(f.harness.voiceTypingDiagnostics.events.isEmpty());

    f.transcribe(dictated);
    EXPECT_EQ(f.state->dispatch().transcribingVoiceTypingSessionID(), session);
    EXPECT_FALSE(f.state->dispatch().isAppleSpeechLiveSessionForTranscribingNote());
    // A live speech state alone is not enough for the check below; its session id has to be that
    // of the running note's session.
    f.state->voiceTyping().appleSpeechLiveVoiceTypingState = std::make_shared<AppleSpeechLiveVoiceTypingState>();
    f.state->voiceTyping().appleSpeechLiveVoiceTypingState->sessionID = session;
    EXPECT_TRUE(f.state->dispatch().isAppleSpeechLiveSessionForTranscribingNote());
    f.state->dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::finalReady, u"ok"_s, std::nullopt);
    ASSERT_EQ(f.harness.voiceTypingDiagnostics.events.size(), 1);
    EXPECT_EQ(f.harness.voiceTypingDiagnostics.events.front().stage, VoiceTypingStage::finalReady);
    EXPECT_EQ(voiceTypingStageRawText(VoiceTypingStage::finalReady), u"final_ready"_s);

    // Marks the text as ready without ending the run: the dictated note is still the current one
    // afterwards.
    f.state->dispatch().markFinalTextReady();
    EXPECT_EQ(f.state->finalTextReadyMessageID(), dictated->id());
    EXPECT_EQ(f.state->currentTranscribingMessage(), dictated);
}

TEST(VirevidStateOutcomes, autoCopyTakesOnlyFinishedTranscriptsThatAreNoDictation) {
    // Each row expects the returned outcome, the status texts and the skip line in the log. The
    // clipboard content and the last copied id follow from whether the outcome is a copy.
    struct Case {
        const char* name;
        MessageSourceType source;
        QString text;
        MessageTranscriptionStatus status;
        bool dictation;
        bool abandoned;
        bool settingOn;
        DispatchState::AutoCopyOutcome expected;
        std::optional<QString> skippedLine;
        QStringList statusTexts;
    };
    using Outcome = DispatchState::AutoCopyOutcome;
    const QString transcript = u"hello world"_s;
    // The rows also fix which reason wins. A failed dictation is reported as a dictation and not
    // as a failed transcript, and writes no skip line. An abandoned retry is refused although its
    // status is normal, so its line reads "ended normal".
    const Case cases[] = {
        {"copied", MessageSourceType::recorded, transcript, MessageTranscriptionStatus::normal, false, false, true,
         Outcome::copied, std::nullopt, {u"Transcription copied to clipboard"_s}},
        {"setting off", MessageSourceType::recorded, transcript, MessageTranscriptionStatus::normal, false, false,
         false, Outcome::autoCopyOff, std::nullopt, {u"Not Recording"_s}},
        {"failed", MessageSourceType::recorded, u"Error: boom"_s, MessageTranscriptionStatus::failed, false, false,
         true, Outcome::notATranscript,
         u"[AutoCopy] skipped: message ended failed \u2014 not a transcript"_s, {}},
        {"no speech", MessageSourceType::imported, u"No speech detected"_s, MessageTranscriptionStatus::noSpeech,
         false, false, true, Outcome::notATranscript,
         u"[AutoCopy] skipped: message ended no_speech \u2014 not a transcript"_s, {}},
        {"abandoned re-transcription", MessageSourceType::recorded, transcript, MessageTranscriptionStatus::normal,
         false, true, true, Outcome::notATranscript,
         u"[AutoCopy] skipped: message ended normal \u2014 not a transcript"_s, {}},
        {"dictation", MessageSourceType::fnQuick, transcript, MessageTranscriptionStatus::normal, true, false, true,
         Outcome::voiceTypingNote, std::nullopt, {}},
        {"failed dictation", MessageSourceType::fnQuick, u"Error: boom"_s, MessageTranscriptionStatus::failed, true,
         false, true, Outcome::voiceTypingNote, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeFixture f;
        // Text from another program is put there first, so a skipped copy can be recognized by
        // that text still being in place.
        f.harness.pasteboard.copyByAnotherClient(u"theirs"_s);
        f.state->setAutoCopyToClipboard(c.settingOn);
        const auto note = makeOutcomeNote(c.source, c.text);
        note->setTranscriptionStatus(c.status);
        f.list({note});
        if (c.dictation)
            f.openDictation(note);
        if (c.abandoned) {
            // The snapshot has to exist before it can be marked as abandoned.
            ASSERT_TRUE(f.state->dispatch().captureReTranscriptionSnapshot(*note));
            f.state->dispatch().markReTranscriptionAbandoned(note->id());
        }
        EXPECT_EQ(f.state->dispatch().autoCopyTranscript(transcript, note.get()), c.expected);
        const bool copied = c.expected == Outcome::copied;
        EXPECT_EQ(f.harness.pasteboard.string(), copied ? transcript : u"theirs"_s);
        EXPECT_EQ(f.state->lastCopiedMessageId(), copied ? std::optional<QUuid>(note->id()) : std::nullopt);
        EXPECT_EQ(f.statusTexts(), c.statusTexts);
        // The whole list of such lines is compared, so a second line fails the test just as a
        // missing one does.
        const QStringList skipped = f.log.lines().filter(u"[AutoCopy]"_s);
        EXPECT_EQ(skipped, c.skippedLine ? QStringList{*c.skippedLine} : QStringList{});
    }
}

TEST(VirevidStateOutcomes, autoCopyOfAGoneNoteTouchesNothing) {
    OutcomeFixture f;
    const auto recycled = makeOutcomeNote(MessageSourceType::recorded, u"hello"_s);
    recycled->setIsDeleted(true);
    f.list({recycled});
    // A note can be gone in two ways, as a null pointer or as a recycled note that is still
    // listed, and both give the same outcome.
    EXPECT_EQ(f.state->dispatch().autoCopyTranscript(u"hello"_s, nullptr), DispatchState::AutoCopyOutcome::noLiveNote);
    EXPECT_EQ(f.state->dispatch().autoCopyTranscript(u"hello"_s, recycled.get()), DispatchState::AutoCopyOutcome::noLiveNote);
    // The change count is checked instead of the content, so that any write at all would show.
    EXPECT_EQ(f.harness.pasteboard.changeCount(), 0);
}

// The false return tells the caller that there was no dictation to finish, while the status item
// still shows the message.
TEST(VirevidStateOutcomes, emptyResultWithoutANoteOnlySaysSo) {
    OutcomeFixture f;
    EXPECT_FALSE(runTask(f.state->dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s)));
    EXPECT_EQ(f.statusTexts(), QStringList{u"No speech detected"_s});
}

TEST(VirevidStateOutcomes, emptyDictationShowsNoSpeechAndItsQuietInputExplanation) {
    OutcomeFixture f;
    const auto note = makeOutcomeNote(MessageSourceType::fnQuick, StatusTexts::kTranscribing.text());
    f.list({note});
    f.transcribe(note);
    const QUuid session = f.openDictation(note);
    // The explanation is kept by session and carries the microphone's id, under which the time of
    // the notice is remembered further down.
    f.state->voiceTyping().quietInputExplanationBySession.insert(session, QuietInputExplanation{u"mic-1"_s, u"Too quiet"_s});
    // Moves the clock away from its starting time, so that the time stored for the notice has to
    // be that of this ending.
    f.harness.clock.advance(5);

    EXPECT_TRUE(runTask(f.state->dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s)));
    EXPECT_EQ(note->text(), u"No speech detected"_s);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(f.harness.floatingRecorder.shownStates, QList<Kind>{Kind::noSpeech});
    EXPECT_EQ(f.harness.floatingRecorder.explanations, QStringList{u"Too quiet"_s});
    EXPECT_EQ(f.state->recording().quietInputNoticeLastShown.value(u"mic-1"_s), f.harness.clock.nowSeconds());
    EXPECT_EQ(f.statusTexts(), QStringList{u"No speech detected"_s});
    EXPECT_TRUE(f.log.contains(u"[Parakeet] Empty live dictation result \u2014 preserving audio"_s));
}

// The empty result's save is awaited, so the window stays free while the
// index is written: the note says so at once, and the dictation's notice
// comes only once the save has answered.
TEST(VirevidStateOutcomes, anEmptyResultAwaitsItsSaveBeforeTheNotice) {
    OutcomeFixture f;
    // Without a preset result, the fake index holds each background save until the test completes
    // it.
    f.harness.messageIndex.backgroundSaveResult.reset();
    const auto note = makeOutcomeNote(MessageSourceType::fnQuick, StatusTexts::kTranscribing.text());
    f.list({note});
    f.transcribe(note);
    f.openDictation(note);

    // The handler runs up to its first wait and stops there. The checks before the save is
    // completed therefore look at the state the user sees while the index is being written.
    RunningTask<bool> handling(f.state->dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s));
    EXPECT_FALSE(handling.done());
    EXPECT_EQ(note->text(), u"No speech detected"_s);
    EXPECT_EQ(f.harness.messageIndex.waitingBackgroundSaves(), 1);
    // Together with the one waiting save this shows that the handler took the awaited way and did
    // not block the window with a save.
    EXPECT_TRUE(f.harness.messageIndex.blockingSaves.empty());
    EXPECT_TRUE(f.harness.floatingRecorder.shownStates.isEmpty());

    // Only this answer lets the handler go on, so the notice found below must have come after the
    // save.
    ASSERT_TRUE(f.harness.messageIndex.completeBackgroundSave(true));
    ASSERT_TRUE(handling.done());
    EXPECT_TRUE(handling.result());
    EXPECT_EQ(f.harness.floatingRecorder.shownStates, QList<Kind>{Kind::noSpeech});
}

TEST(VirevidStateOutcomes, tooShortAudioFormatsItsTwoDurations) {
    OutcomeFixture f;
    const auto note = makeOutcomeNote(MessageSourceType::recorded, u"a good old transcript"_s);
    f.list({note});
    f.transcribe(note);
    // The snapshot makes this a retry. An ordinary note would end as no speech, but here the old
    // text stays and the outcome goes into the snapshot.
    ASSERT_TRUE(f.state->dispatch().captureReTranscriptionSnapshot(*note));
    runTask(f.state->dispatch().handleTooShortAudio(u"[Parakeet]"_s, 0.21, 0.3));
    // Both durations are written with two decimals, so 0.3 appears as 0.30.
    EXPECT_TRUE(f.log.contains(
        u"[Parakeet] Audio too short (0.21s < 0.30s) \u2014 retry of a real transcript, keeping it"_s));
    EXPECT_EQ(note->text(), u"a good old transcript"_s);
    const auto snapshot = f.state->dispatch().reTranscriptionSnapshots.value(note->id());
    EXPECT_TRUE(snapshot->runFailed);
    // The reason is kept as a sentence for the user and, unlike the log line, has no durations in
    // it.
    EXPECT_EQ(snapshot->runFailureDetail, u"The recording was too short to transcribe."_s);
}

TEST(VirevidStateOutcomes, failuresOfGoneNotesAreSkippedAndAMissingDetailIsTheHeadline) {
    OutcomeFixture f;
    const auto recycled = makeOutcomeNote(MessageSourceType::recorded, u"kept"_s);
    recycled->setIsDeleted(true);
    const auto note = makeOutcomeNote(MessageSourceType::recorded, u"x"_s);
    f.list({recycled, note});

    EXPECT_FALSE(f.state->dispatch().markTranscriptionFailed(recycled->id(), u"gone"_s, true));
    EXPECT_TRUE(f.log.contains(u"[TranscriptionFailure] mark failed skipped: message %1 not active"_s.arg(
        StoredJson::uuidText(recycled->id()))));
    EXPECT_EQ(recycled->text(), u"kept"_s);
    // Nothing is being transcribed yet, so there is no note to mark and the call answers false.
    EXPECT_FALSE(f.state->dispatch().markTranscribingMessageFailed(u"nothing running"_s, true));

    f.transcribe(note);
    // Without a detail the note takes the general headline after "Error: ", and the log says
    // "detail=none".
    EXPECT_TRUE(f.state->dispatch().markTranscribingMessageFailed(std::nullopt, true));
    EXPECT_EQ(note->text(), u"Error: Transcription failed"_s);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(f.log.contains(u"[TranscriptionFailure] message=%1 status=failed detail=none"_s.arg(
        StoredJson::uuidText(note->id()))));
    // One save in total: the two refused calls before asked for none.
    EXPECT_EQ(f.harness.messageIndex.backgroundSaves.size(), 1u);
    EXPECT_TRUE(f.harness.messageIndex.blockingSaves.empty());
}

// A failure is written into the note and reported at once, whatever its
// save answers later: the save is awaited by a task of its own, and one that
// fails is logged and takes nothing back, as the failure was shown before
// when the save blocked and nobody read its outcome. A dictation's partial
// text is kept the same way.
TEST(VirevidStateOutcomes, aWrittenFailureIsReportedAtOnceWhateverItsSaveAnswers) {
    // Both answers of the save go through the same steps. Only the log at the end may differ
    // between them.
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "not saved");
        OutcomeFixture f;
        // Holding the saves lets the checks below run between the report and the answer.
        f.harness.messageIndex.backgroundSaveResult.reset();
        const auto note = makeOutcomeNote(MessageSourceType::recorded, StatusTexts::kTranscribing.text());
        const auto dictation = makeOutcomeNote(MessageSourceType::fnQuick, u"partial words"_s);
        f.list({note, dictation});

        f.transcribe(note);
        // Goes in by the engine's error path instead of marking the note directly, so the status
        // text and the end of the run are covered as well.
        f.state->engineRuns().handleEngineRunError(std::make_exception_ptr(std::runtime_error("engine died")));
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_TRUE(f.statusTexts().contains(u"Transcription failed: engine died"_s)) << "reported before the answer";
        EXPECT_FALSE(f.state->isTranscribing());
        EXPECT_EQ(f.harness.messageIndex.waitingBackgroundSaves(), 1);
        // The first save already carried the failure text, so the note was changed before the save
        // was asked for and not after.
        EXPECT_EQ(f.harness.messageIndex.backgroundSaveTexts.value(0).value(0), note->text());

        // The failed run has ended, so a second note can become the running one while the first
        // save is still waiting.
        f.transcribe(dictation);
        f.openDictation(dictation);
        EXPECT_TRUE(f.state->dispatch().resolveTranscriptionFailure(u"Error: engine died"_s, u"engine died"_s));
        EXPECT_EQ(dictation->text(), u"partial words"_s);
        // The count rises to two because the first save is still unanswered; the second did not
        // have to wait for it.
        EXPECT_EQ(f.harness.messageIndex.waitingBackgroundSaves(), 2);
        EXPECT_TRUE(f.harness.messageIndex.blockingSaves.empty());

        // One call for each waiting save, both with the same answer.
        ASSERT_TRUE(f.harness.messageIndex.completeBackgroundSave(saved));
        ASSERT_TRUE(f.harness.messageIndex.completeBackgroundSave(saved));
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed) << "nothing is taken back";
        EXPECT_EQ(dictation->text(), u"partial words"_s);
        for (const auto& written : {note, dictation}) {
            // The line must be there for both notes when the save failed and for neither when it
            // succeeded.
            EXPECT_EQ(f.log.contains(u"[TranscriptionFailure] message=%1 save=failed"_s.arg(
                          StoredJson::uuidText(written->id()))),
                      !saved);
        }
    }
}

// A quit while a failure's save is still awaited: the termination flush
// writes every note as it is, the failure among them.
TEST(VirevidStateOutcomes, aQuitWhileAFailuresSaveIsAwaitedStillWritesIt) {
    OutcomeFixture f;
    f.harness.messageIndex.backgroundSaveResult.reset();
    const auto note = makeOutcomeNote(MessageSourceType::recorded, StatusTexts::kTranscribing.text());
    f.list({note});
    // The notes were listed by hand and not loaded, so the test itself sets the flag that says the
    // index has been loaded.
    f.state->library().hasLoadedMessageIndex = true;
    f.transcribe(note);
    ASSERT_TRUE(f.state->dispatch().markTranscribingMessageFailed(u"Model not ready"_s, true));
    ASSERT_EQ(f.harness.messageIndex.waitingBackgroundSaves(), 1);

    // The flush has to succeed while the background save is still unanswered; it may not wait for
    // that one.
    EXPECT_EQ(f.state->library().terminationFlush(), TerminationFlushOutcome::succeeded);
    ASSERT_EQ(f.harness.messageIndex.blockingSaves.size(), 1u);
    EXPECT_TRUE(f.harness.messageIndex.blockingSaves.front().freshSnapshots);
    // The failure text is in the flush's own write, so the quit does not depend on the save still
    // waiting.
    EXPECT_EQ(f.harness.messageIndex.blockingSaves.front().texts, QStringList{u"Error: Model not ready"_s});
    // Answers the held save at the end, so that the task waiting for it can finish.
    ASSERT_TRUE(f.harness.messageIndex.completeBackgroundSave(true));
}

TEST(VirevidStateOutcomes, aRetriedRealTranscriptDefersItsFailureAndAFailedOneTakesIt) {
    OutcomeFixture f;
    const auto good = makeOutcomeNote(MessageSourceType::recorded, u"a real transcript"_s);
    // An error text with the status failed is no transcript worth keeping, so a new failure may
    // replace it.
    const auto failedBefore = makeOutcomeNote(MessageSourceType::recorded, u"Error: old"_s);
    failedBefore->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    f.list({good, failedBefore});
    ASSERT_TRUE(f.state->dispatch().captureReTranscriptionSnapshot(*good));
    ASSERT_TRUE(f.state->dispatch().captureReTranscriptionSnapshot(*failedBefore));

    // True means that the failure was taken care of, not that it was written: the text and the
    // status of the good note stay as they were.
    EXPECT_TRUE(f.state->dispatch().markTranscriptionFailed(good->id(), u"Model not ready"_s, true));
    EXPECT_EQ(good->text(), u"a real transcript"_s);
    EXPECT_EQ(good->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_TRUE(f.log.contains(
        u"[ReTranscribe] failure during retry of a real transcript deferred (not written) message=%1 detail=set"_s.arg(
            StoredJson::uuidText(good->id()))));
    // The deferred failure waits here, with its detail, instead of in the note.
    const auto goodSnapshot = f.state->dispatch().reTranscriptionSnapshots.value(good->id());
    EXPECT_TRUE(goodSnapshot->runFailed);
    EXPECT_EQ(goodSnapshot->runFailureDetail, u"Model not ready"_s);
    EXPECT_TRUE(f.harness.messageIndex.blockingSaves.empty());

    EXPECT_TRUE(f.state->dispatch().markTranscriptionFailed(failedBefore->id(), u"Model not ready"_s, false));
    EXPECT_EQ(failedBefore->text(), u"Error: Model not ready"_s);
    EXPECT_EQ(failedBefore->transcriptionFailureDetail(), u"Model not ready"_s);
    // The snapshot records the failed run in this case too, although the failure was also written
    // into the note.
    EXPECT_TRUE(f.state->dispatch().reTranscriptionSnapshots.value(failedBefore->id())->runFailed);
}

TEST(VirevidStateOutcomes, aDictationsPartialTextReachesTheClipboardOnlyWhenNobodyCopied) {
    // The three things that can happen between the start of the session and its failure; each
    // leads to another clipboard, window and log line.
    enum class Meanwhile { nothing, userCopied, anotherDictationStarted };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool clipboardGetsPartial;
        QList<Kind> shown;
        QString logLine;
    };
    const QString m = u"Error: Audio file not found"_s;
    // With the clipboard untouched the partial text is copied and the window offers it for
    // pasting. After a copy by the user only the saved audio is announced. Once another session
    // has started, neither the clipboard nor the window is used.
    const Case cases[] = {
        {"untouched clipboard", Meanwhile::nothing, true, {Kind::pasteFailed},
         u"Live dictation transcription failed \u2014 preserved and copied partial text: "_s + m},
        {"user copied", Meanwhile::userCopied, false, {Kind::failedAudioSaved},
         u"Live dictation transcription failed \u2014 preserved partial text without changing the clipboard: "_s + m},
        {"session ended", Meanwhile::anotherDictationStarted, false, {},
         u"Live dictation transcription failed after its session ended \u2014 preserved partial text without "
         u"touching clipboard: "_s +
             m},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeFixture f;
        // Copied before the session opens, so this change is part of the count at the start and
        // does not pass for a copy made by the user meanwhile.
        f.harness.pasteboard.copyByAnotherClient(u"before"_s);
        const auto note = makeOutcomeNote(MessageSourceType::fnQuick, u"  hello world "_s);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] hello world"_s);
        // The edit belongs to the text before the failure; keeping the partial text has to drop
        // it.
        note->setEditedText(u"edited"_s);
        f.list({note});
        f.transcribe(note);
        const QUuid session = f.openDictation(note);
        if (c.meanwhile == Meanwhile::userCopied)
            f.harness.pasteboard.copyByAnotherClient(u"theirs"_s);
        // The note keeps its mapping to the old session, but that session is no longer the current
        // one.
        if (c.meanwhile == Meanwhile::anotherDictationStarted)
            f.state->voiceTyping().fnSessionID = QUuid::createUuid();

        EXPECT_TRUE(f.state->dispatch().resolveTranscriptionFailure(m, u"detail"_s));
        // The outer spaces are removed from text and raw text alike: "  hello world " becomes
        // "hello world". The timed lines are copied into their raw counterpart.
        EXPECT_EQ(note->text(), u"hello world"_s);
        EXPECT_EQ(note->rawText(), u"hello world"_s);
        EXPECT_EQ(note->rawTimestampedText(), note->timestampedText());
        EXPECT_EQ(note->editedText(), std::nullopt);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        const QString expectedClipboard = c.clipboardGetsPartial ? u"hello world"_s
                                          : c.meanwhile == Meanwhile::userCopied ? u"theirs"_s
                                                                                 : u"before"_s;
        EXPECT_EQ(f.harness.pasteboard.string(), expectedClipboard);
        EXPECT_EQ(f.harness.floatingRecorder.shownStates, c.shown);
        EXPECT_TRUE(f.log.contains(c.logLine));
        // The session's own bookkeeping depends on this as well: a session that has ended is not
        // listed as failed and gets no diagnostic event.
        const bool live = c.meanwhile != Meanwhile::anotherDictationStarted;
        EXPECT_EQ(f.state->voiceTyping().failedVoiceTypingSessionIDs.contains(session), live);
        EXPECT_EQ(f.harness.voiceTypingDiagnostics.events.size(), live ? 1 : 0);
        if (live) {
            const FakeVoiceTypingDiagnostics::Event finished{session, VoiceTypingStage::failed,
                                                             u"partial_copied_or_no_speech"_s,
                                                             u"transcription_failed"_s, std::nullopt, true};
            EXPECT_EQ(f.harness.voiceTypingDiagnostics.events.front(), finished);
        }
    }
}

TEST(VirevidStateOutcomes, aDictationWithoutUsableTextIsMarkedFailedAndOtherNotesAreLeftToTheCaller) {
    OutcomeFixture f;
    const auto dictated = makeOutcomeNote(MessageSourceType::fnQuick, StatusTexts::kTranscribing.text());
    const auto imported = makeOutcomeNote(MessageSourceType::imported, u"partial words"_s);
    f.list({dictated, imported});

    f.transcribe(imported);
    // False leaves the failure to the caller, so the import's partial words are neither trimmed
    // nor replaced here.
    EXPECT_FALSE(f.state->dispatch().resolveTranscriptionFailure(u"Error: x"_s, u"detail"_s));
    EXPECT_EQ(imported->text(), u"partial words"_s);

    f.transcribe(dictated);
    f.openDictation(dictated);
    // The placeholder does not count as partial text, so this dictation is marked failed. Its text
    // is built from the detail, "The model was busy", and not from the first argument.
    EXPECT_TRUE(f.state->dispatch().resolveTranscriptionFailure(u"Error: x"_s, u"The model was busy"_s));
    EXPECT_EQ(dictated->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(dictated->text(), u"Error: The model was busy"_s);
    EXPECT_EQ(f.harness.floatingRecorder.shownStates, QList<Kind>{Kind::failedAudioSaved});
    EXPECT_EQ(f.statusTexts(), QStringList{kVoiceTypingFailedAudioSavedText.text()});
    // Nothing was worth copying, so the clipboard was never written.
    EXPECT_EQ(f.harness.pasteboard.changeCount(), 0);
}

TEST(VirevidStateOutcomes, abandonmentNeedsAnUnchangedNoteAndOnlyAbandonedResultsAreDiscarded) {
    OutcomeFixture f;
    const auto note = makeOutcomeNote(MessageSourceType::recorded, u"old transcript"_s);
    f.list({note});
    f.transcribe(note);
    // Running on a note that already has a transcript is enough for this answer; no snapshot has
    // been captured yet.
    EXPECT_TRUE(f.state->dispatch().isMessageBeingReTranscribed(note->id()));
    EXPECT_FALSE(f.state->dispatch().discardCancelledReTranscriptionResult(u"[Parakeet]"_s));

    ASSERT_TRUE(f.state->dispatch().captureReTranscriptionSnapshot(*note));
    // Raising the generation after the capture stands for a transcript that was committed
    // meanwhile. The snapshot is then out of date, and marking it has no effect, so a result would
    // not be discarded.
    note->setTranscriptionCommitGeneration(note->transcriptionCommitGeneration() + 1);
    f.state->dispatch().markReTranscriptionAbandoned(note->id());
    EXPECT_FALSE(f.state->dispatch().isReTranscriptionAbandoned(note->id()));
    EXPECT_FALSE(f.state->dispatch().discardCancelledReTranscriptionResult(u"[Parakeet]"_s));

    f.state->dispatch().reTranscriptionSnapshots.clear();
    // Captured again at the raised generation, so note and snapshot agree and the note can be
    // abandoned.
    ASSERT_TRUE(f.state->dispatch().captureReTranscriptionSnapshot(*note));
    // A missing id marks nothing, not even the running note.
    f.state->dispatch().markReTranscriptionAbandoned(std::nullopt);
    EXPECT_FALSE(f.state->dispatch().isReTranscriptionAbandoned(note->id()));
    f.state->dispatch().markReTranscriptionAbandoned(note->id());
    EXPECT_TRUE(f.state->dispatch().isReTranscriptionAbandoned(note->id()));
    // The same call answered false twice above; only the mark on the snapshot has changed its
    // answer.
    EXPECT_TRUE(f.state->dispatch().discardCancelledReTranscriptionResult(u"[Parakeet]"_s));
    EXPECT_TRUE(f.log.contains(
        u"[Parakeet] result discarded: re-transcription of %1 was cancelled \u2014 its snapshot is restored"_s.arg(
            StoredJson::uuidText(note->id()))));
}

TEST(VirevidStateOutcomes, meetingReTranscriptionsCountAsReTranscribed) {
    OutcomeFixture f;
    const QUuid meetingNote = QUuid::createUuid();
    EXPECT_FALSE(f.state->dispatch().isMessageBeingReTranscribed(meetingNote));
    // The id belongs to no listed note and no run is active, so the answer can come only from the
    // meetings fake.
    f.harness.meetings.reTranscribing.insert(meetingNote);
    EXPECT_TRUE(f.state->dispatch().isMessageBeingReTranscribed(meetingNote));
}
