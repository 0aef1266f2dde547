/*
 * Checks which accessibility actions a note card offers, the label read out for it, and that
 * performing an action drives the card itself. A table of cases builds a card in a given state
 * through the fixture and compares the action ids as an ordered list, so both the choice and the
 * order are pinned. The later tests perform actions and look for the effect on the pasteboard, the
 * announcer, the dialogs and the playback. The cases of the table share one fixture and one state,
 * so whatever a case sets has to be put back before the next one builds its card.
 */
#include "ui/notecard/NoteCardAccessibilityActions.h"

#include "NoteCardRulesFixture.h"
#include "state/VirevidStateRecords.h"
#include "text/TimestampedTranscriptLines.h"
#include "ui/design/AccessibilityLabels.h"
#include "state/import/MediaImportState.h"
#include "state/meeting/MeetingState.h"
#include "state/textservices/TextServicesState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixture is a protected base: the test bodies use its members directly and can still pass
// *this to the case builders, which take a NoteCardRulesFixture&.
class NoteCardAccessibilityActionsTest : public testing::Test, protected NoteCardRulesFixture {
protected:
    QStringList ids(NoteCardViewModel& card) { return idsOf(cardAccessibilityActions(card, *state, announcer)); }
    // Builds the list anew on each call, so the action performed belongs to the card's state at
    // that moment. Only the first match runs, and an unknown id fails the test instead of passing
    // silently.
    void run(NoteCardViewModel& card, const QString& id) {
        const QList<CardAccessibilityAction> actions = cardAccessibilityActions(card, *state, announcer);
        for (const CardAccessibilityAction& action : actions) {
            if (action.id == id) {
                action.perform();
                return;
            }
        }
        ADD_FAILURE() << "no action " << id.toStdString();
    }
};

// Line i runs from formatLineTime(i) to formatLineTime(i + 1), so the ranges adjoin: three lines
// start at 0, 1, 2 and end at 1, 2, 3. The three-argument arg() fills all markers in one pass, so
// a "%1" inside a line would stay as it is.
QString timedLines(const QStringList& lines) {
    QString text;
    for (int i = 0; i < lines.size(); ++i)
        text += u"[%1 --> %2] %3\n"_s.arg(formatLineTime(i), formatLineTime(i + 1), lines[i]);
    return text;
}

// The card is made by a function, not stored, because it needs the running fixture. The ids are
// the exact expected order, and an empty list means that nothing is offered.
struct ActionCase {
    const char* name;
    std::function<NoteCardViewModel&(NoteCardRulesFixture&)> make;
    QStringList ids;
};

// A card whose note's translation to the saved target failed for `kind`,
// where translation exists.
NoteCardViewModel& cardWithFailedTranslation(NoteCardRulesFixture& t, TranslationFailureKind kind) {
    // Setting this hook is what makes translation available to the card; without it a failed
    // translation would have nothing to try again with.
    t.state->textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 2; };
    auto note = t.addNote(u"words"_s, false);
    // The failure is stored with the hash of the text and the target language it happened for.
    // Both are taken from the note and the state as they are now, so the record fits the current
    // text and target.
    t.state->textServices().translationFailureSourceHashes.insert(note->id(),
                                                                  TextServicesState::translationSourceTextHash(note->text()));
    t.state->textServices().translationFailureTargetCodes.insert(note->id(), t.state->translationTargetLanguage());
    t.state->setTranslationFailures({{note->id(), kind}});
    return t.card(note);
}

} // namespace

TEST_F(NoteCardAccessibilityActionsTest, theActionsFollowTheCardsState) {
    // Each list ends in delete except the one for editing, which is empty.
    const ActionCase cases[] = {
        {"a finished note with its audio",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& { return t.card(t.addNote(u"words"_s)); },
         {u"open"_s, u"play"_s, u"copy"_s, u"copy-timestamps"_s, u"export-audio"_s, u"delete"_s}},
        {"a finished note without audio",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // The false leaves out the audio file, and with it play, copy-timestamps and
             // export-audio disappear from the list of the case above.
             return t.card(t.addNote(u"words"_s, false));
         },
         {u"open"_s, u"copy"_s, u"delete"_s}},
        {"a working note that can be stopped",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"Transcribing..."_s);
             t.state->setCurrentTranscribingMessage(note);
             // Stop is offered because cancelling is allowed; open, copy and export-audio are
             // withheld while the note is worked on.
             t.state->setCanCancelTranscription(true);
             return t.card(note);
         },
         {u"play"_s, u"stop"_s, u"delete"_s}},
        {"a failed note",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             // The text is the same as in the finished note, so it is the status alone that takes
             // open and both copies away and brings in retry.
             note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
             return t.card(note);
         },
         {u"play"_s, u"retry"_s, u"export-audio"_s, u"delete"_s}},
        {"a no-speech note",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"No speech detected"_s);
             note->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
             return t.card(note);
         },
         {u"play"_s, u"retry"_s, u"export-audio"_s, u"delete"_s}},
        {"a failed meeting while a meeting blocks",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // The hook is set here as well, so the missing retry comes from the blocking meeting
             // and not from a lack of re-transcription. The next case is the same note without the
             // block, and it gets retry.
             t.state->meetings().meetingReTranscription = [](std::shared_ptr<Message>) -> QCoro::Task<bool> { co_return true; };
             auto note = t.notes.addNote(MessageSourceType::meeting, u"a meeting"_s);
             t.giveAudio(*note);
             note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
             NoteCardViewModel& card = t.card(note);
             // Changes the card's own observed snapshot, not the shared state, so the loop below
             // has nothing to reset for it.
             t.snapshot(card, [](MessageBubbleObservedState& o) { o.meetingBlocksModelSwitching = true; });
             return card;
         },
         {u"play"_s, u"export-audio"_s, u"delete"_s}},
        {"a failed meeting that can be re-transcribed",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             t.state->meetings().meetingReTranscription = [](std::shared_ptr<Message>) -> QCoro::Task<bool> { co_return true; };
             auto note = t.notes.addNote(MessageSourceType::meeting, u"a meeting"_s);
             t.giveAudio(*note);
             note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
             return t.card(note);
         },
         {u"play"_s, u"retry"_s, u"export-audio"_s, u"delete"_s}},
        {"a stale placeholder",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // The text is a progress placeholder, but no message is being transcribed, so the
             // card offers to start over instead of offering the text.
             return t.card(t.addNote(u"Processing audio..."_s, false));
         },
         {u"retranscribe"_s, u"delete"_s}},
        {"a stale placeholder while a transcription runs",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // A running transcription, even though it is not tied to this note, withdraws
             // retranscribe and leaves only delete.
             t.state->setTranscribing(true);
             return t.card(t.addNote(u"Processing audio..."_s, false));
         },
         {u"delete"_s}},
        {"an audio import whose staged media is gone",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             // The false says that the staged media is gone, so there is no retry. Play stays
             // because the note still has its audio, while open, the copies and export-audio go.
             stopAudioImport(*note, false);
             return t.card(note);
         },
         {u"play"_s, u"delete"_s}},
        {"an audio import to retry, where imports can be retried",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // This case and the next differ only in this hook: media that can be retried is not
             // enough, something must also be there to retry it.
             t.state->mediaImport().retryAudioImport = [](std::shared_ptr<Message>) -> QCoro::Task<void> { co_return; };
             auto note = t.addNote(u"words"_s, false);
             stopAudioImport(*note, true);
             return t.card(note);
         },
         {u"retry"_s, u"delete"_s}},
        {"an audio import to retry, where nothing retries imports",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s, false);
             stopAudioImport(*note, true);
             return t.card(note);
         },
         {u"delete"_s}},
        {"a video whose source is gone",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             t.state->mediaImport().replaceUnavailableVideo = [](std::shared_ptr<Message>, QByteArray) -> QCoro::Task<void> {
                 co_return;
             };
             auto note = t.addNote(u"words"_s, false);
             giveVideo(*note, VideoImportRecoveryState::sourceUnavailable);
             return t.card(note);
         },
         {u"replace-video"_s, u"delete"_s}},
        {"a video to retry",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s, false);
             // Unlike the audio import above, a video is expected to offer retry although this
             // case sets no hook for it.
             giveVideo(*note, VideoImportRecoveryState::retryAvailable);
             return t.card(note);
         },
         {u"retry"_s, u"delete"_s}},
        {"a translation that failed, where translation exists",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             return cardWithFailedTranslation(t, TranslationFailureKind::timedOut);
         },
         {u"open"_s, u"copy"_s, u"translate"_s, u"delete"_s}},
        {"a translation whose pair's package is missing: trying again cannot help",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             // Differs from the case above only in the failure kind, so the kind alone decides
             // whether translate is offered again.
             return cardWithFailedTranslation(t, TranslationFailureKind::assetNotInstalled);
         },
         {u"open"_s, u"copy"_s, u"delete"_s}},
        {"editing",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             NoteCardViewModel& card = t.card(t.addNote(u"words"_s));
             card.setEditing(true);
             return card;
         },
         {}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(c.make(*this)), c.ids);
        // Everything a case may have set on the shared state is put back here. A retryAudioImport
        // left over from "where imports can be retried", for example, would give the next case a
        // retry it must not have. A new case that sets something else needs its own reset.
        state->setCurrentTranscribingMessage(nullptr);
        state->setCanCancelTranscription(false);
        state->setTranscribing(false);
        state->mediaImport().retryAudioImport = {};
        state->mediaImport().replaceUnavailableVideo = {};
        state->textServices().translateWithSavedTarget = {};
        state->meetings().meetingReTranscription = {};
    }
}

TEST_F(NoteCardAccessibilityActionsTest, sentenceActionsCarryTheirPositionsAndAtMostThirty) {
    QStringList lines;
    // Forty-five lines exceed the limit of thirty, so the cut shows: seek-0 to seek-29 remain and
    // seek-30 to seek-44 are dropped.
    for (int i = 0; i < 45; ++i)
        lines.append(u"line %1"_s.arg(i));
    const auto many = addNote(lines.join(u' '));
    many->setTimestampedText(timedLines(lines));
    NoteCardViewModel& card = this->card(many);
    card.appeared();
    // The test drives the clock, so the 300 ms pass without waiting. The list is read only after
    // the card has appeared and this time has gone by.
    harness.clock.advance(std::chrono::milliseconds(300));
    const QList<CardAccessibilityAction> actions = cardAccessibilityActions(card, *state, announcer);
    QStringList seeks;
    for (const CardAccessibilityAction& action : actions) {
        if (action.id.startsWith(u"seek-"_s))
            seeks.append(action.id);
    }
    // Stops the test on a wrong count, since front() and back() below need a list that is not
    // empty.
    ASSERT_EQ(seeks.size(), 30);
    EXPECT_EQ(seeks.front(), u"seek-0"_s);
    EXPECT_EQ(seeks.back(), u"seek-29"_s);
    EXPECT_EQ(idsOf(actions).indexOf(u"seek-0"_s), 2) << "after open and play";
    EXPECT_EQ(actions.back().id, u"delete"_s);

    // Each id carries the sentence's position among the timed lines and plays from its start.
    for (const SentencePlaybackAction& sentence : card.sentencePlaybackActions()) {
        EXPECT_TRUE(idsOf(actions).contains(u"seek-%1"_s.arg(sentence.position)));
    }
    for (const CardAccessibilityAction& action : actions) {
        if (action.id == u"seek-7"_s) {
            EXPECT_EQ(action.name, u"Play from here: line 7"_s);
        }
    }
}

TEST_F(NoteCardAccessibilityActionsTest, theActionsRunTheCardsOwnActions) {
    const auto note = addNote(u"words to copy"_s);
    // The timed text is what makes copy-timestamps available next to the plain copy.
    note->setTimestampedText(timedLines({u"words to copy"_s}));
    NoteCardViewModel& card = wiredCard(note);

    run(card, u"copy"_s);
    EXPECT_EQ(pasteboard.string(), u"words to copy"_s);
    ASSERT_EQ(announcer.posted.size(), 1);
    EXPECT_EQ(announcer.posted[0], (FakeAnnouncer::Posted{u"Copied"_s, AnnouncementPriority::high}));

    // The timed copy announces at once, before the clipboard is filled.
    pasteboard.copyByAnotherClient(u"other"_s);
    run(card, u"copy-timestamps"_s);
    ASSERT_EQ(announcer.posted.size(), 2);
    EXPECT_EQ(announcer.posted[1].text, u"Copied"_s);

    run(card, u"open"_s);
    EXPECT_EQ(detailOpened, 1);
    // Index 1 is the play action, right after open. Its id stays "play" throughout and only the
    // name changes between Play and Pause, so run() finds it in either state.
    EXPECT_EQ(cardAccessibilityActions(card, *state, announcer)[1].name, u"Play"_s);
    run(card, u"play"_s);
    ASSERT_TRUE(card.isPlaying());
    EXPECT_EQ(cardAccessibilityActions(card, *state, announcer)[1].name, u"Pause"_s);
    run(card, u"play"_s);
    EXPECT_TRUE(card.isAudioPaused());
    EXPECT_EQ(cardAccessibilityActions(card, *state, announcer)[1].name, u"Play"_s);

    const int before = dialogs.count();
    run(card, u"delete"_s);
    EXPECT_EQ(dialogs.count(), before + 1) << "deleting asks first";

    // A list outlives nothing: its actions do nothing once the card is gone.
    const QList<CardAccessibilityAction> stale = cardAccessibilityActions(card, *state, announcer);
    // Destroys the cards the fixture owns, so the reference above dangles from here on and only
    // the copied actions may be used. The count stays at 2 because a copy that still worked would
    // post a third announcement.
    cards.clear();
    for (const CardAccessibilityAction& action : stale)
        action.perform();
    EXPECT_EQ(announcer.posted.size(), 2);
}

TEST_F(NoteCardAccessibilityActionsTest, theLabelNamesTheNoteItsStateTimeAndLength) {
    const auto note = addNote(u"words"_s);
    note->setTitle(u"Standup"_s);
    note->setCachedAudioDuration(65);
    NoteCardViewModel& card = this->card(note);
    // The expected text comes from the shared label function, so its wording and time format are
    // not repeated here; what is checked is which title, state, time and length the card passes to
    // it.
    EXPECT_EQ(cardAccessibilityLabel(card),
              noteAccessibilityLabel(u"Standup"_s, std::nullopt, note->timestamp(), 65.0));
    EXPECT_TRUE(cardAccessibilityLabel(card).contains(u"Standup"_s));

    card.setEditing(true);
    EXPECT_EQ(cardAccessibilityLabel(card), u"Edit transcription"_s);
    card.setEditing(false);

    state->setCurrentTranscribingMessage(note);
    const QString working = cardAccessibilityLabel(card);
    // The state takes the title's place while time and length stay, so the same 65 seconds are
    // expected again.
    EXPECT_EQ(working, noteAccessibilityLabel(std::nullopt, u"Transcribing"_s, note->timestamp(), 65.0));
    EXPECT_FALSE(working.contains(u"Standup"_s)) << "a working note is read without its title";
    state->setCurrentTranscribingMessage(nullptr);

    const auto noFile = addNote(u"words"_s, false);
    // A stored length is not enough: without an audio file the label leaves the 65 seconds out.
    noFile->setCachedAudioDuration(65);
    EXPECT_EQ(cardAccessibilityLabel(this->card(noFile)),
              noteAccessibilityLabel(std::nullopt, std::nullopt, noFile->timestamp(), std::nullopt));
}
