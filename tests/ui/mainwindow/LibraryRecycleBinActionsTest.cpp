// The page over the library's real Recycle Bin and permanent deletion, on a
// library store in a fixture home folder.
#include "ui/mainwindow/LibraryRecycleBinActions.h"

#include "state/library/StateLibraryLifecycle.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "state/library/recycle/RecycleTestSupport.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "ui/mainwindow/RecycleBinViewModel.h"

#include <QAbstractItemModelTester>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the Recycle Bin's view model against the real library lifecycle and a store on disk, with
// only the dialogs faked. A test makes deleted notes with audio files, publishes them as the
// library, and then restores or deletes through the view model. A deletion waits for its dialog,
// which the test answers with press(0). The work then finishes asynchronously, so tests spin until
// the note is no longer busy, or the bin no longer emptying, before they read the disk.
class LibraryRecycleBinActionsTest : public LibraryStateTest {
protected:
    LibraryRecycleBinActionsTest() { lifecycle.attach(context()); }

    std::shared_ptr<Message> binnedWithAudio(const QString& name, double deletedAt) {
        const auto note = makeDeletedNote(MessageSourceType::recorded, deletedAt);
        // The note refers to a file that really exists, so a deletion has audio to remove and a
        // test can look for it afterwards.
        note->setAudioFileURLString(QUrl::fromLocalFile(writeAudio(MessageSourceType::recorded, name)).toString());
        return note;
    }
    QString idOf(const std::shared_ptr<Message>& note) const { return note->id().toString(QUuid::WithoutBraces); }
    bool listed(const std::shared_ptr<Message>& note) const { return viewModel->messages()->rowOf(note->id()) >= 0; }

    // The order of these members matters: the actions refer to the lifecycle, and the view model
    // to the actions and the dialogs, so they are built in this order and destroyed in reverse.
    // The constructor's body attaches the lifecycle only once they all exist.
    StateLibraryLifecycle lifecycle{*storage};
    LibraryRecycleBinActions actions{lifecycle};
    FakeDialogService dialogs;
    std::unique_ptr<RecycleBinViewModel> viewModel =
        std::make_unique<RecycleBinViewModel>(*state, actions, fixture.clock, dialogs);
    // Watches the list model through all of a test's changes; a broken model rule ends the run at
    // once instead of failing one expectation.
    QAbstractItemModelTester tester{viewModel->messages(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(LibraryRecycleBinActions, withoutAStateTheBinIsEmptyAndNothingChanges) {
    TranscriptStorageFixture fixture;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    // Left without the attach() that the fixture above does, so the actions have no state to work
    // on.
    StateLibraryLifecycle lifecycle(*storage);
    LibraryRecycleBinActions actions(lifecycle);
    Message note(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1.0, MessageSourceType::recorded, std::nullopt);

    EXPECT_TRUE(actions.recycleBinMessages().isEmpty());
    EXPECT_FALSE(actions.hasCommittedPermanentDeletion(note));
    EXPECT_FALSE(runTask(actions.restoreFromRecycleBin(note.id())));
    EXPECT_EQ(runTask(actions.deleteFromRecycleBinPermanently(note.id())), PermanentDeletionOutcome::unchanged);
    EXPECT_EQ(runTask(actions.emptyRecycleBin()), PermanentDeletionOutcome::unchanged);
}

TEST_F(LibraryRecycleBinActionsTest, aRestoredNoteLeavesTheListAndIsSavedLive) {
    const auto kept = binnedWithAudio(u"kept.wav"_s, 100.0);
    const auto restored = binnedWithAudio(u"restored.wav"_s, 200.0);
    publish({kept, restored});
    ASSERT_EQ(viewModel->count(), 2);

    // A fast write would answer before the test looked.
    fixture.fileOps.holdOtherThreads();
    // The note changes in memory and leaves the list before this returns; only the save is still
    // held back, which the busy flag shows.
    viewModel->restore(idOf(restored));

    EXPECT_FALSE(restored->isDeleted());
    EXPECT_FALSE(listed(restored));
    EXPECT_TRUE(listed(kept));
    EXPECT_TRUE(viewModel->messages()->isBusy(restored->id())) << "busy until the index has answered";
    // Must come before the wait below, as the note stays busy while the write is held.
    fixture.fileOps.releaseOtherThreads();
    ASSERT_TRUE(spinUntil([&] { return !viewModel->messages()->isBusy(restored->id()); }));
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_FALSE(rowsOnDisk()[restored->id()].value(u"isDeleted"_s).toBool());
}

TEST_F(LibraryRecycleBinActionsTest, aNoteWithAPendingMediaDeletionCannotBeRestored) {
    const auto note = binnedWithAudio(u"marked.wav"_s, 100.0);
    publish({note});
    QDir().mkpath(markerFolder());
    QFile marker(markerPath(note->id()));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    // The marker named after the note's id is what blocks the restore; an empty object is content
    // enough.
    marker.write("{}");
    marker.close();

    viewModel->restore(idOf(note));

    // No waiting here: the refusal is already shown when restore() returns.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().message, kRestoreRefusedCommittedDeletionText.text());
    EXPECT_TRUE(note->isDeleted());
    EXPECT_TRUE(listed(note));
}

TEST_F(LibraryRecycleBinActionsTest, aConfirmedDeletionRemovesTheNoteAndItsAudioWithoutANotice) {
    const auto gone = binnedWithAudio(u"gone.wav"_s, 200.0);
    const auto kept = binnedWithAudio(u"kept.wav"_s, 100.0);
    publish({gone, kept});

    viewModel->deleteForever(idOf(gone));
    dialogs.press(0);
    ASSERT_TRUE(spinUntil([&] { return !viewModel->messages()->isBusy(gone->id()); }));

    // The one dialog is the confirmation itself; a notice about the result would make it two.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_FALSE(listed(gone));
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{kept->id()});
    EXPECT_FALSE(QFileInfo::exists(audioFolder(MessageSourceType::recorded) + u"/gone.wav"_s));
}

// The dialog holds the id: a note restored elsewhere before the user
// confirms is not in the bin, so nothing is deleted.
TEST_F(LibraryRecycleBinActionsTest, confirmingTheDeletionOfANoteRestoredMeanwhileShowsTheFailureNotice) {
    const auto note = binnedWithAudio(u"back.wav"_s, 200.0);
    publish({note});

    viewModel->deleteForever(idOf(note));
    // Goes past the view model straight to the actions, so the confirmation opened above stays
    // open with the note's id.
    ASSERT_TRUE(runTask(actions.restoreFromRecycleBin(note->id())));
    dialogs.press(0);
    ASSERT_TRUE(spinUntil([&] { return !viewModel->messages()->isBusy(note->id()); }));

    // The first dialog is the confirmation, the second the notice that nothing was deleted.
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.last().message, kPermanentDeletionUnchangedText.text());
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{note->id()});
    EXPECT_TRUE(QFileInfo::exists(audioFolder(MessageSourceType::recorded) + u"/back.wav"_s));
}

TEST_F(LibraryRecycleBinActionsTest, emptyingDeletesEveryNoteOfTheBinAndKeepsTheLiveOnes) {
    const auto live = makeNote();
    publish({live, binnedWithAudio(u"a.wav"_s, 100.0), binnedWithAudio(u"b.wav"_s, 200.0)});

    viewModel->emptyRecycleBin();
    dialogs.press(0);
    ASSERT_TRUE(spinUntil([&] { return !viewModel->isEmptying(); }));

    // Again just the confirmation, although two notes were deleted.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(viewModel->isEmpty());
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{live->id()});
}
