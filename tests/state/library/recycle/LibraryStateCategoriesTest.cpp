// The storage page's and the sidebar's Delete All over a real Recycle Bin and
// a real library store: the move's save is awaited, and the home list's
// filter follows only its answer.
#include "state/library/recycle/LibraryRecycleBin.h"

#include "state/ManagedAudioStorageCategory.h"
#include "state/MessageFilterOption.h"
#include "state/library/recycle/RecycleTestSupport.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoro/QCoroTask>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

class LibraryStateCategoriesTest : public LibraryStateTest {
protected:
    // Both of the library's moves go to the real Recycle Bin.
    LibraryStateCategoriesTest() {
        harness.library.recycle = [this](const QList<std::shared_ptr<Message>>& notes) {
            return bin.moveToRecycleBin(notes);
        };
        harness.library.recycleAwaited = [this](QList<std::shared_ptr<Message>> notes) {
            return bin.moveToRecycleBinAwaited(std::move(notes));
        };
    }

    LibraryRecycleBin bin{context()};
};

// The two deletions of every live recorded note.
struct BulkDeletion {
    const char* name;
    std::function<QCoro::Task<bool>(LibraryState&)> start;
};
const BulkDeletion kBulkDeletions[] = {
    {"category", [](LibraryState& library) { return library.deleteMessagesInCategory(ManagedAudioStorageCategory::recorded); }},
    {"filter", [](LibraryState& library) { return library.deleteMessagesForFilter(MessageFilterOption::recorded); }},
};

} // namespace

// The notes are in the bin when the call returns; the filter the deletion
// emptied goes back to all notes only once the index holds the move.
TEST_F(LibraryStateCategoriesTest, aDeletionResetsTheEmptiedFilterOnlyOnceItsSaveAnswered) {
    for (const BulkDeletion& deletion : kBulkDeletions) {
        SCOPED_TRACE(deletion.name);
        const auto first = makeNote();
        const auto second = makeNote();
        const auto quick = makeNote(MessageSourceType::fnQuick);
        publish({first, quick, second});
        state->setSelectedFilter(MessageFilterOption::recorded);

        // A fast write would answer before the test looked.
        fixture.fileOps.holdOtherThreads();
        RunningTask<bool> deleting(deletion.start(state->library()));
        EXPECT_FALSE(deleting.done()) << "the answer waits for the index";
        EXPECT_TRUE(first->isDeleted());
        EXPECT_TRUE(second->isDeleted());
        EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
        fixture.fileOps.releaseOtherThreads();

        ASSERT_TRUE(spinUntil([&] { return deleting.done(); }));
        EXPECT_TRUE(deleting.result());
        EXPECT_EQ(state->selectedFilter(), MessageFilterOption::all);
        const auto rows = rowsOnDisk();
        EXPECT_TRUE(rows[first->id()].value(u"isDeleted"_s).toBool());
        EXPECT_TRUE(rows[second->id()].value(u"isDeleted"_s).toBool());
        EXPECT_FALSE(rows[quick->id()].value(u"isDeleted"_s).toBool());
    }
}

// A save that fails puts the notes back and leaves the filter chosen.
TEST_F(LibraryStateCategoriesTest, aFailedSaveKeepsTheNotesAndTheFilter) {
    for (const BulkDeletion& deletion : kBulkDeletions) {
        SCOPED_TRACE(deletion.name);
        const auto note = makeNote();
        publish({note});
        const QByteArray before = indexBytes();
        state->setSelectedFilter(MessageFilterOption::recorded);
        failNextIndexSave();

        EXPECT_FALSE(runTask(deletion.start(state->library())));

        EXPECT_FALSE(note->isDeleted());
        EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
        EXPECT_EQ(state->filteredMessages(), QList<std::shared_ptr<Message>>{note});
        EXPECT_EQ(indexBytes(), before);
    }
}

// A note of the filter restored from the bin while the deletion's save was
// awaited: the filter is no longer empty when the answer comes, so it stays.
TEST_F(LibraryStateCategoriesTest, aNoteRestoredWhileTheSaveIsAwaitedKeepsTheFilter) {
    for (const BulkDeletion& deletion : kBulkDeletions) {
        SCOPED_TRACE(deletion.name);
        const auto restored = makeNote();
        const auto moved = makeNote();
        publish({restored, moved});
        state->setSelectedFilter(MessageFilterOption::recorded);

        fixture.fileOps.holdOtherThreads();
        RunningTask<bool> deleting(deletion.start(state->library()));
        ASSERT_FALSE(deleting.done());
        RunningTask<bool> restoring(bin.restoreFromRecycleBin(restored->id()));
        fixture.fileOps.releaseOtherThreads();

        ASSERT_TRUE(spinUntil([&] { return deleting.done() && restoring.done(); }));
        EXPECT_TRUE(deleting.result());
        EXPECT_TRUE(restoring.result());
        EXPECT_FALSE(restored->isDeleted());
        EXPECT_TRUE(moved->isDeleted());
        EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
        EXPECT_EQ(state->filteredMessages(), QList<std::shared_ptr<Message>>{restored});
        const auto rows = rowsOnDisk();
        EXPECT_FALSE(rows[restored->id()].value(u"isDeleted"_s).toBool());
        EXPECT_TRUE(rows[moved->id()].value(u"isDeleted"_s).toBool());
    }
}

// A quit while the deletion's save is in flight: the termination flush
// still writes the notes as the list holds them.
TEST_F(LibraryStateCategoriesTest, theTerminationFlushWritesADeletionWhoseSaveIsInFlight) {
    const auto note = makeNote();
    publish({note});
    state->library().hasLoadedMessageIndex = true;

    fixture.fileOps.holdOtherThreads();
    RunningTask<bool> deleting(state->library().deleteMessagesForFilter(MessageFilterOption::recorded));
    ASSERT_FALSE(deleting.done());
    fixture.fileOps.releaseOtherThreads();
    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::succeeded);

    EXPECT_TRUE(rowsOnDisk()[note->id()].value(u"isDeleted"_s).toBool());
    ASSERT_TRUE(spinUntil([&] { return deleting.done(); }));
    EXPECT_TRUE(deleting.result());
}
