/*
 * Runs the announcer that watches application state and speaks about recordings, transcriptions,
 * imports and translations. A state change only posts work, so the tests change the state, call
 * runPostedWork() to let the announcer handle it and then read what the fake screen reader
 * received. Transcription outcomes wait for a further delay on the harness clock, whereas
 * recording and translation news comes as soon as the change is handled. Import batches are told
 * to the announcer directly, and while one is open it alters what is said about files and
 * translations.
 */
#include "ui/design/VoiceOverStateAnnouncer.h"

#include "state/StateHarness.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "state/recording/RecordingState.h"
#include "state/textservices/TextServicesState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Posted = FakeAnnouncer::Posted;

// Recording, transcription and import texts are expected at high priority, translation texts at
// medium.
Posted spokenHigh(const QString& text) {
    return {text, AnnouncementPriority::high};
}
Posted spokenMedium(const QString& text) {
    return {text, AnnouncementPriority::medium};
}

class VoiceOverStateAnnouncerTest : public testing::Test {
protected:
    // Observing and then letting posted work run gives each test an announcer that has taken in
    // the initial state before anything changes.
    void SetUp() override {
        voiceOver.observe(*state);
        runPostedWork();
    }

    // The note is not put into the state's message list. That is enough for a transcription, where
    // the state holds the note itself, but a translation is tracked by id and needs addNote().
    std::shared_ptr<Message> makeNote(MessageSourceType source, const QString& text,
                                      MessageTranscriptionStatus status = MessageTranscriptionStatus::normal,
                                      std::optional<QString> failureDetail = std::nullopt) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'700'000'000.0, source,
                                              std::nullopt);
        note->setText(text);
        note->setTranscriptionStatus(status);
        note->setTranscriptionStatusIsAuthoritative(true);
        note->setTranscriptionFailureDetail(failureDetail);
        return note;
    }

    // Lists the note in the state, where the announcer can find it again by the id of a pending
    // translation.
    std::shared_ptr<Message> addNote(MessageSourceType source = MessageSourceType::recorded,
                                     const QString& text = u"Buy milk"_s) {
        std::shared_ptr<Message> note = makeNote(source, text);
        QList<std::shared_ptr<Message>> notes = state->messages();
        notes.append(note);
        state->setMessages(notes);
        return note;
    }

    // The note's transcription runs and ends, and its outcome is due.
    void transcribe(const std::shared_ptr<Message>& note) {
        // The announcer has to see the note as current before it can notice that it no longer is,
        // so posted work runs after each of the two changes. The caller's reference keeps the note
        // alive until the delay has passed.
        state->setCurrentTranscribingMessage(note);
        runPostedWork();
        state->setCurrentTranscribingMessage(nullptr);
        runPostedWork();
        harness.clock.advance(VoiceOverStateAnnouncer::kTranscriptionOutcomeDelay);
    }

    // The result is set between the two id changes because the announcer compares the text found
    // at the start with the one found at the end. Set any earlier, it would look like a
    // translation that changed nothing.
    void translate(const std::shared_ptr<Message>& note, const std::optional<QString>& result) {
        state->setPendingTranslationMessageId(note->id());
        runPostedWork();
        note->setTranslatedText(result);
        state->setPendingTranslationMessageId(std::nullopt);
        runPostedWork();
    }

    // The source is set first, so it is in place when the posted change is handled.
    void setRecording(bool recording, MessageSourceType source) {
        state->recording().currentRecordingSourceType = source;
        state->setRecording(recording);
        runPostedWork();
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeAnnouncer announcer;
    // Declared after the state, the fake reader and the clock it works with, so it is destroyed
    // before them.
    VoiceOverStateAnnouncer voiceOver{announcer, harness.clock};
};

} // namespace

TEST_F(VoiceOverStateAnnouncerTest, recordingFromTheRecordButtonIsAnnouncedAsItStartsAndStops) {
    setRecording(true, MessageSourceType::recorded);
    setRecording(false, MessageSourceType::recorded);
    EXPECT_EQ(announcer.posted,
              (QList<Posted>{spokenHigh(u"Recording started"_s), spokenHigh(u"Recording stopped"_s)}));
}

TEST_F(VoiceOverStateAnnouncerTest, aDictationHeldOnTheTriggerKeyIsNotAnnounced) {
    setRecording(true, MessageSourceType::fnQuick);
    setRecording(false, MessageSourceType::fnQuick);
    EXPECT_TRUE(announcer.posted.isEmpty());
}

TEST_F(VoiceOverStateAnnouncerTest, theSourceIsReadWhenTheChangeIsHandled) {
    state->recording().currentRecordingSourceType = MessageSourceType::recorded;
    state->setRecording(true);
    // Set in the same turn as the flag, as the recording start does.
    state->recording().currentRecordingSourceType = MessageSourceType::fnQuick;
    // Only now is the source looked at. Had it been read when the flag changed, it would still
    // have been the record button and the start would have been spoken.
    runPostedWork();
    EXPECT_TRUE(announcer.posted.isEmpty());
}

TEST_F(VoiceOverStateAnnouncerTest, aNotificationWithoutAChangeAnnouncesNothing) {
    state->recording().currentRecordingSourceType = MessageSourceType::recorded;
    // Emitted by hand while the flag is still false, so the announcer has to compare the flag with
    // the value it remembers rather than rely on the signal.
    Q_EMIT state->isRecordingChanged();
    runPostedWork();
    state->setRecording(true);
    // A second signal for the same start: the remembered value is already true, so it adds no
    // second text.
    Q_EMIT state->isRecordingChanged();
    runPostedWork();
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenHigh(u"Recording started"_s)});
}

TEST_F(VoiceOverStateAnnouncerTest, theRecordingFlagAsFoundIsNotAnnounced) {
    auto recordingState = harness.makeState();
    recordingState->recording().currentRecordingSourceType = MessageSourceType::recorded;
    recordingState->setRecording(true);
    // A second announcer that speaks through the same fake reader. The fixture's own one watches
    // another state and stays out of this.
    VoiceOverStateAnnouncer later(announcer, harness.clock);
    // The flag is already true when observing begins, so it is taken as the starting value and not
    // as news. The later stop is a real change and is spoken.
    later.observe(*recordingState);
    runPostedWork();
    EXPECT_TRUE(announcer.posted.isEmpty());
    recordingState->setRecording(false);
    runPostedWork();
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenHigh(u"Recording stopped"_s)});
}

TEST_F(VoiceOverStateAnnouncerTest, observingAgainAddsNoSecondSubscription) {
    voiceOver.observe(*state);
    auto otherState = harness.makeState();
    // While the first state exists, a request to watch another one is ignored, which is why the
    // recording in otherState goes unannounced below.
    voiceOver.observe(*otherState);
    runPostedWork();
    setRecording(true, MessageSourceType::recorded);
    otherState->recording().currentRecordingSourceType = MessageSourceType::recorded;
    otherState->setRecording(true);
    runPostedWork();
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenHigh(u"Recording started"_s)});

    // Once the state is gone, the next one shown is observed.
    state.reset();
    // otherState has been recording since before this call, so its flag is taken as found and only
    // the stop adds a text.
    voiceOver.observe(*otherState);
    otherState->setRecording(false);
    runPostedWork();
    EXPECT_EQ(announcer.posted.size(), 2);
    EXPECT_EQ(announcer.posted.last(), spokenHigh(u"Recording stopped"_s));
}

TEST_F(VoiceOverStateAnnouncerTest, aFinishedTranscriptionIsAnnouncedAfterItsDelay) {
    const std::shared_ptr<Message> note = makeNote(MessageSourceType::recorded, u"Buy milk"_s);
    state->setCurrentTranscribingMessage(note);
    runPostedWork();
    state->setCurrentTranscribingMessage(nullptr);
    runPostedWork();
    // One millisecond short of the delay, to show that nothing is spoken early.
    harness.clock.advance(VoiceOverStateAnnouncer::kTranscriptionOutcomeDelay - 1ms);
    EXPECT_TRUE(announcer.posted.isEmpty());
    harness.clock.advance(1ms);
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenHigh(u"Transcription finished"_s)});
}

TEST_F(VoiceOverStateAnnouncerTest, eachOutcomeSaysWhatBecameOfTheNote) {
    struct Case {
        const char* name;
        MessageSourceType source;
        QString text;
        MessageTranscriptionStatus status;
        std::optional<QString> detail;
        QList<Posted> expected;
    };
    // A blank transcript and a successful dictation stay silent, but a failed dictation is
    // announced although its source is the same fnQuick. The failure text comes from the status
    // and the trimmed detail, not from the text stored in the note.
    const Case cases[] = {
        {"recording", MessageSourceType::recorded, u"Buy milk"_s, MessageTranscriptionStatus::normal, std::nullopt,
         {spokenHigh(u"Transcription finished"_s)}},
        {"empty transcript", MessageSourceType::recorded, u" \n"_s, MessageTranscriptionStatus::normal, std::nullopt,
         {}},
        {"successful dictation", MessageSourceType::fnQuick, u"Buy milk"_s, MessageTranscriptionStatus::normal,
         std::nullopt, {}},
        {"failed dictation", MessageSourceType::fnQuick, u"Transcription failed"_s, MessageTranscriptionStatus::failed,
         u" The model is not loaded. "_s, {spokenHigh(u"Transcription failed. The model is not loaded."_s)}},
        {"no speech", MessageSourceType::imported, u"No speech detected"_s, MessageTranscriptionStatus::noSpeech,
         std::nullopt, {spokenHigh(u"No speech detected"_s)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the texts of the case before have to go.
        announcer.posted.clear();
        transcribe(makeNote(c.source, c.text, c.status, c.detail));
        EXPECT_EQ(announcer.posted, c.expected);
    }
}

TEST_F(VoiceOverStateAnnouncerTest, aNoteSentToTheRecycleBinBeforeItsDelayIsNotAnnounced) {
    const std::shared_ptr<Message> note = makeNote(MessageSourceType::recorded, u"Buy milk"_s);
    state->setCurrentTranscribingMessage(note);
    runPostedWork();
    state->setCurrentTranscribingMessage(nullptr);
    runPostedWork();
    harness.clock.advance(200ms);
    // The outcome is scheduled but not yet due here, so the note has to be checked again when the
    // delay ends and not only when the transcription stops.
    note->setIsDeleted(true);
    harness.clock.advance(200ms);
    EXPECT_TRUE(announcer.posted.isEmpty());
}

TEST_F(VoiceOverStateAnnouncerTest, theSameTranscriptionGoingOnIsNoOutcome) {
    const std::shared_ptr<Message> first = makeNote(MessageSourceType::recorded, u"First"_s);
    const std::shared_ptr<Message> second = makeNote(MessageSourceType::recorded, u"Second"_s);
    state->setCurrentTranscribingMessage(first);
    runPostedWork();
    // The signal comes while the same note is still current, so no transcription has ended and no
    // delay may start.
    Q_EMIT state->currentTranscribingMessageChanged();
    runPostedWork();
    harness.clock.advance(1s);
    EXPECT_TRUE(announcer.posted.isEmpty());

    // The next note taking over ends the first one's transcription.
    state->setCurrentTranscribingMessage(second);
    runPostedWork();
    harness.clock.advance(1s);
    // One text only: the first note has finished while the second is still being transcribed.
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenHigh(u"Transcription finished"_s)});
}

TEST_F(VoiceOverStateAnnouncerTest, aNoteThatNoLongerExistsIsNotAnnounced) {
    // The note is passed as a temporary, so clearing it in the state destroys it. The announcer
    // must not hold an owning reference of its own, or the note would live on and be announced.
    state->setCurrentTranscribingMessage(makeNote(MessageSourceType::recorded, u"Buy milk"_s));
    runPostedWork();
    // The state held the only reference.
    state->setCurrentTranscribingMessage(nullptr);
    runPostedWork();
    harness.clock.advance(1s);
    EXPECT_TRUE(announcer.posted.isEmpty());
}

TEST_F(VoiceOverStateAnnouncerTest, aSmallImportBatchAnnouncesItsStartEachFileAndItsEnd) {
    voiceOver.announceImportStarted(3);
    transcribe(makeNote(MessageSourceType::imported, u"One"_s));
    // The failure is spoken in place of the progress text but still counts as the second file, so
    // the next one is announced as 3 of 3.
    transcribe(makeNote(MessageSourceType::imported, u"Transcription failed"_s, MessageTranscriptionStatus::failed,
                        u"Unreadable file"_s));
    transcribe(makeNote(MessageSourceType::imported, u"Three"_s));
    // Counting stops at the batch's size.
    transcribe(makeNote(MessageSourceType::imported, u"Four"_s));
    // Closes the batch, so the note after it gets the ordinary transcription text again.
    voiceOver.announceImportFinished();
    transcribe(makeNote(MessageSourceType::imported, u"Later"_s));
    EXPECT_EQ(announcer.posted, (QList<Posted>{
                                    spokenHigh(u"Importing 3 files"_s),
                                    spokenHigh(u"1 of 3 files imported"_s),
                                    spokenHigh(u"Transcription failed. Unreadable file"_s),
                                    spokenHigh(u"3 of 3 files imported"_s),
                                    spokenHigh(u"3 of 3 files imported"_s),
                                    spokenHigh(u"Import finished"_s),
                                    spokenHigh(u"Transcription finished"_s),
                                }));
}

// Eight files are above the limit of 5 for progress texts, so the successful ones pass in silence
// while the one without speech is still reported.
TEST_F(VoiceOverStateAnnouncerTest, aLargeImportBatchAnnouncesOnlyItsStartFailuresAndEnd) {
    voiceOver.announceImportStarted(8);
    transcribe(makeNote(MessageSourceType::imported, u"One"_s));
    transcribe(makeNote(MessageSourceType::imported, u"No speech detected"_s, MessageTranscriptionStatus::noSpeech));
    transcribe(makeNote(MessageSourceType::imported, u"Three"_s));
    voiceOver.announceImportFinished();
    EXPECT_EQ(announcer.posted,
              (QList<Posted>{spokenHigh(u"Importing 8 files"_s), spokenHigh(u"No speech detected"_s),
                             spokenHigh(u"Import finished"_s)}));
}

TEST_F(VoiceOverStateAnnouncerTest, anImportOfOneFileSetsNoBatch) {
    voiceOver.announceImportStarted(3);
    // A start with one file says nothing and also ends the batch of three. The next note therefore
    // gets the ordinary text instead of a progress text, and the finish call has no batch to
    // close.
    voiceOver.announceImportStarted(1);
    transcribe(makeNote(MessageSourceType::imported, u"One"_s));
    voiceOver.announceImportFinished();
    EXPECT_EQ(announcer.posted,
              (QList<Posted>{spokenHigh(u"Importing 3 files"_s), spokenHigh(u"Transcription finished"_s)}));
}

TEST_F(VoiceOverStateAnnouncerTest, aTranslationIsAnnouncedOnlyWhenItChangedTheText) {
    const std::shared_ptr<Message> fresh = addNote();
    translate(fresh, u"Comprar leche"_s);
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenMedium(u"Translation ready"_s)});

    announcer.posted.clear();
    // The note already holds this text from the first translation, so start and end are equal and
    // nothing is said. A blank result and a missing one are silent as well, although both differ
    // from the text before them.
    translate(fresh, u"Comprar leche"_s);
    translate(fresh, u"  \n"_s);
    translate(fresh, std::nullopt);
    EXPECT_TRUE(announcer.posted.isEmpty());
}

TEST_F(VoiceOverStateAnnouncerTest, theNextNotesTranslationEndsTheCurrentOne) {
    const std::shared_ptr<Message> first = addNote();
    const std::shared_ptr<Message> second = addNote();
    state->setPendingTranslationMessageId(first->id());
    runPostedWork();
    first->setTranslatedText(u"Uno"_s);
    // Moving the pending id straight to another note ends the first translation, even though the
    // id is never empty in between. The second one is still running and adds no text.
    state->setPendingTranslationMessageId(second->id());
    runPostedWork();
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenMedium(u"Translation ready"_s)});
}

TEST_F(VoiceOverStateAnnouncerTest, aRememberedTranslationFailureIsAnnouncedInstead) {
    const std::shared_ptr<Message> note = addNote();
    state->setPendingTranslationMessageId(note->id());
    runPostedWork();
    note->setTranslatedText(u"Comprar leche"_s);
    // The failure goes in with a hash of the source text it belongs to, and both are set before
    // the id is cleared because they are read when that change is handled. The translated text has
    // changed too, so without the failure this would be "Translation ready".
    state->setTranslationFailures({{note->id(), TranslationFailureKind::timedOut}});
    state->textServices().translationFailureSourceHashes.insert(note->id(), TextServicesState::translationSourceTextHash(note->text()));
    state->setPendingTranslationMessageId(std::nullopt);
    runPostedWork();
    EXPECT_EQ(announcer.posted,
              QList<Posted>{spokenMedium(u"Translation took too long. Your previous translation is unchanged."_s)});
}

TEST_F(VoiceOverStateAnnouncerTest, translationsDuringAnImportBatchAreNotAnnounced) {
    // This translation begins before the batch and ends within it, while the one further down runs
    // wholly inside. Both stay silent, so an open batch at the end of a translation is enough to
    // suppress it.
    const std::shared_ptr<Message> startedBefore = addNote();
    state->setPendingTranslationMessageId(startedBefore->id());
    runPostedWork();
    voiceOver.announceImportStarted(2);
    startedBefore->setTranslatedText(u"Uno"_s);
    state->setPendingTranslationMessageId(std::nullopt);
    runPostedWork();
    translate(addNote(), u"Dos"_s);
    voiceOver.announceImportFinished();
    EXPECT_EQ(announcer.posted,
              (QList<Posted>{spokenHigh(u"Importing 2 files"_s), spokenHigh(u"Import finished"_s)}));
}

TEST_F(VoiceOverStateAnnouncerTest, aTranslatedNoteThatIsGoneOrInTheRecycleBinIsNotAnnounced) {
    // Two ways for a note to be unavailable when its translation ends: this one is still listed
    // but deleted, and the later one exists but was never put in the state's list.
    const std::shared_ptr<Message> binned = addNote();
    state->setPendingTranslationMessageId(binned->id());
    runPostedWork();
    binned->setTranslatedText(u"Uno"_s);
    binned->setIsDeleted(true);
    state->setPendingTranslationMessageId(std::nullopt);
    runPostedWork();

    const std::shared_ptr<Message> unlisted = makeNote(MessageSourceType::recorded, u"Buy milk"_s);
    translate(unlisted, u"Dos"_s);
    EXPECT_TRUE(announcer.posted.isEmpty());
}

TEST_F(VoiceOverStateAnnouncerTest, aTranslationRunningWhenObservingBeginsIsTracked) {
    auto translatingState = harness.makeState();
    auto note = makeNote(MessageSourceType::recorded, u"Buy milk"_s);
    translatingState->setMessages({note});
    translatingState->setPendingTranslationMessageId(note->id());
    VoiceOverStateAnnouncer later(announcer, harness.clock);
    // The pending id was set before observing, so no change will report the start. The announcer
    // has to pick up the id and the note's present text here, or the end would have nothing to be
    // compared with.
    later.observe(*translatingState);
    runPostedWork();
    note->setTranslatedText(u"Comprar leche"_s);
    translatingState->setPendingTranslationMessageId(std::nullopt);
    runPostedWork();
    EXPECT_EQ(announcer.posted, QList<Posted>{spokenMedium(u"Translation ready"_s)});
}

TEST_F(VoiceOverStateAnnouncerTest, bookkeepingGoesOnWhileNoScreenReaderRuns) {
    // With no reader, nothing is spoken, but the import count, the recording flag and the pending
    // translation must still be followed so that later texts are right.
    announcer.running = false;
    const std::shared_ptr<Message> note = addNote();
    state->setPendingTranslationMessageId(note->id());
    runPostedWork();
    voiceOver.announceImportStarted(3);
    transcribe(makeNote(MessageSourceType::imported, u"One"_s));
    transcribe(makeNote(MessageSourceType::imported, u"Two"_s));
    setRecording(true, MessageSourceType::recorded);
    EXPECT_TRUE(announcer.posted.isEmpty());

    announcer.running = true;
    // Two files were counted in silence, so this one is the third; a count that paused without a
    // reader would say 1 of 3.
    transcribe(makeNote(MessageSourceType::imported, u"Three"_s));
    voiceOver.announceImportFinished();
    // The translation began in silence and ends after the batch was closed, so it is neither
    // forgotten nor held back by the import.
    note->setTranslatedText(u"Comprar leche"_s);
    state->setPendingTranslationMessageId(std::nullopt);
    runPostedWork();
    EXPECT_EQ(announcer.posted,
              (QList<Posted>{spokenHigh(u"3 of 3 files imported"_s), spokenHigh(u"Import finished"_s),
                             spokenMedium(u"Translation ready"_s)}));
}
