/*
 * Drives the removal of leftover placeholder notes against a real index file. Each test builds
 * notes, writes them as index rows, loads them into the state, runs the clean-up, and then
 * compares the list in memory, the rows on disk and the log. Notes have to be written before
 * load(), because that is how they reach the state; the ids of running imports are set on the
 * state afterwards.
 */
#include "state/library/unindexed/OrphanedPlaceholderCleanup.h"

#include "UnindexedRecoveryFixture.h"
#include "library/record/MessageAudioReferences.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "support/PrintTo.h"
#include "state/import/MediaImportState.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class OrphanedPlaceholderCleanupTest : public UnindexedRecoveryFixture {
protected:
    // Tests compare ids where disk is involved, because notesOnDisk() builds new Message objects
    // that can never be pointer-equal to those in the state.
    QList<QUuid> idsOf(const QList<std::shared_ptr<Message>>& notes) const {
        QList<QUuid> ids;
        for (const std::shared_ptr<Message>& note : notes)
            ids.append(note->id());
        return ids;
    }
    // Renames stand for saves, since a written index is put in place by a rename. An unchanged
    // count across a call means that nothing was saved.
    int indexWrites() const { return fixture.fileOps.count(FileOps::Op::rename); }

    // The initializer calls context(), which dereferences the state and storage; both exist by
    // then because the base fixture is constructed before this member.
    OrphanedPlaceholderCleanup cleanup{context()};
};

} // namespace

TEST_F(OrphanedPlaceholderCleanupTest, removesOnlyPlaceholdersWithoutAnyMediaAndKeepsTheOrder) {
    struct Case {
        const char* name;
        QString text;
        std::function<void(Message&)> prepare;
        bool removed;
    };
    const auto none = [](Message&) {};
    // A note goes only if its text equals a placeholder exactly and it has no audio, no video URL,
    // no video bookmark and is not in the recycle bin. Each row that stays breaks one of these
    // conditions.
    const Case cases[] = {
        {"english", u"Processing audio..."_s, none, true},
        {"german", u"Audio wird verarbeitet..."_s, none, true},
        {"chinese", u"处理音频中..."_s, none, true},
        {"withAudio", u"Processing audio..."_s,
         [this](Message& n) {
             setAudioFileURL(n, QUrl::fromLocalFile(library() + u"/Audio/Imported/a.m4a"_s), false, fixture.clock);
         },
         false},
        {"withVideoURL", u"Processing audio..."_s,
         [](Message& n) { n.setOriginalVideoURLString(u"file:///home/u/Videos/v.mp4"_s); }, false},
        {"withVideoBookmark", u"Processing audio..."_s,
         [](Message& n) { n.setOriginalVideoBookmarkData(QByteArray("bookmark")); }, false},
        {"inRecycleBin", u"Processing audio..."_s, [](Message& n) { n.setIsDeleted(true); }, false},
        {"trailingSpace", u"Processing audio... "_s, none, false},
        {"otherCase", u"processing audio..."_s, none, false},
        {"transcribing", u"Transcribing..."_s, none, false},
        {"extracting", u"Extracting audio..."_s, none, false},
        {"loadingModel", u"Loading model..."_s, none, false},
        {"ordinaryText", u"first words"_s, none, false},
    };
    QList<std::shared_ptr<Message>> notes;
    QList<QUuid> expectedKept;
    for (const Case& c : cases) {
        const std::shared_ptr<Message> note = makeNote(MessageSourceType::imported, c.text);
        c.prepare(*note);
        notes.append(note);
        if (!c.removed)
            expectedKept.append(note->id());
    }
    writeIndex(notes);
    load();
    ASSERT_EQ(state->messages().size(), int(std::size(cases)));

    cleanup.cleanupOrphanedProcessingMessages();

    EXPECT_EQ(idsOf(state->messages()), expectedKept);
    EXPECT_EQ(idsOf(notesOnDisk()), expectedKept);
    // Of 13 notes 3 are removed and 10 stay; one of the 10 is in the recycle bin and so not
    // active, which leaves 9 in the snapshot.
    EXPECT_EQ(state->activeMessageIDsSnapshot.size(), expectedKept.size() - 1) << "the caches were refreshed";
    EXPECT_TRUE(log.contains(u"🧹 Found 3 orphaned 'Processing audio...' message(s), cleaning up..."_s));
    EXPECT_TRUE(log.contains(u"✅ Cleaned up orphaned processing messages"_s));

    // Cleared so that the filter at the end sees only what the second run logs.
    log.clear();
    const int writes = indexWrites();
    const QByteArray index = indexBytes();
    cleanup.cleanupOrphanedProcessingMessages();
    EXPECT_EQ(idsOf(state->messages()), expectedKept);
    EXPECT_EQ(indexWrites(), writes) << "nothing to do: no save";
    EXPECT_EQ(indexBytes(), index);
    EXPECT_TRUE(log.lines().filter(u"orphaned"_s).isEmpty()) << log.lines().join(u'\n').toStdString();
}

// A reload can run while an import has added its placeholder but not yet
// attached the audio: that note belongs to the import, not to the past.
TEST_F(OrphanedPlaceholderCleanupTest, keepsThePlaceholderOfAnImportThatRunsNow) {
    const std::shared_ptr<Message> byNoteID = makeNote(MessageSourceType::imported, u"Processing audio..."_s);
    const std::shared_ptr<Message> byTransaction = makeNote(MessageSourceType::imported, u"Processing audio..."_s);
    const QUuid transaction = QUuid::createUuid();
    // The receipt carries an id of its own, different from the note's. The active set below names
    // one import by its note id and the other by this transaction id; the third note matches
    // neither and is the one removed.
    byTransaction->setAudioImportTransaction(AudioImportTransactionReceipt::begin(transaction, false, 1.0));
    const std::shared_ptr<Message> stale = makeNote(MessageSourceType::imported, u"Processing audio..."_s);
    writeIndex({byNoteID, byTransaction, stale});
    load();
    state->mediaImport().activeAudioImportIDs = {byNoteID->id(), transaction};

    cleanup.cleanupOrphanedProcessingMessages();

    EXPECT_EQ(idsOf(state->messages()), (QList<QUuid>{byNoteID->id(), byTransaction->id()}));
    EXPECT_TRUE(log.contains(u"🧹 Found 1 orphaned 'Processing audio...' message(s), cleaning up..."_s));
}

// Two rows can carry one id; only the placeholder row goes, never the note
// that shares its id.
TEST_F(OrphanedPlaceholderCleanupTest, aNoteThatSharesAnOrphansIdStays) {
    const std::shared_ptr<Message> live = makeNote(MessageSourceType::recorded, u"the words to keep"_s);
    // Built by hand instead of with makeNote(), which would give it a new id. Removing by id would
    // take both rows, and the checks below compare texts because the ids cannot tell the rows
    // apart.
    const auto orphan = std::make_shared<Message>(live->id(), u"2026-01-01 10:00"_s, 1'767'261'600.0,
                                                  MessageSourceType::imported, std::nullopt);
    orphan->setText(u"Processing audio..."_s);
    writeIndex({live, orphan});
    load();
    ASSERT_EQ(state->messages().size(), 2);

    cleanup.cleanupOrphanedProcessingMessages();

    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_EQ(state->messages().front()->text(), u"the words to keep"_s);
    const QList<std::shared_ptr<Message>> onDisk = notesOnDisk();
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(onDisk.front()->text(), u"the words to keep"_s);
}

TEST_F(OrphanedPlaceholderCleanupTest, aFailedSavePutsTheListBackForTheNextStart) {
    const std::shared_ptr<Message> kept = makeNote();
    const std::shared_ptr<Message> orphan = makeNote(MessageSourceType::imported, u"Processing audio..."_s);
    writeIndex({kept, orphan});
    load();
    const QByteArray index = indexBytes();
    const QList<std::shared_ptr<Message>> before = state->messages();
    // Both the durable write and its atomic fallback end in a rename.
    fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    // Two failures are queued so that the first clean-up uses up both attempts; the second
    // clean-up then finds renames working again.
    fixture.fileOps.failNext(FileOps::Op::rename, EIO);

    cleanup.cleanupOrphanedProcessingMessages();

    // This compares shared pointers, so the list must hold the very same objects in the same
    // order, not equal copies.
    EXPECT_EQ(state->messages(), before);
    EXPECT_EQ(indexBytes(), index);
    EXPECT_TRUE(log.contains(u"Deferred orphaned placeholder cleanup because messages.json could not be saved"_s));
    EXPECT_FALSE(log.contains(u"✅ Cleaned up orphaned processing messages"_s));

    // The orphan is back in the list, so a later call finds it again and this time the removal
    // reaches the disk.
    cleanup.cleanupOrphanedProcessingMessages();
    EXPECT_EQ(idsOf(state->messages()), QList<QUuid>{kept->id()});
    EXPECT_EQ(idsOf(notesOnDisk()), QList<QUuid>{kept->id()});
}
