/*
 * Drives a note card's view model through what a user can do with it (inline editing, copying,
 * deleting, exporting, translating, choosing a video) and checks what that leaves behind. A test
 * adds a note, gets its card from the fixture, acts on the card, then reads the note, the app
 * state and the recorders in the harness and the dialogs. Dialogs wait for the test to press a
 * button, pick a file or cancel, and work put off to a later turn needs runPendingTurns or
 * spinUntil before it can be checked. Table tests build a separate fixture for each row, so saves
 * and alerts do not carry over. The registry of open edits is shared by the whole process, so its
 * count is compared with the value read before the edit.
 */
#include "ui/notecard/NoteCardViewModel.h"

#include "core/FileURLBytes.h"
#include "core/InFlightEditFlusher.h"
#include "NoteCardFixture.h"
#include "state/VirevidStateRecords.h"
#include "export/TranscriptExportFormat.h"
#include "library/record/MessageAudioReferences.h"
#include "meeting/RecoveredMeetingTranscript.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "state/recording/RecordingState.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"
#include "state/textservices/TextServicesState.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace NoteCardActionTexts;

namespace {

// Protected inheritance puts the fixture's notes, cards, harness, dialogs and state in direct
// reach of the test bodies. A local variable named card hides the card() function from its own
// initializer on, which is why the tests call this->card(note).
class NoteCardActionsTest : public testing::Test, protected NoteCardFixture {};

// The second pass takes up work that the first one left queued, such as a step that itself posts
// another step. Checks on hover changes and on export or import alerts rely on this.
void runPendingTurns() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The result of audioFileURL is dereferenced unchecked, so the note passed in must have audio.
QString audioPathOf(const Message& note) {
    return audioFileURL(note)->toLocalFile();
}

// Counts both ways an export can end, so zero means that no export ran to an end. A failure is
// matched by its beginning because the reason follows in the same line.
int exportLogLines(const LogCapture& log) {
    return log.count(u"Audio file exported successfully"_s) + log.countStartingWith(u"Error exporting audio file"_s);
}

// What ending an inline edit left: the note, the saves, the card, its
// alerts and the card's flushes left in the registry of open edits.
struct InlineEditEnd {
    std::optional<QString> title;
    bool manualTitle = false;
    std::optional<QString> editedText;
    // Blocking and background saves added together, so that two ways of ending an edit compare
    // equal even if they save by different routes.
    std::size_t saves = 0;
    bool editing = false;
    qsizetype alerts = 0;
    // Relative to the registry's count before the edit began, so 0 means the card took its flush
    // away and 1 means it is still held.
    qsizetype flushesLeft = 0;

    // Compares all the fields, so a field added here joins the comparison of Save and flush by
    // itself. PrintTo has to be extended by hand.
    bool operator==(const InlineEditEnd&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. An absent title or edit prints as "(none)", which keeps it apart from an empty one in a
// failure message.
void PrintTo(const InlineEditEnd& end, std::ostream* out) {
    *out << "title=" << end.title.value_or(u"(none)"_s).toStdString() << " manual=" << end.manualTitle
         << " edited=" << end.editedText.value_or(u"(none)"_s).toStdString() << " saves=" << end.saves
         << " editing=" << end.editing << " alerts=" << end.alerts << " flushesLeft=" << end.flushesLeft;
}

} // namespace

TEST(NoteCardActionTexts, everyTextHasEnglish) {
    expectEnglishFor({kDeleteMessageTitle, kDeleteMessageRetention, kCancel, kError, kGenericError,
                      kAudioUnavailableTitle, kAudioUnavailableMessage, kExportFailed, kExportAudioError,
                      kExportOntoSourceError, kChooseAnotherVideoMessage});
    // The export alert puts its reason in with arg(), which needs the %1 marker; a text without it
    // would lose the reason.
    EXPECT_TRUE(kExportAudioError.text().contains(u"%1"_s));
}

TEST_F(NoteCardActionsTest, savingTheInlineEditWritesOnlyWhatChangedAndRollsBackARefusal) {
    // The defaults describe a recorded note whose saves succeed and whose edit closes without
    // writing. A row names just what differs from that.
    struct Case {
        const char* name = "";
        MessageSourceType source = MessageSourceType::recorded;
        std::optional<QString> title = std::nullopt;
        QString rawText = {};
        std::optional<QString> editedText = std::nullopt;
        // The buffers as the user leaves them; none keeps what the edit began with.
        std::optional<QString> titleBuffer = std::nullopt;
        std::optional<QString> textBuffer = std::nullopt;
        bool savesSucceed = true;
        // Set apart from savesSucceed because a meeting's text can be refused by its manifest
        // while the index accepts the title.
        MeetingManifestEdits::Outcome manifest = MeetingManifestEdits::Outcome::noManifest;
        std::optional<QString> expectedTitle = std::nullopt;
        bool expectedManual = false;
        // Compared when the edit closes; after a refusal the note must hold the editedText it
        // started with instead.
        std::optional<QString> expectedEdit = std::nullopt;
        bool closes = true;
        // Tells whether a save was attempted, not whether it worked, so the refused rows set it
        // too.
        bool writes = false;
    };
    // Titles are compared after trimming: "  Talk \n" equals "Talk" and writes nothing. A title of
    // " " trims to nothing, so "Talk" becomes no title and counts as a manual edit, while clearing
    // a note that had no title is no change. Text that comes back to the raw text, as "first
    // words\n" does, removes the edit rather than storing a copy of it.
    const Case cases[] = {
        {.name = "nothing changed", .title = u"Talk"_s, .rawText = u"words"_s, .expectedTitle = u"Talk"_s},
        {.name = "white space around the title", .title = u"Talk"_s, .rawText = u"words"_s,
         .titleBuffer = u"  Talk \n"_s, .expectedTitle = u"Talk"_s},
        {.name = "a cleared title", .title = u"Talk"_s, .rawText = u"words"_s, .titleBuffer = u" "_s,
         .expectedTitle = std::nullopt, .expectedManual = true, .writes = true},
        {.name = "a cleared title on an untitled note", .rawText = u"words"_s, .titleBuffer = u""_s},
        {.name = "the first text again removes the edit", .rawText = u"first words"_s, .editedText = u"my words"_s,
         .textBuffer = u"first words\n"_s, .expectedEdit = std::nullopt, .writes = true},
        {.name = "a new text", .rawText = u"words"_s, .textBuffer = u"new words"_s, .expectedEdit = u"new words"_s,
         .writes = true},
        {.name = "a refused text rolls the title back", .title = u"Talk"_s, .rawText = u"words"_s,
         .titleBuffer = u"New"_s, .textBuffer = u"new words"_s, .savesSucceed = false, .expectedTitle = u"Talk"_s,
         .closes = false, .writes = true},
        {.name = "a refused title", .title = u"Talk"_s, .rawText = u"words"_s, .titleBuffer = u"New"_s,
         .savesSucceed = false, .expectedTitle = u"Talk"_s, .closes = false, .writes = true},
        {.name = "a meeting keeps its saved title when the text is refused", .source = MessageSourceType::meeting,
         .title = u"Talk"_s, .rawText = u"words"_s, .titleBuffer = u"New"_s, .textBuffer = u"new words"_s,
         .manifest = MeetingManifestEdits::Outcome::refused, .expectedTitle = u"New"_s, .expectedManual = true,
         .closes = false, .writes = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardFixture f;
        // The note shows its edited text if it has one, otherwise the raw text. Raw and edited
        // text are then set separately, since a save compares the buffer with the raw text to
        // decide whether an edit remains.
        const auto note = f.notes.addNote(c.source, c.editedText.value_or(c.rawText), c.title);
        note->setRawText(c.rawText);
        note->setEditedText(c.editedText);
        NoteCardViewModel& card = f.card(note);
        card.beginInlineEdit();
        ASSERT_TRUE(card.isEditing());
        // Without a value the buffer keeps what beginInlineEdit put there, which is how a row says
        // that the user left that field alone.
        if (c.titleBuffer)
            card.setEditTitleBuffer(*c.titleBuffer);
        if (c.textBuffer)
            card.setEditBuffer(*c.textBuffer);
        // Copied before the save because a successful save empties the buffers. The refusal branch
        // needs these values to show that the user's typing was kept.
        const QString titleBuffer = card.editTitleBuffer();
        const QString textBuffer = card.editBuffer();
        // With a result set, the background save is answered within the call, so the checks can
        // follow saveInlineEdit directly. Left unset, the save waits for completeBackgroundSave.
        f.harness.messageIndex.backgroundSaveResult = c.savesSucceed;
        f.harness.meetingManifests.outcome = c.manifest;
        // Drops blocking saves made while the note was set up, so that a later entry can come from
        // the Save alone.
        f.harness.messageIndex.blockingSaves.clear();

        card.saveInlineEdit();

        EXPECT_EQ(note->title(), c.expectedTitle);
        EXPECT_EQ(note->titleWasManuallyEdited(), c.expectedManual);
        // For "a refused text rolls the title back", closes is false and editedText is empty, so
        // the note must have no edit although "new words" was typed.
        EXPECT_EQ(note->editedText(), c.closes ? c.expectedEdit : c.editedText);
        EXPECT_EQ(!f.harness.messageIndex.backgroundSaves.empty(), c.writes);
        EXPECT_TRUE(f.harness.messageIndex.blockingSaves.empty()) << "the Save awaits its saves";
        EXPECT_EQ(card.isEditing(), !c.closes);
        if (c.closes) {
            EXPECT_EQ(f.dialogs.count(), 0);
            EXPECT_TRUE(card.editBuffer().isEmpty());
            EXPECT_TRUE(card.editTitleBuffer().isEmpty());
        } else {
            // An assertion that stops the test, because last() below needs a dialog to read.
            ASSERT_EQ(f.dialogs.count(), 1);
            EXPECT_EQ(f.dialogs.last().title, kError.text());
            EXPECT_EQ(f.dialogs.last().message, kGenericError.text());
            EXPECT_EQ(card.editTitleBuffer(), titleBuffer);
            EXPECT_EQ(card.editBuffer(), textBuffer);
        }
    }
}

// The buffers are seeded from the note when the edit begins, and typing changes the buffers alone.
// Cancelling therefore has nothing to undo on the note: it empties the buffers and ends the
// editing.
TEST_F(NoteCardActionsTest, cancellingTheEditChangesNothingOnTheNote) {
    const auto note = notes.addNote(MessageSourceType::recorded, u"words"_s, u"Talk"_s);
    NoteCardViewModel& card = this->card(note);
    card.beginInlineEdit();
    EXPECT_EQ(card.editBuffer(), u"words"_s);
    EXPECT_EQ(card.editTitleBuffer(), u"Talk"_s);
    card.setEditTitleBuffer(u"Other"_s);
    card.cancelInlineEdit();
    EXPECT_FALSE(card.isEditing());
    EXPECT_TRUE(card.editTitleBuffer().isEmpty());
    EXPECT_EQ(note->title(), u"Talk"_s);
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
}

// A forced exit finds the inline edit's new words in the registry while the
// card edits: typed back, cancelled, saved or gone with its card, it leaves
// nothing there.
TEST_F(NoteCardActionsTest, theRegistryKeepsTheInlineEditsNewWordsForAForcedExit) {
    // Asks the shared registry anew at each call, so every check sees the drafts of that moment
    // rather than an earlier copy.
    const auto drafts = [] { return InFlightEditFlusher::shared().drafts(); };
    const auto note = notes.addNote(MessageSourceType::recorded, u"words"_s, u"Talk"_s);
    NoteCardViewModel& card = this->card(note);
    card.beginInlineEdit();
    EXPECT_TRUE(drafts().isEmpty());
    // The comma, the line break, the dash and the non-Latin character must all come through
    // unchanged, since the draft is compared with the typed text as a whole.
    card.setEditBuffer(u"words,\nmore — 二"_s);
    EXPECT_EQ(drafts(), (QList<OpenEditDraft>{{note->id(), OpenEditKind::noteCardEdit, u"words,\nmore — 二"_s}}));
    // Differs from the note's "words" by a leading space alone, which does not count as new words,
    // so the draft goes away while the card is still editing.
    card.setEditBuffer(u" words"_s);
    EXPECT_TRUE(drafts().isEmpty());
    card.setEditBuffer(u"other words"_s);
    card.cancelInlineEdit();
    EXPECT_TRUE(drafts().isEmpty());

    card.beginInlineEdit();
    card.setEditBuffer(u"saved words"_s);
    // Makes the save succeed within the call; an unanswered save would leave the card editing and
    // the assertion below would stop the test.
    harness.messageIndex.backgroundSaveResult = true;
    card.saveInlineEdit();
    ASSERT_FALSE(card.isEditing());
    EXPECT_TRUE(drafts().isEmpty());

    card.beginInlineEdit();
    card.setEditBuffer(u"words of a card that goes"_s);
    EXPECT_EQ(drafts().size(), 1);
    // Destroys the card in the middle of its edit. The reference to it is dead from here on, so
    // what follows asks the registry alone.
    cards.clear();
    EXPECT_TRUE(drafts().isEmpty());
}

// A quit flushes the registry of open edits: the card's open edit is then
// committed exactly as its Save would commit it, blank, unchanged or refused
// alike, and the registry holds it as long as the card still edits.
TEST_F(NoteCardActionsTest, aFlushOfTheOpenEditsCommitsTheInlineEditAsItsSaveWould) {
    // The title is "Talk" in each row, and the rows vary the text, the buffers and the answer to
    // the save. No end state is listed here, because the outcome of Save serves as the expected
    // value for the flush.
    struct Case {
        const char* name = "";
        QString rawText = {};
        std::optional<QString> editedText = std::nullopt;
        std::optional<QString> titleBuffer = std::nullopt;
        std::optional<QString> textBuffer = std::nullopt;
        bool savesSucceed = true;
        bool writes = false;
    };
    // Blank words count as a change when the note has an edit: " \n" over "my words" must write.
    // "first words" equals the raw text but still writes, because the stored edit has to be
    // removed.
    const Case cases[] = {
        {.name = "nothing changed", .rawText = u"words"_s},
        {.name = "a new title and new words", .rawText = u"words"_s, .titleBuffer = u" New "_s,
         .textBuffer = u"new words,\nmore — 二"_s, .writes = true},
        {.name = "blank words", .rawText = u"first words"_s, .editedText = u"my words"_s, .textBuffer = u" \n"_s,
         .writes = true},
        {.name = "the first words again", .rawText = u"first words"_s, .editedText = u"my words"_s,
         .textBuffer = u"first words"_s, .writes = true},
        {.name = "a refused save", .rawText = u"words"_s, .textBuffer = u"new words"_s, .savesSucceed = false,
         .writes = true},
    };
    InFlightEditFlusher& edits = InFlightEditFlusher::shared();
    // Runs one row from a fresh note to the end of its edit, either by a flush of the registry or
    // by the card's Save. Everything before that choice is the same, so a difference in the result
    // comes from the way the edit was ended.
    const auto endEdit = [&edits](const Case& c, bool byFlush) -> InlineEditEnd {
        NoteCardFixture f;
        const auto note = f.notes.addNote(MessageSourceType::recorded, c.editedText.value_or(c.rawText), u"Talk"_s);
        note->setRawText(c.rawText);
        note->setEditedText(c.editedText);
        NoteCardViewModel& card = f.card(note);
        const qsizetype flushesBefore = edits.count();
        card.beginInlineEdit();
        // Beginning the edit registers one flush at once, before anything has been typed.
        EXPECT_EQ(edits.count(), flushesBefore + 1);
        if (c.titleBuffer)
            card.setEditTitleBuffer(*c.titleBuffer);
        if (c.textBuffer)
            card.setEditBuffer(*c.textBuffer);
        // Both kinds of save get the same answer, so a row means the same whichever kind the flush
        // or the Save uses.
        f.harness.messageIndex.blockingSaveSucceeds = c.savesSucceed;
        f.harness.messageIndex.backgroundSaveResult = c.savesSucceed;
        f.harness.messageIndex.blockingSaves.clear();

        if (byFlush)
            edits.flushAll();
        else
            card.saveInlineEdit();

        // Built while the fixture and the card still exist; both go when the lambda returns, and
        // the card's flush leaves the registry with them. An edit left open by a refusal therefore
        // does not reach the next run.
        return InlineEditEnd{note->title(),        note->titleWasManuallyEdited(),
                       note->editedText(),
                       f.harness.messageIndex.blockingSaves.size() +
                           static_cast<std::size_t>(f.harness.messageIndex.backgroundSaves.size()),
                       card.isEditing(),     f.dialogs.count(),
                       edits.count() - flushesBefore};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InlineEditEnd saved = endEdit(c, false);
        const InlineEditEnd flushed = endEdit(c, true);
        // Equality comes first, so the three checks after it on the flushed result hold for the
        // saved one as well.
        EXPECT_EQ(flushed, saved);
        EXPECT_EQ(flushed.saves > 0, c.writes);
        // A refusal is what keeps the card editing. In the unchanged row nothing is saved, yet the
        // edit still closes.
        EXPECT_EQ(flushed.editing, !c.savesSucceed);
        EXPECT_EQ(flushed.flushesLeft, flushed.editing ? 1 : 0);
    }
}

// Only an edit the user began is committed: a card that stopped editing,
// or went, leaves no flush behind, and a flush after it saves nothing.
// The card's Save awaits the index: the edit is in the note at once and
// the card stays open (a second Save and a quit's flush write nothing more)
// until the answer. A failure takes back the title and text this Save
// wrote, but not a title given meanwhile, and also once the card is gone.
TEST_F(NoteCardActionsTest, theInlineSaveClosesOrAlertsOnlyOnceTheIndexAnswers) {
    const auto note = notes.addNote(MessageSourceType::recorded, u"words"_s, u"Talk"_s);
    // The raw text equals the shown text, so the note starts without an edit and a rollback must
    // bring editedText back to none.
    note->setRawText(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    card.beginInlineEdit();
    card.setEditTitleBuffer(u"New"_s);
    card.setEditBuffer(u"new words"_s);

    // No backgroundSaveResult is set in this test, so the save stays open until
    // completeBackgroundSave answers it. This is the gap in which a second Save or a flush could
    // write twice.
    card.saveInlineEdit();
    EXPECT_EQ(note->title(), u"New"_s);
    EXPECT_EQ(note->editedText(), u"new words"_s);
    EXPECT_TRUE(card.isEditing());
    card.saveInlineEdit();
    InFlightEditFlusher::shared().flushAll();
    // One save is still waiting after Save, Save and a flush, so the later two were taken as
    // already under way.
    EXPECT_EQ(harness.messageIndex.waitingBackgroundSaves(), 1);
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
    EXPECT_EQ(dialogs.count(), 0);

    // Answers the waiting save with a failure. The note goes back to "Talk" without an edit, but
    // the buffer keeps "new words", so the user can try again without retyping.
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(false));
    EXPECT_EQ(note->title(), u"Talk"_s);
    EXPECT_EQ(note->editedText(), std::nullopt);
    EXPECT_TRUE(card.isEditing());
    EXPECT_EQ(card.editBuffer(), u"new words"_s);
    EXPECT_EQ(dialogs.count(), 1);

    // Saves again from the buffers the failure left in place; nothing is typed in between.
    card.saveInlineEdit();
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(true));
    EXPECT_FALSE(card.isEditing());
    EXPECT_EQ(note->title(), u"New"_s);
    EXPECT_EQ(note->editedText(), u"new words"_s);

    card.beginInlineEdit();
    card.setEditTitleBuffer(u"Third"_s);
    card.setEditBuffer(u"third words"_s);
    card.saveInlineEdit();
    // The save wrote "Third" and this replaces it before the answer comes. The rollback must see
    // that the title is no longer the one it wrote and leave it, while the text, still "third
    // words", goes back to "new words".
    note->setTitle(u"Renamed"_s);
    // The card goes before its save is answered, so the rollback must work without the card. The
    // alert count stays at 1 because no card is left to show a second one.
    cards.clear();
    ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(false));
    EXPECT_EQ(note->title(), u"Renamed"_s);
    EXPECT_EQ(note->editedText(), u"new words"_s);
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(NoteCardActionsTest, aCardThatNoLongerEditsLeavesNothingToFlush) {
    InFlightEditFlusher& edits = InFlightEditFlusher::shared();
    const qsizetype flushesBefore = edits.count();
    const auto note = notes.addNote(MessageSourceType::recorded, u"words"_s, u"Talk"_s);
    NoteCardViewModel& card = this->card(note);
    card.beginInlineEdit();
    card.setEditBuffer(u"other words"_s);
    card.cancelInlineEdit();
    EXPECT_EQ(edits.count(), flushesBefore);

    // Setting the editing flag directly does not go through beginInlineEdit, so no flush is
    // registered and a quit would have nothing to commit for it.
    card.setEditing(true);
    EXPECT_EQ(edits.count(), flushesBefore);
    card.setEditing(false);

    card.beginInlineEdit();
    card.setEditBuffer(u"words of a card that goes"_s);
    EXPECT_EQ(edits.count(), flushesBefore + 1);
    cards.clear();
    EXPECT_EQ(edits.count(), flushesBefore);
    // The card and its typed words are gone, so this flush must neither reach the destroyed card
    // nor write its words to the note.
    edits.flushAll();
    EXPECT_TRUE(harness.messageIndex.blockingSaves.empty());
    EXPECT_EQ(note->editedText(), std::nullopt);
}

TEST_F(NoteCardActionsTest, beginningAnEditPausesOnlyThisNotesPlayback) {
    const auto playing = addNote(u"playing words"_s);
    const auto other = addNote(u"other words"_s);
    NoteCardViewModel& playingCard = this->card(playing);
    NoteCardViewModel& otherCard = this->card(other);
    playingCard.togglePlayback();
    // The player is tested for null before it is asked, since the next checks dereference it
    // without a test.
    ASSERT_TRUE(state->recording().audioPlayer && state->recording().audioPlayer->isPlaying());

    otherCard.beginInlineEdit();
    EXPECT_TRUE(state->recording().audioPlayer->isPlaying()) << "another note's edit leaves the playback alone";
    EXPECT_FALSE(otherCard.isAudioPaused());
    // A note without a title gives an empty title buffer.
    EXPECT_EQ(otherCard.editTitleBuffer(), u""_s);

    playingCard.beginInlineEdit();
    EXPECT_FALSE(state->recording().audioPlayer->isPlaying());
    // The card still counts as playing while it is paused: isPlaying says that the playback
    // belongs to this note, and isAudioPaused says that it is halted.
    EXPECT_TRUE(playingCard.isPlaying());
    EXPECT_TRUE(playingCard.isAudioPaused());
    EXPECT_EQ(playingCard.editBuffer(), u"playing words"_s);
}

TEST_F(NoteCardActionsTest, theCopiedFeedbackEnds1point6SecondsAfterTheFirstCopy) {
    const auto note = addNote(u"Some words"_s);
    NoteCardViewModel& card = this->card(note);
    QSignalSpy changes(&card, &NoteCardViewModel::changed);
    card.copyDisplayedText();
    EXPECT_EQ(harness.pasteboard.string(), u"Some words"_s);
    EXPECT_EQ(harness.pasteboard.clearCount, 1) << "cleared before it is written";
    EXPECT_EQ(card.copyType(), NoteCardViewModel::CopyType::text);
    EXPECT_TRUE(card.isCopyIconFilled());
    // One change signal for the icon filling. The reset gives the second, and the copy made in
    // between gives none.
    EXPECT_EQ(changes.count(), 1);

    // The second copy comes at 1000 ms. At 1599 ms the icon is still filled and at 1600 ms it is
    // not; a timer restarted by the second copy would have kept it filled until 2600 ms.
    harness.clock.advance(std::chrono::milliseconds(1000));
    card.copyDisplayedText();
    EXPECT_EQ(changes.count(), 1) << "still filled: no change";
    harness.clock.advance(std::chrono::milliseconds(599));
    EXPECT_TRUE(card.isCopyIconFilled());
    harness.clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(card.isCopyIconFilled()) << "the second copy did not push the reset back";
    harness.clock.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(card.isCopyIconFilled());
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(NoteCardActionsTest, theAppsLastCopiedNoteShowsTheFeedbackOnItsOwnCardOnly) {
    const auto note = addNote(u"words"_s);
    const auto other = addNote(u"other"_s);
    NoteCardViewModel& card = this->card(note);
    NoteCardViewModel& otherCard = this->card(other);
    // The feedback starts from the app state here rather than from a copy made by the card, and it
    // ends after the same 1600 ms.
    state->setLastCopiedMessageId(note->id());
    EXPECT_TRUE(card.isCopyIconFilled());
    EXPECT_FALSE(otherCard.isCopyIconFilled());
    EXPECT_TRUE(harness.pasteboard.writes.isEmpty()) << "the card copies nothing itself";
    harness.clock.advance(std::chrono::milliseconds(1600));
    EXPECT_FALSE(card.isCopyIconFilled());
}

TEST_F(NoteCardActionsTest, hoverIsTakenOnALaterTurnAndOnlyWhenItDiffers) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    QSignalSpy changes(&card, &NoteCardViewModel::changed);
    card.setHovered(true);
    // Still the old value right after the call, because the change waits for a later turn of the
    // event loop.
    EXPECT_FALSE(card.isHovered());
    runPendingTurns();
    EXPECT_TRUE(card.isHovered());
    // These three calls are queued and delivered in order. The card is hovered already, so false
    // is a change, the first true is another and the last true is none: 1 + 2 = 3 signals.
    card.setHovered(false);
    card.setHovered(true);
    card.setHovered(true);
    runPendingTurns();
    EXPECT_TRUE(card.isHovered()) << "the last value delivered";
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(NoteCardActionsTest, deleteAsksFirstStopsThePlayingNoteAndMovesItToTheRecycleBin) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    // Starts as a random id so that it cannot be empty by accident. Finding it empty at the end
    // proves both that the hook ran and that nothing was playing at that moment.
    std::optional<QUuid> playingWhenMoved = QUuid::createUuid();
    // Takes the place of the real move: it notes what is playing when it is called, marks the
    // notes as deleted and reports success.
    harness.library.recycle = [&](const QList<std::shared_ptr<Message>>& moved) {
        playingWhenMoved = state->currentlyPlayingMessageID();
        for (const std::shared_ptr<Message>& n : moved)
            n->setIsDeleted(true);
        return true;
    };
    card.togglePlayback();
    ASSERT_EQ(state->currentlyPlayingMessageID(), note->id());

    card.confirmDelete();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kDeleteMessageTitle.text());
    EXPECT_EQ(dialogs.last().message, kDeleteMessageRetention.text());
    EXPECT_EQ(dialogs.last().buttons, (QStringList{kDelete.text(), kCancel.text()}));
    EXPECT_EQ(dialogs.last().escapeButtonIndex, 1) << "Escape cancels";
    EXPECT_EQ(dialogs.last().destructiveButtonIndex, 0) << "Delete is never the default";
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
    // Button 1 is Cancel and button 0 is Delete, in the order of the button list checked above.
    dialogs.press(1);
    EXPECT_FALSE(note->isDeleted());
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id()) << "Cancel leaves the playback too";
    EXPECT_EQ(harness.library.count(u"library.moveToRecycleBinAwaited(1)"_s), 0);

    card.confirmDelete();
    dialogs.press(0);
    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(playingWhenMoved, std::nullopt) << "the playback stopped before the move";

    // Not again, and not for a note the list does not hold.
    EXPECT_FALSE(runTask(state->library().deleteMessage(note)));
    // Both deletions are turned down before they reach the library: the first note is deleted
    // already, the second was made without being added to the list. The move count below therefore
    // stays at 1.
    EXPECT_FALSE(runTask(state->library().deleteMessage(notes.makeNote(MessageSourceType::recorded, u"unlisted"_s))));
    // The card's deletion awaits its save, so the window is never held by it.
    EXPECT_EQ(harness.library.count(u"library.moveToRecycleBinAwaited(1)"_s), 1);
    EXPECT_EQ(harness.library.count(u"library.moveToRecycleBin(1)"_s), 0);
}

TEST_F(NoteCardActionsTest, copyWithTimestampsTakesTheNotesLinesAtOnceAndSkipsWorkingPlaceholders) {
    const auto timed = addNote(u"hi"_s);
    // The note already has its lines, so they are copied within the call and no loading state
    // appears.
    timed->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] hi"_s);
    NoteCardViewModel& card = this->card(timed);
    card.copyWithTimestamps();
    EXPECT_EQ(harness.pasteboard.string(), u"[00:00:00.000 --> 00:00:01.000] hi"_s);
    EXPECT_EQ(card.copyType(), NoteCardViewModel::CopyType::timestamp);
    EXPECT_TRUE(card.isCopyIconFilled());
    EXPECT_FALSE(card.showLoading());

    // These texts stand in for a transcript that is still being made. The notes have audio, so it
    // is the text that keeps them from being regenerated.
    for (const QString& placeholder : {u"Transcribing..."_s, u"Processing audio..."_s}) {
        const auto working = addNote(placeholder);
        NoteCardViewModel& workingCard = this->card(working);
        workingCard.copyWithTimestamps();
        EXPECT_FALSE(workingCard.showLoading()) << placeholder.toStdString();
        EXPECT_FALSE(workingCard.isCopyIconFilled());
    }
    const auto noAudio = addNote(u"words"_s, /*withAudio=*/false);
    this->card(noAudio).copyWithTimestamps();
    // Counts the writes of the whole test: the one from the timed note, and none from the two
    // placeholders or the note without audio.
    EXPECT_EQ(harness.pasteboard.writes.size(), 1);
}

TEST_F(NoteCardActionsTest, copyWithTimestampsCopiesRegeneratedLinesOrElseTheDisplayedText) {
    // A meeting's lines come back from its manifest.
    const auto meeting = notes.addNote(MessageSourceType::meeting, u"Hello there"_s);
    // A note without audio is passed over by copyWithTimestamps, so the meeting needs a file even
    // though its lines come from the manifest.
    giveAudio(*meeting);
    const QUuid session = QUuid::createUuid();
    meeting->setMeetingSessionID(session);
    const QString folder = audio.path() + u"/session"_s;
    RecoveredMeetingTranscript manifest;
    manifest.segments = {{RecoveredMeetingTranscript::Segment::Speaker::me, std::nullopt, 1.0, 2.5, u"Hello there"_s}};
    // The lookup takes two steps, from the session id to a folder and from the folder to the
    // manifest, so both entries must be there.
    harness.meetingTranscripts.sessionFolders.insert(session, folder);
    harness.meetingTranscripts.manifests.insert(folder, manifest);
    NoteCardViewModel& card = this->card(meeting);
    card.copyWithTimestamps();
    // The regeneration ends on a later turn, and showLoading turning false marks its end. Checking
    // the pasteboard earlier could find it still empty.
    ASSERT_TRUE(spinUntil([&] { return !card.showLoading(); }));
    // The segment's 1.0 and 2.5 seconds become 00:00:01.000 and 00:00:02.500, with two spaces
    // between the bracket and the words. The same string goes to the pasteboard and into the note,
    // so a later copy finds it there.
    const QString lines = u"[00:00:01.000 --> 00:00:02.500]  Hello there"_s;
    EXPECT_EQ(harness.pasteboard.string(), lines);
    EXPECT_EQ(meeting->timestampedText(), lines);
    EXPECT_EQ(card.copyType(), NoteCardViewModel::CopyType::timestamp);
    EXPECT_TRUE(card.didParseTimestamps());

    // No lines to be had: the displayed text.
    harness.meetingTranscripts.manifests.clear();
    const auto bare = notes.addNote(MessageSourceType::meeting, u"Just words"_s);
    giveAudio(*bare);
    NoteCardViewModel& bareCard = this->card(bare);
    bareCard.copyWithTimestamps();
    ASSERT_TRUE(spinUntil([&] { return !bareCard.showLoading(); }));
    EXPECT_EQ(harness.pasteboard.string(), u"Just words"_s);
    EXPECT_EQ(bareCard.copyType(), NoteCardViewModel::CopyType::text);
    EXPECT_TRUE(bareCard.isCopyIconFilled());
    // The fallback copies the displayed text but does not store it as timestamped text, so the
    // note is not taken to have lines.
    EXPECT_EQ(bare->timestampedText(), std::nullopt);
}

TEST_F(NoteCardActionsTest, aNoteRecycledWhileItsTimestampsAreRegeneratedCopiesNothing) {
    allowRecycleBin();
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    // Held before the copy starts, so that the regeneration is surely unfinished when the note is
    // deleted. Releasing it afterwards lets the work end with a recycled note, and that late
    // result must not reach the pasteboard.
    harness.transcriptionGate.hold();
    card.copyWithTimestamps();
    EXPECT_TRUE(card.showLoading());
    ASSERT_TRUE(runTask(state->library().deleteMessage(note)));
    harness.transcriptionGate.release();
    ASSERT_TRUE(spinUntil([&] { return !card.showLoading(); }));
    EXPECT_TRUE(harness.pasteboard.writes.isEmpty());
    EXPECT_FALSE(card.isCopyIconFilled());
}

TEST_F(NoteCardActionsTest, exportingAudioReplacesTheChosenFileWholeOrLeavesItAlone) {
    LogCapture log;
    const auto note = addNote(u"words"_s, /*withAudio=*/true);
    // The title has characters that do not suit a file name: ":" becomes "." and "/" becomes "-",
    // which gives "Talk. one-two.m4a".
    note->setTitle(u"Talk: one/two"_s);
    NoteCardViewModel& card = this->card(note);
    const QString source = audioPathOf(*note);
    TempDir out;
    const QString destination = out.path() + u"/Talk.m4a"_s;
    // The old content is longer than the new "audio", so an overwrite in place without truncation
    // would leave a tail and fail the comparison.
    writeFileBytes(destination, "old recording");

    card.exportNoteAudio();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_EQ(dialogs.lastSavePanel().proposedFileName, u"Talk. one-two.m4a"_s);
    EXPECT_TRUE(dialogs.lastSavePanel().fileNamePatterns.contains(u"*.m4a"_s));
    dialogs.saveTo(destination);
    EXPECT_EQ(readFileBytes(destination), QByteArray("audio"));
    EXPECT_EQ(log.count(u"Audio file exported successfully"_s), 1);
    // The folder's listing is compared as a whole, so a working file left beside the destination
    // would show up here.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{u"Talk.m4a"_s}) << "no temporary left";

    // A copy that fails keeps the file that was there.
    writeFileBytes(destination, "old recording");
    card.exportNoteAudio();
    // Removed while the save panel is open. Had the file been missing earlier, the export would
    // have stopped with the unavailable alert and no copy would have been tried.
    ASSERT_TRUE(QFile::remove(source));
    dialogs.saveTo(destination);
    EXPECT_EQ(readFileBytes(destination), QByteArray("old recording"));
    EXPECT_EQ(log.countStartingWith(u"Error exporting audio file: "_s), 1);
    // The destination folder must not appear in a log line, not even through the reason given for
    // the failure.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(out.path())) << line.toStdString();
    }
    EXPECT_EQ(dialogs.count(), 0) << "the alert comes on a later turn";
    runPendingTurns();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kExportFailed.text());
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::critical);
    // The failed copy must clean up too: the old file is there and nothing else.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{u"Talk.m4a"_s});
}

TEST_F(NoteCardActionsTest, exportingOntoTheNotesOwnAudioIsRefusedAndTouchesNothing) {
    const auto note = addNote(u"words"_s);
    const QString source = audioPathOf(*note);
    TempDir out;
    const QString symlink = out.path() + u"/link.m4a"_s;
    const QString hardLink = out.path() + u"/hard.m4a"_s;
    ASSERT_TRUE(QFile::link(source, symlink));
    // A hard link has its own path and is not marked as a link, so just the file's identity shows
    // that it is the source. Hard links cannot cross file systems, so both temporary folders must
    // lie on the same one.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hardLink).constData()), 0);
    NoteCardViewModel& card = this->card(note);
    // Three names for one file: its own path, a symbolic link and a hard link. Comparing path
    // strings would catch the first alone.
    for (const QString& destination : {source, symlink, hardLink}) {
        SCOPED_TRACE(destination.toStdString());
        // A new capture and cleared dialogs in each round make the expected counts of 1 hold for
        // that destination by itself.
        LogCapture log;
        dialogs.clear();
        card.exportNoteAudio();
        dialogs.saveTo(destination);
        runPendingTurns();
        EXPECT_EQ(readFileBytes(source), QByteArray("audio"));
        // A copy that swapped a finished file into place would have turned the link into an
        // ordinary file, even with the source intact.
        EXPECT_TRUE(QFileInfo(symlink).isSymLink());
        EXPECT_EQ(log.countStartingWith(u"Error exporting audio file: "_s), 1);
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().title, kExportFailed.text());
        // The specific reason is set into the general export text at its %1 marker.
        EXPECT_EQ(dialogs.last().message, kExportAudioError.text().arg(kExportOntoSourceError.text()));
    }
}

TEST_F(NoteCardActionsTest, aMissingAudioFileIsExplainedAndACancelledPanelWritesNothing) {
    LogCapture log;
    const auto gone = addNote(u"words"_s);
    ASSERT_TRUE(QFile::remove(audioPathOf(*gone)));
    this->card(gone).exportNoteAudio();
    // The file is looked for before the panel opens, so the user is not asked for a destination
    // that could not be filled. This alert is there without waiting for a later turn.
    EXPECT_EQ(dialogs.savePanelCount(), 0);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kAudioUnavailableTitle.text());
    EXPECT_EQ(dialogs.last().message, kAudioUnavailableMessage.text());

    const auto note = addNote(u"words"_s);
    this->card(note).exportNoteAudio();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    dialogs.cancelSavePanel();
    runPendingTurns();
    // Still the one alert from the missing file; cancelling adds neither an alert nor a log line.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(exportLogLines(log), 0);

    // Nothing at all for a note without audio.
    this->card(addNote(u"words"_s, /*withAudio=*/false)).exportNoteAudio();
    // The panel and alert counts run through the whole test, so unchanged values mean that the
    // note without audio caused neither.
    EXPECT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(NoteCardActionsTest, theCleanedOriginalSwitchRebuildsTheRangesForTheTextNowShown) {
    const auto note = addNote(u"Cleaned text."_s);
    // The two versions differ in the capital and the full stop. Ranges built for one would
    // therefore be off for the other, and timestampRangesText tells which text they belong to.
    note->setRawText(u"cleaned text"_s);
    note->setTimestampedText(u"[00:00:01.000 --> 00:00:02.000] cleaned text\n"_s);
    note->setRawTimestampedText(note->timestampedText());
    NoteCardViewModel& card = this->card(note);
    card.refreshTimestampRanges(note->timestampedText());
    ASSERT_EQ(card.timestampRangesText(), u"Cleaned text."_s);

    card.toggleCleanedOriginal();
    EXPECT_TRUE(card.showRawText());
    EXPECT_TRUE(card.didParseTimestamps());
    EXPECT_EQ(card.timestampRangesText(), u"cleaned text"_s);
    ASSERT_EQ(card.timestampRanges().size(), 1);
    // "cleaned text" has 12 characters and a single timed line, so one range covers it from 0 to
    // 12. The shown text "Cleaned text." has 13.
    EXPECT_EQ(card.timestampRanges()[0].range, (CharacterRange{0, 12}));
    ASSERT_TRUE(card.cachedBaseAttributedString());
    EXPECT_EQ(card.cachedBaseAttributedString()->text, u"cleaned text"_s);

    card.toggleCleanedOriginal();
    EXPECT_FALSE(card.showRawText());
    EXPECT_EQ(card.timestampRangesText(), u"Cleaned text."_s);
}

TEST_F(NoteCardActionsTest, copyTranslationJoinsItsParagraphsWithABlankLine) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    // Stored as a JSON array of paragraphs; the copy holds the decoded paragraphs, not the
    // brackets and quotes.
    note->setTranslatedText(u"[\"Erster Absatz.\",\"Zweiter Absatz.\"]"_s);
    card.copyTranslation();
    EXPECT_EQ(harness.pasteboard.string(), u"Erster Absatz.\n\nZweiter Absatz."_s);
    EXPECT_FALSE(card.isCopyIconFilled()) << "no feedback for this entry";

    // Another program's text is on the pasteboard. An empty or blank translation must leave it
    // there, so the check for content has to come before the pasteboard is cleared.
    harness.pasteboard.copyByAnotherClient(u"kept"_s);
    for (const std::optional<QString>& empty : {std::optional<QString>(u""_s), std::optional<QString>(u"  \n\n "_s)}) {
        note->setTranslatedText(empty);
        card.copyTranslation();
        EXPECT_EQ(harness.pasteboard.string(), u"kept"_s);
    }
}

TEST_F(NoteCardActionsTest, aStartedTranslationOfALongNoteOpensTheDetailPageAndATargetIsAskedFor) {
    struct Case {
        const char* name;
        // The hook's answer: 0 means the translation started, 1 that a target language must be
        // picked first, 2 that nothing started.
        int outcome;
        bool longNote;
        bool video;
        // The detail page opens when the outcome is 0, the note is long and it is not a video. A
        // long note with outcome 1 or 2 stays on the card.
        int detailOpened;
        bool asks;
    };
    const Case cases[] = {
        {"started, short", 0, false, false, 0, false}, {"started, long", 0, true, false, 1, false},
        {"started, a video", 0, true, true, 0, false}, {"a target first", 1, true, false, 0, true},
        {"nothing started", 2, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardFixture f;
        const auto note = f.addNote(u"words"_s);
        // A duration of 600 is enough to make the note count as long.
        if (c.longNote)
            note->setCachedAudioDuration(600);
        if (c.video)
            note->setOriginalVideoURLString(u"file:///tmp/clip.mp4"_s);
        QList<std::shared_ptr<Message>> asked;
        f.state->textServices().translateWithSavedTarget = [&](std::shared_ptr<Message> n) {
            asked.append(n);
            return c.outcome;
        };
        NoteCardViewModel& card = f.card(note);
        card.translateNote();
        EXPECT_EQ(asked, QList<std::shared_ptr<Message>>{note});
        EXPECT_EQ(f.detailOpened, c.detailOpened);
        EXPECT_EQ(card.asksTranslationTarget(), c.asks);
    }

    // The picked target closes the popover and starts the translation into it.
    const auto note = addNote(u"words"_s);
    note->setCachedAudioDuration(600);
    QStringList codes;
    // Accepts "de" with 0 and turns down any other code with 2, so the empty code further down
    // plays the refusal.
    state->textServices().translateToLanguage = [&](std::shared_ptr<Message>, QString code) {
        codes.append(code);
        return code == u"de"_s ? 0 : 2;
    };
    state->textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) { return 1; };
    NoteCardViewModel& card = this->card(note);
    card.translateNote();
    ASSERT_TRUE(card.asksTranslationTarget());
    card.pickTranslationTarget(u"de"_s);
    EXPECT_FALSE(card.asksTranslationTarget());
    EXPECT_EQ(codes, QStringList{u"de"_s});
    EXPECT_EQ(detailOpened, 1);
    card.translateNoteTo(u""_s);
    EXPECT_EQ(detailOpened, 1) << "a refusal opens nothing";
    // Asks for a target again, this time to check that dismissing the picker withdraws the
    // request.
    card.translateNote();
    card.dismissTranslationTargetPicker();
    EXPECT_FALSE(card.asksTranslationTarget());
}

TEST_F(NoteCardActionsTest, actionsWhoseSubsystemIsMissingDoNothingAndNoneThrows) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    // The state replaces a video itself; here that subsystem is missing too.
    state->mediaImport().replaceUnavailableVideo = {};
    // None of these hooks is set. Calling an empty std::function throws std::bad_function_call, so
    // each action has to test its hook first.
    EXPECT_NO_THROW({
        card.retryAudioImport();
        card.chooseAnotherVideo();
        card.requestAppRestart();
        card.exportAs(TranscriptExportFormat::srt);
        card.translateNote();
        card.translateNoteTo(u"de"_s);
        card.startPolish();
        card.identifySpeakers();
    });
    EXPECT_EQ(dialogs.filePanelCount(), 0) << "no panel for a replacement that cannot run";
    EXPECT_FALSE(card.asksTranslationTarget());

    // Set, each gets its note; a hook that throws is contained.
    QStringList calls;
    state->relaunchApp = [&](const QString& tag) { calls.append(u"relaunch "_s + tag); };
    state->exportMessage = [&](std::shared_ptr<Message> n, TranscriptExportFormat format) {
        calls.append(u"export "_s + transcriptExportFormatRawText(format) + (n == note ? u" note"_s : u""_s));
    };
    // Compares ids because this hook gets the note's id, while the others get the note itself.
    state->textServices().polishMessage = [&](QUuid id) { calls.append(id == note->id() ? u"polish note"_s : u"polish"_s); };
    state->mediaImport().retryAudioImport = [&](std::shared_ptr<Message> n) -> QCoro::Task<void> {
        calls.append(n == note ? u"retry note"_s : u"retry"_s);
        co_return;
    };
    // Throws a plain exception straight from the call; translateNote must catch it so that it does
    // not reach the caller.
    state->textServices().translateWithSavedTarget = [](std::shared_ptr<Message>) -> int { throw std::runtime_error("broken"); };
    card.requestAppRestart();
    card.exportAs(TranscriptExportFormat::vtt);
    card.startPolish();
    card.retryAudioImport();
    EXPECT_NO_THROW(card.translateNote());
    // Gives the coroutine of the import retry its turns before the list of calls is compared.
    runPendingTurns();
    // In the order of the actions above. The throwing translation adds no entry.
    EXPECT_EQ(calls, (QStringList{u"relaunch Apple Speech"_s, u"export vtt note"_s, u"polish note"_s,
                                  u"retry note"_s}));
}

TEST_F(NoteCardActionsTest, anotherVideoIsChosenAloneAndAFailedReplacementIsExplained) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    QList<QByteArray> replaced;
    // A coroutine, so the exception for "bad.mov" is stored in the task and appears where the card
    // awaits it. The path arrives as bytes rather than as a QString, which could not carry a name
    // that is no valid UTF-8.
    state->mediaImport().replaceUnavailableVideo = [&](std::shared_ptr<Message> n,
                                                       QByteArray path) -> QCoro::Task<void> {
        replaced.append(path);
        if (n == note && path.endsWith("bad.mov"))
            throw std::runtime_error("The file is not a video.");
        co_return;
    };
    card.chooseAnotherVideo();
    ASSERT_EQ(dialogs.filePanelCount(), 1);
    const FilePanelSpec& panel = dialogs.lastFilePanel();
    EXPECT_EQ(panel.title, kChooseAnotherVideo.text());
    EXPECT_EQ(panel.message, kChooseAnotherVideoMessage.text());
    EXPECT_FALSE(panel.multipleSelection);
    EXPECT_TRUE(panel.fileNamePatterns.contains(u"*.mp4"_s));
    // A name that is no UTF-8 reaches the replacement as its own bytes.
    dialogs.pickFiles({fileURLFromFileSystemPath("/videos/g\xf6od.mp4")});
    runPendingTurns();
    // A replacement that works is silent.
    EXPECT_EQ(dialogs.count(), 0);

    card.chooseAnotherVideo();
    // Cancelling must not start a replacement: three panels are opened in this test, but the list
    // below holds two paths.
    dialogs.cancelFilePanel();
    card.chooseAnotherVideo();
    dialogs.pickFiles({QUrl::fromLocalFile(u"/videos/bad.mov"_s)});
    runPendingTurns();
    // The byte 0xF6 followed by "o" is not valid UTF-8, so a trip through QString would have
    // changed it. In the literal the escape ends before "o", which is not a hexadecimal digit.
    EXPECT_EQ(replaced, (QList<QByteArray>{"/videos/g\xf6od.mp4", "/videos/bad.mov"}));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, kVideoImportFailedTitle.text());
    // The message is the exception's own text, so what the replacement throws is shown to the
    // user.
    EXPECT_EQ(dialogs.last().message, u"The file is not a video."_s);
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
}

TEST_F(NoteCardActionsTest, theSectionsBelowTheTextAndTheLineLimitFollowTheNote) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    EXPECT_FALSE(card.showsTranslationResult());
    // Plain text here, not a JSON array; it is split into paragraphs at the blank line.
    note->setTranslatedText(u"Wörter\n\nMehr"_s);
    EXPECT_TRUE(card.showsTranslationResult());
    EXPECT_EQ(card.translatedParagraphs(), (QStringList{u"Wörter"_s, u"Mehr"_s}));
    // 0 for a short note, against 10 once the note counts as long. openDetailIfLong does nothing
    // until then.
    EXPECT_EQ(card.textLineLimit(), 0);
    card.openDetailIfLong();
    EXPECT_EQ(detailOpened, 0);

    state->setCurrentTranscribingMessage(note);
    EXPECT_FALSE(card.showsTranslationResult()) << "not while it is worked on";
    // The indicator needs the note's id as the pending one as well as the translating flag.
    state->setPendingTranslationMessageId(note->id());
    state->setTranslating(true);
    EXPECT_TRUE(card.showsTranslatingIndicator()) << "also while it is worked on";
    // Ends the work on the note, so that the failure checked next is not judged while the note is
    // being transcribed.
    state->setCurrentTranscribingMessage(nullptr);

    state->setTranslationFailures({{note->id(), TranslationFailureKind::timedOut}});
    // The failure is stored with a hash of the text it was about, taken here from the note's
    // present text so that the two match.
    state->textServices().translationFailureSourceHashes.insert(note->id(), TextServicesState::translationSourceTextHash(note->text()));
    state->setTranslationTargetLanguage(QString());
    EXPECT_TRUE(card.showsTranslationFailure());
    EXPECT_EQ(card.translationFailure().kind(), TranslationFailureKind::timedOut);
    EXPECT_FALSE(card.translationFailureText().isEmpty());

    // The same duration change turns three things at once: the translation leaves the card, the
    // text gets its line limit and the detail page can be opened.
    note->setCachedAudioDuration(600);
    EXPECT_FALSE(card.showsTranslationResult()) << "a long note's translation is read in its page";
    EXPECT_EQ(card.textLineLimit(), 10);
    card.openDetailIfLong();
    EXPECT_EQ(detailOpened, 1);
}
