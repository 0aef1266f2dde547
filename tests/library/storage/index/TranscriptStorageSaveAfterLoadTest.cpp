/*
 * Writes a small library, loads it again through a second storage object, changes its notes and
 * saves them as the quit does. LoadedLibrary does the writing, loading and warm-up in its
 * constructor, so a test starts with notes whose saved state is already cached. Each test then
 * saves through saveAsAtQuit and compares the file byte for byte with freshIndexOf, which builds
 * its snapshots from the same note objects after the change. The fixture's file operations are
 * shared with the storage, which lets tests count renames or make them fail.
 */
#include "library/storage/TranscriptStorage.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/MessageRow.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include "IndexTestNotes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// The saves after a load take every note the user did not touch from its
// cached snapshot and row. These tests hold what such a save writes against
// an index encoded afresh from the notes as they are, so a path that changes
// a stored field without marking the note shows up as a row left stale.
namespace {

using Notes = QList<std::shared_ptr<Message>>;
using Op = FileOps::Op;

// A file that cannot be opened gives a marker that no encoded index can equal, so a failed read
// shows up as a clear mismatch instead of as empty bytes.
QByteArray bytesOnDisk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Every row built from the note itself, bypassing both caches.
QByteArray freshIndexOf(const Notes& notes) {
    QList<MessageSnapshotEncoder::Snapshot> snapshots;
    for (const auto& note : notes)
        snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note)));
    // If the encoder returns its other alternative, std::get throws, and the test fails here
    // rather than comparing against a partial index.
    return std::get<QByteArray>(MessageSnapshotEncoder::encodeAll(snapshots));
}

// Called before and after an edit to show that the row really differs; the snapshot is made anew
// on each call.
QByteArray freshRowOf(Message& note) {
    return std::get<QByteArray>(MessageSnapshotEncoder::encodeRow(makePersistenceSnapshot(note)));
}

// One case of the table. The name labels failures, and an empty `before` has to be tested before
// it is called, since calling an empty std::function throws.
struct FieldEdit {
    const char* name;
    std::function<void(Message&)> edit;
    // Applied before the index is written, where the edited field is only
    // stored in some states.
    std::function<void(Message&)> before = {};
};

// One assignment per stored field, each to a value the row shows.
std::vector<FieldEdit> storedFieldEdits() {
    // Captured by value below, because the edits run after this function has returned.
    const SpeakerTurn turn{QUuid::createUuid(), u"S1"_s, 0.0, 1.5};
    // Serves twice: as the edit of transcriptionStatus, and as the preparation for
    // transcriptionFailureDetail. In the second case the status is already failed in the written
    // index, so the edit changes the detail alone.
    const auto failed = [](Message& m) { m.setTranscriptionStatus(MessageTranscriptionStatus::failed); };
    // Random ids and empty lists are fine as values, because the expected bytes are encoded from
    // the edited note and not from a literal. A value that left the row unchanged would stop the
    // test at its row comparison.
    return {
        {"text", [](Message& m) { m.setText(u"edited text"_s); }},
        {"isDeleted", [](Message& m) { m.setIsDeleted(true); }},
        {"deletedAt", [](Message& m) { m.setDeletedAt(1'700'000'100.0); }},
        {"timestampedText", [](Message& m) { m.setTimestampedText(u"[00:00.000 --> 00:01.000] hi"_s); }},
        {"transcriptionStatus", failed},
        {"transcriptionFailureDetail",
         [](Message& m) { m.setTranscriptionFailureDetail(u"The model stopped early."_s); }, failed},
        {"audioFileURLString", [](Message& m) { m.setAudioFileURLString(u"file:///a.wav"_s); }},
        {"audioRemovalReason", [](Message& m) { m.setAudioRemovalReason(TranscriptAudioRemovalReason::removedByUser); }},
        {"audioRetentionStartedAt", [](Message& m) { m.setAudioRetentionStartedAt(5.0); }},
        {"cachedAudioDuration", [](Message& m) { m.setCachedAudioDuration(12.5); }},
        {"translatedText", [](Message& m) { m.setTranslatedText(u"hola"_s); }},
        {"asrRouteReceipt",
         [](Message& m) {
             m.setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'700'000'200.0, u"parakeet"_s, u"tdt-0.6b"_s, u"en"_s,
                                                              u"en"_s, true));
         }},
        {"audioImportTransaction",
         [](Message& m) {
             m.setAudioImportTransaction(AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1'700'000'300.0));
         }},
        {"diarizationRunReceipt", [](Message& m) { m.setDiarizationRunReceipt(DiarizationRunReceipt{}); }},
        {"diarizationLastAttemptReceipt", [](Message& m) { m.setDiarizationLastAttemptReceipt(DiarizationRunReceipt{}); }},
        {"speakerTurns", [turn](Message& m) { m.setSpeakerTurns(QList<SpeakerTurn>{turn}); }},
        {"speakerSegments", [](Message& m) { m.setSpeakerSegments(QList<SpeakerAttributedSegment>{}); }},
        {"speakerLabelOverrides",
         [](Message& m) { m.setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"speaker:S1"_s, u"S2"_s}}); }},
        {"speakerNames", [](Message& m) { m.setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}); }},
        {"rawText", [](Message& m) { m.setRawText(u"raw words"_s); }},
        {"rawTimestampedText", [](Message& m) { m.setRawTimestampedText(u"[0] raw"_s); }},
        {"editedText", [](Message& m) { m.setEditedText(u"edited words"_s); }},
        {"transcriptReplacementReceipt",
         [](Message& m) { m.setTranscriptReplacementReceipt(TranscriptReplacementReceipt{1, {QUuid::createUuid()}, 3}); }},
        {"hasSubtitleEditorEdits", [](Message& m) { m.setHasSubtitleEditorEdits(true); }},
        {"title", [](Message& m) { m.setTitle(u"A title"_s); }},
        {"titleWasManuallyEdited", [](Message& m) { m.setTitleWasManuallyEdited(true); }},
        {"aiChatHistory", [](Message& m) { m.setAiChatHistory(QList<AIMessage>{}); }},
        {"meetingSessionID", [](Message& m) { m.setMeetingSessionID(QUuid::createUuid()); }},
        {"meetingContentRevision", [](Message& m) { m.setMeetingContentRevision(3); }},
        {"originalVideoURLString", [](Message& m) { m.setOriginalVideoURLString(u"file:///v.mov"_s); }},
        {"originalVideoSourceIdentity",
         [](Message& m) {
             m.setOriginalVideoSourceIdentity(OriginalVideoSourceIdentity{u"v.mov"_s, 1'048'576, 62.5, 1, 1, 1920, 1080});
         }},
        {"videoThumbnailFilename", [](Message& m) { m.setVideoThumbnailFilename(u"t.jpg"_s); }},
        {"videoImportRecoveryState",
         [](Message& m) { m.setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable); }},
        {"videoImportErrorMessage", [](Message& m) { m.setVideoImportErrorMessage(u"The video could not be read."_s); }},
        {"originalVideoBookmarkData", [](Message& m) { m.setOriginalVideoBookmarkData(QByteArray("bm")); }},
    };
}

// A library written by an earlier launch and loaded as the start-up loads
// it: off the GUI thread with the snapshots cached, then the encoder warmed.
struct LoadedLibrary {
    // The order of the members matters: `index` is initialised from the fixture, and destruction
    // runs backwards, so the storage goes before the fixture that made it.
    TranscriptStorageFixture fixture;
    QString index = fixture.defaultLibrary() + u"/messages.json"_s;
    std::unique_ptr<TranscriptStorage> storage;
    Notes notes;

    // Uses EXPECT because gtest's fatal assertions cannot be used in a constructor. A failed load
    // therefore does not stop the test, and one that indexes into `notes` should check the size
    // first.
    explicit LoadedLibrary(const Notes& written) {
        QDir().mkpath(fixture.defaultLibrary());
        {
            // Lives only in this block, so it is gone before the second storage is made, and the
            // notes have to come from the file rather than from its memory.
            const std::unique_ptr<TranscriptStorage> earlier = fixture.makeStorage();
            earlier->setLoadedIndexFolder(fixture.defaultLibrary());
            EXPECT_TRUE(earlier->saveMessages(written, false));
        }
        storage = fixture.makeStorage();
        storage->setLegacyDataMigrated(true);
        // These are new Message objects, not the ones in `written`. Tests must edit these, since
        // these are what the later saves are given.
        notes = runTask(storage->loadMessagesInBackground());
        EXPECT_EQ(notes.size(), written.size());
        storage->warmUpMessageEncoder(notes, storage->nextMessagePersistenceRevision());
        // Waited for before the constructor returns, so that a test's edits do not overlap with
        // work still pending from the warm-up.
        storage->waitForPendingSaves();
    }

    // As the quit saves: blocking, asking for fresh snapshots.
    bool saveAsAtQuit(const Notes& list) { return storage->saveMessages(list, true); }
};

} // namespace

// Each field gets a library of its own. If the edits piled up on one note, a field that marks the
// note would hide another that does not.
TEST(TranscriptStorageSaveAfterLoad, everyStoredFieldEditedAfterTheLoadIsSaved) {
    for (const FieldEdit& c : storedFieldEdits()) {
        SCOPED_TRACE(c.name);
        // The edited note is the middle one of three, so the comparison also covers an untouched
        // row on either side of it.
        Notes written = makeNotes(3);
        if (c.before)
            c.before(*written[1]);
        LoadedLibrary library(written);
        ASSERT_EQ(library.notes.size(), 3);
        Message& edited = *library.notes[1];
        const QByteArray rowBefore = freshRowOf(edited);

        c.edit(edited);
        // Without this check an edit that stores nothing would pass, even if its setter never
        // marked the note.
        ASSERT_NE(freshRowOf(edited), rowBefore) << "the edit must change what the row holds";
        LogCapture log;
        ASSERT_TRUE(library.saveAsAtQuit(library.notes));

        EXPECT_EQ(bytesOnDisk(library.index), freshIndexOf(library.notes));
        // A stale row caught by the check of the cache would be saved right
        // as well, but only by switching the cache off for the launch.
        EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=snapshot-cache-mismatch"_s), 0);
        // Checks the counter as well as the log, so a change to the wording of the log line cannot
        // hide a mismatch.
        EXPECT_EQ(library.storage->messageIndexDiagnostics().fields().snapshotCacheMismatches, 0u);
    }
}

// Equal bytes alone cannot tell a skipped write from a rewrite of the same content, so the renames
// are counted too, starting after the setup has done its own.
TEST(TranscriptStorageSaveAfterLoad, aSaveWithNothingChangedLeavesTheFileAsItWas) {
    LoadedLibrary library(makeNotes(4));
    const QByteArray before = bytesOnDisk(library.index);
    const int renames = library.fixture.fileOps.count(Op::rename);

    ASSERT_TRUE(library.saveAsAtQuit(library.notes));

    EXPECT_EQ(library.fixture.fileOps.count(Op::rename), renames);
    EXPECT_EQ(bytesOnDisk(library.index), before);
    // Shows that `before` is a real index; the marker for a missing file would also have equalled
    // itself above.
    EXPECT_EQ(before, freshIndexOf(library.notes));
}

// By position, the loaded notes 0, 1, 2, 3 become new, 0, 1, 3. Rows thus shift both ways, and the
// save has to place the kept ones by note, not by their old position.
TEST(TranscriptStorageSaveAfterLoad, notesAddedAndRemovedAfterTheLoadAreSaved) {
    LoadedLibrary library(makeNotes(4));
    Notes notes = library.notes;
    notes.removeAt(2);
    notes.prepend(makeNote(99, u"a note made after the load"_s));

    ASSERT_TRUE(library.saveAsAtQuit(notes));
    EXPECT_EQ(bytesOnDisk(library.index), freshIndexOf(notes));

    // Leaves the loaded notes 0 and 1, so this save only removes rows, one of them written by the
    // save just before.
    notes.removeFirst();
    notes.removeLast();
    ASSERT_TRUE(library.saveAsAtQuit(notes));
    EXPECT_EQ(bytesOnDisk(library.index), freshIndexOf(notes));
}

TEST(TranscriptStorageSaveAfterLoad, aFailedWriteKeepsTheOldIndexAndTheNextSaveWritesTheEdit) {
    LoadedLibrary library(makeNotes(3));
    const QByteArray before = bytesOnDisk(library.index);
    library.notes[0]->setTitle(u"Edited before the quit"_s);
    // The durable write and its atomic fallback both fail at the rename.
    library.fixture.fileOps.failNext(Op::rename, EIO);
    // Each call queues one failure. With a single one the fallback would succeed and the save
    // would return true.
    library.fixture.fileOps.failNext(Op::rename, EIO);

    EXPECT_FALSE(library.saveAsAtQuit(library.notes));
    EXPECT_EQ(bytesOnDisk(library.index), before);
    // The storage must not count the failed save as done, or the next one could be skipped as
    // having nothing to write.
    EXPECT_FALSE(library.storage->indexHoldsMessages(library.notes));

    // Nothing is edited in between, so the title change must have stayed pending through the
    // failure.
    ASSERT_TRUE(library.saveAsAtQuit(library.notes));
    EXPECT_EQ(bytesOnDisk(library.index), freshIndexOf(library.notes));
}
