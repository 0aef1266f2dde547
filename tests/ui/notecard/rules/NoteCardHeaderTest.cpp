/*
 * Checks the header of a note card: which row of buttons it gets, what stands in the copy slot,
 * whether the row and the stop or retry button show, and what the title line says. The toolbar and
 * the title are values computed from the card and the state at the time of the call, so the tests
 * change the note, the card or the state and then ask again. Some tests also perform a button and
 * follow its effect to the clipboard, the editing flag or the delete dialog.
 */
#include "ui/notecard/NoteCardHeader.h"

#include "NoteCardRulesFixture.h"
#include "text/StatusPlaceholderTexts.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class NoteCardHeaderTest : public testing::Test, protected NoteCardRulesFixture {};

} // namespace

TEST_F(NoteCardHeaderTest, aPlaceholderNothingWorksOnGetsOnlyReTranscribeAndDeleteInAnyLanguage) {
    // Both placeholder tables are run through in full, so a translated placeholder has to be
    // recognised just like the English one.
    QStringList placeholders = transcribingPlaceholderTexts().texts().values();
    placeholders.append(processingAudioPlaceholderTexts().texts().values());
    // std::as_const keeps the loop from detaching the shared Qt list.
    for (const QString& text : std::as_const(placeholders)) {
        SCOPED_TRACE(text.toStdString());
        NoteCardViewModel& card = this->card(addNote(text));
        const CardToolbar toolbar = inlineEditControls(card, *state);
        // The layout and the ids are asserted first because the lines below index the buttons.
        ASSERT_EQ(toolbar.layout, CardToolbarLayout::stalePlaceholder);
        ASSERT_EQ(idsOf(toolbar.buttons), (QStringList{u"retranscribe"_s, u"delete"_s}));
        EXPECT_EQ(toolbar.buttons[0].help, u"Re-transcribe"_s);
        EXPECT_EQ(toolbar.buttons[1].help, u"Delete"_s);
        EXPECT_TRUE(toolbar.buttons[1].destructive);
        EXPECT_FALSE(toolbar.showsMoreActionsMenu);
    }

    // From here each check takes away one condition of the stale layout: nothing may be
    // transcribing, the note must not be a meeting, the text must be one of the placeholders
    // above, and the note must not have failed.
    const auto stale = addNote(u"Processing audio..."_s);
    NoteCardViewModel& card = this->card(stale);
    state->setTranscribing(true);
    EXPECT_EQ(cardToolbarLayout(card, *state), CardToolbarLayout::normal) << "while any transcription runs";
    state->setTranscribing(false);
    const auto meeting = notes.addNote(MessageSourceType::meeting, u"Transcribing..."_s);
    EXPECT_EQ(cardToolbarLayout(this->card(meeting), *state), CardToolbarLayout::normal);
    const auto extracting = addNote(u"Extracting audio..."_s);
    EXPECT_EQ(cardToolbarLayout(this->card(extracting), *state), CardToolbarLayout::normal);
    const auto failed = addNote(u"Transcribing..."_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    EXPECT_EQ(cardToolbarLayout(this->card(failed), *state), CardToolbarLayout::normal) << "it offers Retry";

    // The delete confirmation runs from the row.
    inlineEditControls(card, *state).buttons[1].perform();
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(NoteCardHeaderTest, theCopySlotFollowsTheStatusTheTextAndTheCopiedFeedback) {
    // The disabled flag is compared only when the slot is a button; for the other slots its value
    // has no effect.
    struct SlotCase {
        const char* name;
        QString text;
        MessageTranscriptionStatus status;
        CopySlot slot;
        bool disabled;
    };
    // Text that cannot be copied and a note without a result are kept apart: white space or a
    // progress text leaves the button in place but disabled, while a failed or no-speech status
    // removes it even though there are words.
    const SlotCase cases[] = {
        {"a finished note", u"words"_s, MessageTranscriptionStatus::normal, CopySlot::button, false},
        {"white space only", u" \n "_s, MessageTranscriptionStatus::normal, CopySlot::button, true},
        {"no final transcript", u"Loading model..."_s, MessageTranscriptionStatus::normal, CopySlot::button, true},
        {"failed", u"words"_s, MessageTranscriptionStatus::failed, CopySlot::none, false},
        {"no speech", u"words"_s, MessageTranscriptionStatus::noSpeech, CopySlot::none, false},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = addNote(c.text);
        note->setTranscriptionStatus(c.status);
        const CardToolbar toolbar = inlineEditControls(card(note), *state);
        EXPECT_EQ(toolbar.layout, CardToolbarLayout::normal);
        EXPECT_EQ(toolbar.copySlot, c.slot);
        EXPECT_TRUE(toolbar.showsMoreActionsMenu);
        EXPECT_EQ(toolbar.moreActionsHelp, u"More Actions"_s);
        // An empty copy slot empties the whole button list, yet the layout stays normal and the
        // More Actions menu is still shown, as checked above.
        if (c.slot == CopySlot::button) {
            ASSERT_EQ(idsOf(toolbar.buttons), QStringList{u"copy"_s});
            EXPECT_EQ(toolbar.buttons[0].disabled, c.disabled);
            EXPECT_EQ(toolbar.buttons[0].symbol, u"clipboard"_s);
        } else {
            EXPECT_TRUE(toolbar.buttons.isEmpty());
        }
    }

    // Copying shows the badge, which keeps the row up without the pointer.
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = wiredCard(note);
    EXPECT_FALSE(showsHeaderButtonRow(card));
    inlineEditControls(card, *state).buttons[0].perform();
    EXPECT_EQ(pasteboard.string(), u"words"_s);
    ASSERT_TRUE(card.isCopyIconFilled());
    // The toolbar is built again because the earlier one was computed before the copy. The badge
    // replaces the copy button, so the list of buttons is now empty.
    const CardToolbar copied = inlineEditControls(card, *state);
    EXPECT_EQ(copied.copySlot, CopySlot::badge);
    EXPECT_EQ(copied.badgeHelp, u"Copied"_s);
    EXPECT_TRUE(copied.buttons.isEmpty());
    EXPECT_TRUE(showsHeaderButtonRow(card));
}

TEST_F(NoteCardHeaderTest, editingImportProblemsAndWorkChooseTheRowAndTheHeader) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    card.setEditing(true);
    const CardToolbar editing = inlineEditControls(card, *state);
    EXPECT_EQ(editing.layout, CardToolbarLayout::editControls);
    ASSERT_EQ(idsOf(editing.buttons), (QStringList{u"save"_s, u"cancel"_s}));
    EXPECT_EQ(editing.buttons[0].symbol, u"checkmark"_s);
    EXPECT_EQ(editing.buttons[0].help, u"Save edits"_s);
    EXPECT_EQ(editing.buttons[1].symbol, u"xmark"_s);
    EXPECT_EQ(editing.buttons[1].help, u"Cancel edits"_s);
    EXPECT_TRUE(showsHeaderButtonRow(card));
    // Cancelling also takes the card out of editing, which the recovery check below needs, since
    // it goes on with the same card.
    editing.buttons[1].perform();
    EXPECT_FALSE(card.isEditing());

    // The note changes after its card was made, and the next toolbar has to follow. Without the
    // staged media there is no retry, so delete stands alone.
    stopAudioImport(*note, false);
    const CardToolbar recovery = inlineEditControls(card, *state);
    EXPECT_EQ(recovery.layout, CardToolbarLayout::importRecovery);
    EXPECT_EQ(idsOf(recovery.buttons), QStringList{u"delete"_s});
    EXPECT_FALSE(recovery.showsMoreActionsMenu);

    const auto working = addNote(u"Transcribing..."_s, /*withAudio=*/true);
    working->setTitle(u"A title"_s);
    state->setCurrentTranscribingMessage(working);
    NoteCardViewModel& workingCard = this->card(working);
    EXPECT_EQ(cardHeaderForm(workingCard), CardHeaderForm::working);
    // Being worked on is not enough for a stop button. It appears only once cancelling is allowed,
    // which is switched on below for the same card.
    EXPECT_EQ(workingHeaderStopButton(workingCard), std::nullopt);
    EXPECT_FALSE(showsHeaderButtonRow(workingCard));
    EXPECT_EQ(headerRetryButton(workingCard), std::nullopt);
    state->setCanCancelTranscription(true);
    const std::optional<NoteCardButton> stop = workingHeaderStopButton(workingCard);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->help, u"Stop Transcription"_s);
    // The first card keeps the ordinary header while the other note is transcribed, so the form
    // depends on the card's own note.
    EXPECT_EQ(cardHeaderForm(card), CardHeaderForm::card);
}

TEST_F(NoteCardHeaderTest, aFailedNoteGetsTheRetryButtonAtTheEnd) {
    const auto failed = addNote(u"words"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    NoteCardViewModel& card = this->card(failed);
    const std::optional<NoteCardButton> retry = headerRetryButton(card);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->symbol, u"arrow.clockwise"_s);
    EXPECT_EQ(retry->help, u"Retry"_s);
    EXPECT_FALSE(retry->disabled);
    // A finished note with the same text gets no button, so the status is what decides.
    EXPECT_EQ(headerRetryButton(this->card(addNote(u"words"_s))), std::nullopt);
}

TEST_F(NoteCardHeaderTest, theTitleLineShowsTheTitleOrThatOneIsGenerated) {
    struct TitleCase {
        const char* name;
        std::optional<QString> title;
        bool generating;
        bool editing;
        bool working;
        TitleHeaderKind kind;
        QString text;
    };
    // The cases fix the precedence: editing and working hide the line whatever the title is, a
    // title wins over one being generated, and the generating text shows only when there is no
    // title. The title is not trimmed, so a single space is shown while an empty one counts as
    // none.
    const TitleCase cases[] = {
        {"a title", u"Standup"_s, false, false, false, TitleHeaderKind::title, u"Standup"_s},
        {"a title while regenerating", u"Standup"_s, true, false, false, TitleHeaderKind::title, u"Standup"_s},
        {"generating", std::nullopt, true, false, false, TitleHeaderKind::generating, u"Generating title…"_s},
        {"an empty title", QString(), false, false, false, TitleHeaderKind::none, QString()},
        {"a blank title is still a title", u" "_s, false, false, false, TitleHeaderKind::title, u" "_s},
        {"editing", u"Standup"_s, false, true, false, TitleHeaderKind::none, QString()},
        {"working", u"Standup"_s, true, false, true, TitleHeaderKind::none, QString()},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = addNote(u"words"_s);
        note->setTitle(c.title);
        note->setIsGeneratingTitle(c.generating);
        NoteCardViewModel& card = this->card(note);
        card.setEditing(c.editing);
        // Set on each pass, to nullptr as well, so that no earlier note stays the current one.
        state->setCurrentTranscribingMessage(c.working ? note : nullptr);
        const TitleHeader header = titleHeader(card);
        EXPECT_EQ(header.kind, c.kind);
        EXPECT_EQ(header.text, c.text);
        // Only the generating form has a symbol; the other kinds must leave it empty.
        EXPECT_EQ(header.symbol, c.kind == TitleHeaderKind::generating ? u"sparkles"_s : QString());
    }
}
