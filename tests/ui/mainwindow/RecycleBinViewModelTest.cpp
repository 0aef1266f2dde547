/*
 * Checks what the Recycle Bin view model does with restoring, deleting for ever, emptying and
 * playback, without loading a page. The fixture puts two notes in the state, and the view model
 * works through fake actions that record their calls and hold a deletion until the test finishes
 * it. A deletion thus goes in steps: the request opens a dialog, press() answers it, and
 * finishDeletion() or finishEmptying() delivers the outcome, with the guards checked in between.
 * Notices arrive through the same fake dialogs as confirmations, so dialog counts include both
 * until clear(). The last test covers the page's English wording on its own.
 */
#include "ui/mainwindow/RecycleBinViewModel.h"

#include "state/StateHarness.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "library/record/Message.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/mainwindow/RecycleBinTexts.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The notices are spelled out here and not taken from RecycleBinTexts, so a change of wording
// there fails these tests. The text is also part of a notice's identity.
const QString kRecycleBinBlockedNotice =
    u"This item already has a committed permanent-deletion request and cannot be restored."_s;
const QString kRecycleBinFailedNotice =
    u"The action could not be completed. The item and its recording were left unchanged."_s;
const QString kRecycleBinCleanupNotice =
    u"Deletion is saved. Murmurscribe will retry removing the recording automatically."_s;

// The deletion time is the only thing callers choose; each call makes a new id, and the
// recording's path is built from it, so no two notes share a file.
std::shared_ptr<Message> recycleBinNote(double deletedAt) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(u"words"_s);
    // The state's player is a fake: the file need not exist to play.
    const QString file = u"/tmp/murmur-recycle-bin/"_s + note->id().toString(QUuid::WithoutBraces) + u".m4a"_s;
    note->setAudioFileURLString(QUrl::fromLocalFile(file).toString());
    note->setIsDeleted(true);
    note->setDeletedAt(deletedAt);
    return note;
}

// The form in which the view model's methods take an id: lower case and without braces.
QString recycleBinIdText(const std::shared_ptr<Message>& note) {
    return note->id().toString(QUuid::WithoutBraces);
}

// What each notice must equal, field by field. Its only button is OK, so press(0) closes it.
AlertSpec recycleBinNotice(const QString& text) {
    return AlertSpec{u"Recycle Bin"_s, text, {u"OK"_s}, AlertSpec::Style::informational, true};
}

class RecycleBinViewModelTest : public ::testing::Test {
protected:
    // Runs after all members are built, so the view model starts over a state without these notes
    // and has to pick them up from the library's change.
    RecycleBinViewModelTest() { setLibrary(*state, {first, second}); }

    // Asks by id, not by row, so it also works for a note that has left the list, which then
    // counts as not busy.
    bool busy(const std::shared_ptr<Message>& note) const { return viewModel->messages()->isBusy(note->id()); }
    bool listed(const std::shared_ptr<Message>& note) const { return viewModel->messages()->rowOf(note->id()) >= 0; }
    // Gives "none" when no dialog is active, so tests can compare plain strings and a failure
    // prints readably.
    QString activeIdentity() const {
        return viewModel->activeAlert() ? viewModel->activeAlert()->identity() : u"none"_s;
    }
    // Asks for the deletion of the note for ever and confirms it.
    void deleteConfirmed(const std::shared_ptr<Message>& note) {
        // Opens one dialog and answers it with button 0. Unless the fake was told to throw, the
        // deletion is still pending on return and the note is busy until finishDeletion().
        viewModel->deleteForever(recycleBinIdText(note));
        dialogs.press(0);
    }
    void emptyConfirmed() {
        viewModel->emptyRecycleBin();
        dialogs.press(0);
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeRecycleBinActions actions{*state};
    FakeDialogService dialogs;
    std::shared_ptr<Message> first = recycleBinNote(2000.0);
    std::shared_ptr<Message> second = recycleBinNote(1000.0);
    // Declared last, so it is destroyed before the state, actions and dialogs it refers to. It is
    // held by pointer so that a test can end it early, while a deletion is still running.
    std::unique_ptr<RecycleBinViewModel> viewModel =
        std::make_unique<RecycleBinViewModel>(*state, actions, harness.clock, dialogs);
};

} // namespace

TEST_F(RecycleBinViewModelTest, theCountLineCountsInItsFormAndTheEmptyStateFollowsTheBin) {
    // The spies start after the fixture has set its two notes, so they count only the changes made
    // below.
    QSignalSpy counts(viewModel.get(), &RecycleBinViewModel::countChanged);
    QSignalSpy emptiness(viewModel.get(), &RecycleBinViewModel::isEmptyChanged);
    EXPECT_EQ(viewModel->countText(), u"2 messages in recycle bin"_s);
    EXPECT_FALSE(viewModel->isEmpty());

    setLibrary(*state, {first});
    EXPECT_EQ(viewModel->countText(), u"1 message in recycle bin"_s);
    setLibrary(*state, {});
    EXPECT_TRUE(viewModel->isEmpty());
    EXPECT_EQ(viewModel->countText(), u"0 messages in recycle bin"_s);
    setLibrary(*state, {second});
    EXPECT_EQ(viewModel->count(), 1);

    // The count goes 2, 1, 0, 1, which is three changes. Emptiness changes only on reaching 0 and
    // on leaving it, which is two.
    EXPECT_EQ(counts.count(), 3);
    EXPECT_EQ(emptiness.count(), 2);
}

TEST_F(RecycleBinViewModelTest, restoreAsksTheLibraryUnlessTheDeletionIsCommittedAndReportsARefusal) {
    // One row is one restore: how the fake is set up, then what must follow. The committed row
    // would succeed if asked, so its refusal has to come from the check made beforehand. The
    // throwing row is also set to succeed, so its failure comes from the exception alone.
    struct Case {
        const char* name;
        bool committed;
        bool succeeds;
        bool throws;
        bool restoreAsked;
        std::optional<QString> notice;
        bool staysListed;
    };
    const Case cases[] = {
        {"restored", false, true, false, true, std::nullopt, false},
        {"a committed deletion", true, true, false, false, kRecycleBinBlockedNotice, true},
        {"refused by the library", false, false, false, true, kRecycleBinFailedNotice, true},
        {"the library throws", false, true, true, true, kRecycleBinFailedNotice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = recycleBinNote(3000.0);
        // Each round uses a new note, because a restored one has left the bin. The view model and
        // the fakes are shared by all rounds, so their records and settings are reset here too.
        setLibrary(*state, {note, first});
        actions.calls.clear();
        dialogs.clear();
        actions.committedDeletions = c.committed ? QSet<QUuid>{note->id()} : QSet<QUuid>{};
        actions.restoreSucceeds = c.succeeds;
        actions.throwNext = c.throws;
        // Made anew in each round, so a log line from one case cannot satisfy another.
        LogCapture log;

        viewModel->restore(recycleBinIdText(note));

        EXPECT_EQ(actions.calls.contains(u"restore "_s + recycleBinIdText(note)), c.restoreAsked);
        if (c.notice) {
            // Ends the test if there is no dialog, since last() below needs one.
            ASSERT_EQ(dialogs.count(), 1);
            EXPECT_EQ(dialogs.last(), recycleBinNotice(*c.notice));
            EXPECT_EQ(activeIdentity(), u"notice-"_s + *c.notice);
            dialogs.press(0);
            EXPECT_EQ(activeIdentity(), u"none"_s);
        } else {
            EXPECT_EQ(dialogs.count(), 0);
        }
        EXPECT_EQ(listed(note), c.staysListed);
        // Only an exception is logged. A refusal that the library returns shows the same notice
        // but leaves no log line.
        EXPECT_EQ(log.contains(u"[RecycleBin] restore failed: scripted library failure"_s), c.throws);
    }
}

TEST_F(RecycleBinViewModelTest, deletingForeverIsConfirmedAndCancelChangesNothing) {
    viewModel->deleteForever(recycleBinIdText(first));

    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last(),
              (AlertSpec{u"Delete Forever"_s,
                         u"This will permanently delete the message and its recording. This action cannot be undone."_s,
                         {u"Delete Forever"_s, u"Cancel"_s},
                         AlertSpec::Style::warning,
                         true,
                         /*escapeButtonIndex=*/1,
                         /*destructiveButtonIndex=*/0}))
        << "Escape cancels, and Return never deletes";
    // The identity carries the id in upper case, while the methods take it in lower case, so the
    // two cannot be compared without converting.
    EXPECT_EQ(activeIdentity(), u"delete-"_s + recycleBinIdText(first).toUpper());

    dialogs.press(1);
    EXPECT_EQ(activeIdentity(), u"none"_s);
    // Opening the dialog must not reach the library either: the list would also hold a call made
    // before the answer.
    EXPECT_TRUE(actions.calls.isEmpty());
    EXPECT_FALSE(busy(first));

    // Dismissed without a button: no deletion either.
    viewModel->deleteForever(recycleBinIdText(first));
    // An index of -1 means that no button was chosen. It has to be treated like Cancel, so only an
    // answer of exactly 0 may start the deletion.
    dialogs.press(-1);
    EXPECT_TRUE(actions.calls.isEmpty());
}

TEST_F(RecycleBinViewModelTest, aRunningDeletionBlocksItsNoteAndTheEmptyButtonOnly) {
    QSignalSpy canEmpty(viewModel.get(), &RecycleBinViewModel::canEmptyChanged);
    deleteConfirmed(first);
    ASSERT_EQ(actions.pendingDeletions(), 1);
    EXPECT_TRUE(busy(first));
    EXPECT_FALSE(busy(second));
    EXPECT_FALSE(viewModel->canEmpty());
    EXPECT_EQ(activeIdentity(), u"none"_s);

    // The busy note ignores every action; the header's Empty shows nothing.
    dialogs.clear();
    // Removes the confirmation and the call of the first deletion, so that the checks below see
    // only what the ignored actions might add.
    actions.calls.clear();
    viewModel->restore(recycleBinIdText(first));
    viewModel->deleteForever(recycleBinIdText(first));
    viewModel->togglePlayback(recycleBinIdText(first));
    viewModel->emptyRecycleBin();
    EXPECT_TRUE(actions.calls.isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);

    // Another note stays fully usable, its own deletion included.
    viewModel->togglePlayback(recycleBinIdText(second));
    EXPECT_EQ(state->currentlyPlayingMessageID(), second->id());
    deleteConfirmed(second);
    EXPECT_EQ(actions.pendingDeletions(), 2);

    actions.finishDeletion(first->id(), PermanentDeletionOutcome::deleted);
    EXPECT_FALSE(listed(first));
    EXPECT_FALSE(busy(first));
    // The second deletion is still running, and one is enough to hold the Empty button.
    EXPECT_FALSE(viewModel->canEmpty());
    actions.finishDeletion(second->id(), PermanentDeletionOutcome::deleted);
    // Both notes have left the bin by now, so canEmpty() tells whether something is running, not
    // whether there is anything to empty.
    EXPECT_TRUE(viewModel->canEmpty());
    // The dialogs were cleared above, so this one is the confirmation for the second note.
    EXPECT_EQ(dialogs.count(), 1);
    // Once to false when the first deletion starts and once to true when the last one ends. The
    // second deletion, starting and ending in between, changes nothing.
    EXPECT_EQ(canEmpty.count(), 2);
}

TEST_F(RecycleBinViewModelTest, eachOutcomeShowsItsNoticeOnceTheGuardsAreCleared) {
    struct Case {
        PermanentDeletionOutcome outcome;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {PermanentDeletionOutcome::deleted, std::nullopt},
        {PermanentDeletionOutcome::cleanupPending, kRecycleBinCleanupNotice},
        {PermanentDeletionOutcome::unchanged, kRecycleBinFailedNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(permanentDeletionOutcomeRawText(c.outcome).toStdString());
        const auto note = recycleBinNote(3000.0);
        // The other note keeps the bin from being empty when the deleted one has gone and the
        // emptying follows.
        setLibrary(*state, {note, first});
        // How many dialogs there were when a guard was cleared.
        qsizetype dialogsWhenCleared = -1;
        // Records how many dialogs had been shown at the moment the guard was released. The
        // confirmation makes it 1 and a notice would make it 2, so a 1 proves that the guard went
        // first. It stays at -1 if the guard is never released.
        const QMetaObject::Connection busyCleared =
            QObject::connect(viewModel->messages(), &RecycleBinMessageListModel::busyNotesChanged, [&] {
                // The signal is also sent when the note becomes busy; that one is not of interest.
                if (!busy(note))
                    dialogsWhenCleared = dialogs.count();
            });
        const QMetaObject::Connection emptyingCleared =
            QObject::connect(viewModel.get(), &RecycleBinViewModel::isEmptyingChanged, [&] {
                if (!viewModel->isEmptying())
                    dialogsWhenCleared = dialogs.count();
            });
        // Answered dialogs stay in the count, so this is the confirmation plus the notice, if
        // there is one.
        const qsizetype withOutcome = c.notice ? 2 : 1;

        dialogs.clear();
        deleteConfirmed(note);
        actions.finishDeletion(note->id(), c.outcome);
        EXPECT_FALSE(busy(note));
        EXPECT_EQ(dialogsWhenCleared, 1);
        ASSERT_EQ(dialogs.count(), withOutcome);
        if (c.notice) {
            EXPECT_EQ(dialogs.last(), recycleBinNotice(*c.notice));
            dialogs.press(0);
        }
        // With cleanupPending the note leaves the list as well: the deletion stands, and only its
        // recording remains to be removed.
        EXPECT_EQ(listed(note), c.outcome == PermanentDeletionOutcome::unchanged);

        // The second half repeats the check for emptying. The recorder is shared, so it goes back
        // to -1 or the value from the deletion would pass for this one.
        dialogs.clear();
        dialogsWhenCleared = -1;
        emptyConfirmed();
        ASSERT_TRUE(viewModel->isEmptying());
        actions.finishEmptying(c.outcome);
        EXPECT_FALSE(viewModel->isEmptying());
        EXPECT_EQ(dialogsWhenCleared, 1);
        ASSERT_EQ(dialogs.count(), withOutcome);
        if (c.notice) {
            EXPECT_EQ(dialogs.last(), recycleBinNotice(*c.notice));
            dialogs.press(0);
        }
        // The handlers refer to this round's locals, while the view model lives on. Left
        // connected, they would write to variables that no longer exist in the next round.
        QObject::disconnect(busyCleared);
        QObject::disconnect(emptyingCleared);
    }
}

TEST_F(RecycleBinViewModelTest, emptyingIsConfirmedRunsOnceAndLeavesTheCardsUsable) {
    QSignalSpy emptying(viewModel.get(), &RecycleBinViewModel::isEmptyingChanged);
    viewModel->emptyRecycleBin();
    ASSERT_EQ(dialogs.count(), 1);
    const QString warning =
        u"This will permanently delete all messages in the recycle bin. This action cannot be undone."_s;
    EXPECT_EQ(dialogs.last(),
              (AlertSpec{u"Empty Recycle Bin?"_s, warning, {u"Empty"_s, u"Cancel"_s}, AlertSpec::Style::warning, true,
                         /*escapeButtonIndex=*/1, /*destructiveButtonIndex=*/0}))
        << "Escape cancels, and Return never empties";
    EXPECT_EQ(activeIdentity(), u"empty"_s);
    dialogs.press(1);
    EXPECT_FALSE(viewModel->isEmptying());
    EXPECT_TRUE(actions.calls.isEmpty());

    emptyConfirmed();
    EXPECT_TRUE(viewModel->isEmptying());
    EXPECT_FALSE(viewModel->canEmpty());
    // The whole list is compared, so this also shows that the cancelled request made no call.
    EXPECT_EQ(actions.calls, QStringList{u"empty"_s});

    // A second emptying cannot start; the cards are not busy.
    dialogs.clear();
    viewModel->emptyRecycleBin();
    EXPECT_EQ(dialogs.count(), 0);
    // Emptying has a guard of its own and does not mark single notes, so restoring and deleting
    // still work while it runs.
    EXPECT_FALSE(busy(first));
    viewModel->restore(recycleBinIdText(second));
    EXPECT_FALSE(listed(second));
    deleteConfirmed(first);
    // The emptying is running too, but only the deletion of a single note is counted here.
    EXPECT_EQ(actions.pendingDeletions(), 1);

    actions.finishEmptying(PermanentDeletionOutcome::deleted, {first->id()});
    EXPECT_FALSE(viewModel->isEmptying());
    // The emptying has ended but the deletion of the first note has not. Either one holds the
    // button, so it is released only when both are over.
    EXPECT_FALSE(viewModel->canEmpty());
    actions.finishDeletion(first->id(), PermanentDeletionOutcome::unchanged);
    EXPECT_TRUE(viewModel->canEmpty());
    // On and off for the one confirmed emptying; the cancelled one never changed it.
    EXPECT_EQ(emptying.count(), 2);
}

TEST_F(RecycleBinViewModelTest, aConfirmationAnsweredTwiceStartsOneDeletion) {
    // Both requests open a dialog, since the note is not busy before an answer. The first answer
    // makes it busy, so the second must check again when it arrives or the deletion would start
    // twice.
    viewModel->deleteForever(recycleBinIdText(first));
    viewModel->deleteForever(recycleBinIdText(first));
    dialogs.press(0);
    dialogs.press(0);
    EXPECT_EQ(actions.pendingDeletions(), 1);

    viewModel->emptyRecycleBin();
    // The two confirmations from above. Emptying opens none while a deletion is running.
    EXPECT_EQ(dialogs.count(), 2);
}

TEST_F(RecycleBinViewModelTest, aNoticeShownOverAConfirmationBecomesTheActiveDialogAndTheConfirmationStillCounts) {
    deleteConfirmed(first);
    viewModel->deleteForever(recycleBinIdText(second));
    actions.finishDeletion(first->id(), PermanentDeletionOutcome::cleanupPending);
    // The confirmation for the second note is still open, but the newer notice has taken its place
    // as the active dialog.
    EXPECT_EQ(activeIdentity(), u"notice-"_s + kRecycleBinCleanupNotice);

    dialogs.press(0);
    // The fake answers the oldest open dialog first, so that press confirmed the second deletion.
    // Closing a dialog that is no longer the active one must leave the active one as it is.
    EXPECT_EQ(activeIdentity(), u"notice-"_s + kRecycleBinCleanupNotice);
    EXPECT_TRUE(busy(second));
    dialogs.press(0);
    EXPECT_EQ(activeIdentity(), u"none"_s);
}

TEST_F(RecycleBinViewModelTest, aThrowingDeletionEndsAsUnchangedWithALogLine) {
    LogCapture log;
    actions.throwNext = true;
    deleteConfirmed(first);
    // The guard has to be released on the exception too, or the note would ignore every action
    // from then on.
    EXPECT_FALSE(busy(first));
    EXPECT_EQ(dialogs.last(), recycleBinNotice(kRecycleBinFailedNotice));
    EXPECT_TRUE(log.contains(u"[RecycleBin] permanent deletion failed: scripted library failure"_s));

    // Closes the notice first. The fake answers the oldest open dialog, so the press in
    // emptyConfirmed() would otherwise go to this notice and not to the confirmation.
    dialogs.press(0);
    // The setting holds for one call only, so it is made again.
    actions.throwNext = true;
    emptyConfirmed();
    EXPECT_FALSE(viewModel->isEmptying());
    EXPECT_EQ(dialogs.last(), recycleBinNotice(kRecycleBinFailedNotice));
    EXPECT_TRUE(log.contains(u"[RecycleBin] emptying the Recycle Bin failed: scripted library failure"_s));
}

TEST_F(RecycleBinViewModelTest, playbackTogglesBetweenPlayingTheNoteInTheBinAndStopping) {
    viewModel->togglePlayback(recycleBinIdText(first));
    EXPECT_EQ(state->currentlyPlayingMessageID(), first->id());

    // Asking for another note while one plays switches straight to it; only a second request for
    // the same note stops.
    viewModel->togglePlayback(recycleBinIdText(second));
    EXPECT_EQ(state->currentlyPlayingMessageID(), second->id());

    viewModel->togglePlayback(recycleBinIdText(second));
    EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(RecycleBinViewModelTest, aDeletionThatOutlivesThePageEndsQuietly) {
    deleteConfirmed(first);
    // The page goes while the fake still holds the deletion's completion, which must then not
    // touch the view model that is gone.
    viewModel.reset();
    actions.finishDeletion(first->id(), PermanentDeletionOutcome::unchanged);
    // Just the confirmation. This outcome would bring a notice if the page were still there, which
    // is why it is the one used.
    EXPECT_EQ(dialogs.count(), 1);
}

// A user must never see a bare key.
TEST(RecycleBinTexts, everyTextHasItsEnglishWording) {
    using namespace RecycleBinTexts;
    struct Case {
        LocalizedText text;
        QString english;
    };
    const Case cases[] = {
        {kNavigationItem, u"Recycle Bin"_s},
        {kBackToSettings, u"Settings"_s},
        {kRetention, u"Deleted messages will be kept here for 30 days"_s},
        {kEmptyButton, u"Empty"_s},
        {kEmptyState, u"Recycle Bin is Empty"_s},
        {kPlayTooltip, u"Play audio"_s},
        {kStopTooltip, u"Stop playback"_s},
        {kRestore, u"Restore"_s},
        {kDeleteForever, u"Delete Forever"_s},
        {kEmptyAction, u"Empty"_s},
        {kDeleteAction, u"Delete Forever"_s},
        {kNoticeTitle, u"Recycle Bin"_s},
        {kOK, u"OK"_s},
    };
    for (const Case& c : cases) {
        // Names the key, so a failure tells which text is wrong even where two share their
        // wording.
        SCOPED_TRACE(c.text.key);
        EXPECT_EQ(c.text.text(), c.english);
    }
    // For texts with a number in them: 1 takes the singular, while 0, 2 and 12 take the plural.
    struct Counted {
        QString text;
        QString english;
    };
    const Counted counted[] = {
        {kDaysLeft.text(0), u"0 days left"_s},
        {kDaysLeft.text(1), u"1 day left"_s},
        {kDaysLeft.text(2), u"2 days left"_s},
        {kMessageCount.text(1), u"1 message in recycle bin"_s},
        {kMessageCount.text(12), u"12 messages in recycle bin"_s},
    };
    for (const Counted& c : counted)
        EXPECT_EQ(c.text, c.english);
    EXPECT_EQ(cancelButtonTitle(), u"Cancel"_s);
}
