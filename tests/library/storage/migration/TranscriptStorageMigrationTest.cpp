/*
 * Tests the merge of the container library's notes into the current library, on real files with
 * injected faults. A run reads the container index, then the library index, copies audio, writes
 * the merged index and, at the end, records the migrated IDs and the fingerprint of the container
 * index. That order carries the guarantees checked here: a failure on the way records nothing, so
 * the migration stays pending and can run again. The outcome goes to the caller, the log and the
 * diagnostics, and the container itself stays unchanged.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/StoredJson.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/migration/ContainerMigrationBookkeeping.h"
#include "library/storage/migration/LegacyMigrationSettings.h"
#include "library/storage/migration/MigrationFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utime.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = ContainerMigrationOutcome::Kind;

// Holds a fixture home and a store that is made on first use, so a test can lay out files,
// settings and hooks before the store sees them.
class TranscriptStorageMigrationTest : public ::testing::Test {
protected:
    // Without an existing library folder a migration would report that it is not needed.
    TranscriptStorageMigrationTest() { QDir().mkpath(files.library()); }
    ~TranscriptStorageMigrationTest() override {
        // Queued saves must finish while the fixture's folder still exists. The store may be
        // absent when a test used its own local one.
        if (storage)
            storage->waitForPendingSaves();
    }

    // Gives the same store until a test resets the pointer, after which the next call builds a new
    // one.
    TranscriptStorage& store() {
        if (!storage)
            storage = files.makeStorage();
        return *storage;
    }
    QString containerIndex() const { return files.containerLibrary() + u"/messages.json"_s; }
    QString libraryIndex() const { return files.library() + u"/messages.json"_s; }
    QString containerAudio(const QString& name) const { return files.containerLibrary() + u"/Audio/Recorded/"_s + name; }
    QString libraryAudio(const QString& name) const { return files.library() + u"/Audio/Recorded/"_s + name; }
    QStringList migratedIDs() { return LegacyMigrationSettings::containerMigratedMessageIDs(files.settings); }
    // Gives nothing when no fingerprint has been recorded, which differs from a stored value that
    // no longer matches.
    std::optional<QString> handledFingerprint() {
        return files.settings.stringValue(LegacyMigrationSettings::containerMigrationHandledFingerprint.name);
    }
    // Moves the container index's modification time, as a later run of the earlier edition would.
    void touchContainerIndex(time_t seconds) {
        // Sets access and modification time alike. Content and size stay the same, so the
        // fingerprint changes through the time alone.
        const utimbuf times{seconds, seconds};
        ASSERT_EQ(::utime(QFile::encodeName(containerIndex()).constData(), &times), 0);
    }

    // Declared before the store, so it outlives the store that was made from it.
    MigrationFixture files;
    std::unique_ptr<TranscriptStorage> storage;
};

// Nothing to migrate from: no container library, no library folder, or the
// library is the container library itself.
TEST_F(TranscriptStorageMigrationTest, isNotNeededWithoutTwoDistinctFolders) {
    enum class Setup { noContainer, noLibrary, sameFolder };
    for (const Setup setup : {Setup::noContainer, Setup::noLibrary, Setup::sameFolder}) {
        SCOPED_TRACE(static_cast<int>(setup));
        // A fresh home for each setup, so settings and files of one case do not reach the next.
        MigrationFixture local;
        QDir().mkpath(local.library());
        if (setup != Setup::noContainer)
            MigrationFixture::writeIndex(local.containerLibrary(), {local.note(1000)});
        if (setup == Setup::noLibrary)
            local.settings.setValue(u"transcriptBaseDirectoryPath"_s, local.root.path() + u"/gone"_s);
        // The library is set to the container library, so source and target are one folder and a
        // merge would read and write the same index.
        if (setup == Setup::sameFolder)
            local.settings.setValue(u"transcriptBaseDirectoryPath"_s, local.containerLibrary());
        // No setup writes this index, so the bytes are empty, and the comparison below shows that
        // the run put nothing there.
        const QByteArray before = MigrationFixture::readFile(local.library() + u"/messages.json"_s);
        auto localStore = local.makeStorage();
        LogCapture log;

        EXPECT_FALSE(localStore->legacyContainerMigrationPending());
        EXPECT_EQ(localStore->migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::notNeeded));
        EXPECT_TRUE(log.contains(u"TranscriptStorage: container_migration=not_needed"_s));
        EXPECT_EQ(localStore->messageIndexDiagnostics().fields().containerMigration,
                  std::optional<QString>(u"container_migration=not_needed"_s));
        EXPECT_EQ(MigrationFixture::readFile(local.library() + u"/messages.json"_s), before);
        // Nothing is marked as handled, so a container library that appears later can still be
        // migrated.
        EXPECT_FALSE(local.settings.contains(LegacyMigrationSettings::containerMigrationHandledFingerprint.name));
    }
}

// Three notes: one with audio, one without any audio location, one whose
// audio file is gone. All three are merged; one reference stays as it was.
TEST_F(TranscriptStorageMigrationTest, mergesNotesCopiesAudioAndKeepsMissingReferences) {
    // The creation times 5000, 3000, 1000 and 2000 are out of order on purpose, so that the merged
    // order proves the sorting.
    const auto existing = files.note(5000);
    MigrationFixture::writeIndex(files.library(), {existing});
    const auto withAudio = files.noteWithAudio(3000, containerAudio(u"a.wav"_s));
    const auto withoutAudio = files.note(1000);
    const auto missingAudio = files.noteWithAudio(2000, containerAudio(u"gone.wav"_s), MessageSourceType::recorded,
                                                  false);
    MigrationFixture::writeIndex(files.containerLibrary(), {withAudio, withoutAudio, missingAudio});
    // Taken before the store is first made, so that reads during loading are covered by the
    // comparison as well.
    const QMap<QString, QByteArray> containerBefore = MigrationFixture::tree(files.legacyContainer());
    ASSERT_TRUE(store().legacyContainerMigrationPending());
    store().loadMessages();
    LogCapture log;

    // The count is of notes that lost the chance of a copy. The note without any audio reference
    // has nothing to copy and does not count.
    EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::partial(1));

    EXPECT_TRUE(log.contains(u"TranscriptStorage: 🔄 迁移 3 条消息 + 音频从 sandbox container..."_s));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ⚠️ Note "_s + StoredJson::uuidText(missingAudio->id())
                             + u" migrated without copying its audio (container_migration#missing_audio); original "
                               u"reference kept"_s));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ✅ 迁移完成: 3 消息 + 1 音频文件 (1 kept their original audio reference)"_s));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: container_migration=partial(1)"_s));
    EXPECT_EQ(store().messageIndexDiagnostics().fields().containerMigration,
              std::optional<QString>(u"container_migration=partial(1)"_s));

    const auto merged = files.indexNotes(files.library());
    // One note was there and three came in.
    ASSERT_EQ(merged.size(), 4);
    // Oldest first.
    EXPECT_EQ(merged[0]->id(), withoutAudio->id());
    // Creation times run 1000, 2000, 3000, 5000 from here: the note already in the library is
    // sorted in with the others, not kept in front.
    EXPECT_EQ(merged[1]->id(), missingAudio->id());
    EXPECT_EQ(merged[2]->id(), withAudio->id());
    EXPECT_EQ(merged[3]->id(), existing->id());
    EXPECT_EQ(MigrationFixture::pathOf(*merged[2]), libraryAudio(u"a.wav"_s));
    EXPECT_EQ(MigrationFixture::readFile(libraryAudio(u"a.wav"_s)),
              MigrationFixture::readFile(containerAudio(u"a.wav"_s)));
    // The reference still names the container, although no file is there, so the information is
    // not lost.
    EXPECT_EQ(merged[1]->audioFileURLString(), missingAudio->audioFileURLString());
    EXPECT_FALSE(merged[0]->audioFileURLString().has_value());

    QStringList expectedIDs{StoredJson::uuidText(withAudio->id()), StoredJson::uuidText(withoutAudio->id()), StoredJson::uuidText(missingAudio->id())};
    // The stored list is sorted, whatever the order of the notes in the index.
    expectedIDs.sort();
    EXPECT_EQ(migratedIDs(), expectedIDs);
    // A partial run counts as handled. The note without its audio is listed as migrated too, so
    // the next launch does not bring it in again.
    EXPECT_EQ(handledFingerprint(), containerIndexFingerprint(containerIndex(), files.fileOps));
    EXPECT_FALSE(store().legacyContainerMigrationPending());
    // The container is only ever read.
    EXPECT_EQ(MigrationFixture::tree(files.legacyContainer()), containerBefore);
    // No temporary file of a copy is left behind.
    EXPECT_EQ(QDir(files.library() + u"/Audio/Recorded"_s).entryList(QDir::Files | QDir::Hidden),
              QStringList{u"a.wav"_s});
}

TEST_F(TranscriptStorageMigrationTest, runningAgainImportsNothingTwice) {
    const auto first = files.noteWithAudio(1000, containerAudio(u"a.wav"_s));
    MigrationFixture::writeIndex(files.containerLibrary(), {first});
    store().loadMessages();
    // The later steps need a recorded fingerprint and ID list, so the test stops here if the first
    // run did not finish.
    ASSERT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));
    const QByteArray afterFirst = MigrationFixture::readFile(libraryIndex());
    LogCapture log;

    // Unchanged container index: not even read.
    const int opensBefore = files.fileOps.count(FileOps::Op::open);
    EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::notNeeded));
    EXPECT_EQ(files.fileOps.count(FileOps::Op::open), opensBefore);

    // The user deletes the merged note, and the earlier edition changes its
    // index: the note stays deleted.
    MigrationFixture::writeIndex(files.library(), {});
    const QByteArray emptied = MigrationFixture::readFile(libraryIndex());
    // The time lies before that of the file just written. The fingerprint is compared for
    // equality, so an older time counts as a change as well.
    touchContainerIndex(1'600'000'000);
    ASSERT_TRUE(store().legacyContainerMigrationPending());
    // The run does read the index this time, but finds the note's ID among the migrated ones and
    // has nothing to add.
    EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));
    EXPECT_EQ(MigrationFixture::readFile(libraryIndex()), emptied);
    // Guards the comparison above: the index with the note and the emptied one must differ, or
    // equality would prove nothing.
    EXPECT_NE(afterFirst, emptied);
    EXPECT_EQ(migratedIDs(), QStringList{StoredJson::uuidText(first->id())});
    // The new fingerprint replaces the old one even though no note was merged.
    EXPECT_EQ(handledFingerprint(), containerIndexFingerprint(containerIndex(), files.fileOps));
}

// With nothing new to merge the library index is left untouched, but the
// container index counts as handled.
TEST_F(TranscriptStorageMigrationTest, storesFingerprintWithoutWritingWhenNothingIsNew) {
    // Two different reasons to leave a note out: this one is in the library index, the next is
    // known just from the list of migrated IDs.
    const auto inLibrary = files.note(1000);
    const auto listedAsMigrated = files.note(2000);
    MigrationFixture::writeIndex(files.library(), {inLibrary});
    recordContainerMigratedMessageIDs({StoredJson::uuidText(listedAsMigrated->id())}, files.settings);
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        // The first round stores a fingerprint, so it is removed to have both rounds start from an
        // unhandled index.
        files.settings.remove(LegacyMigrationSettings::containerMigrationHandledFingerprint.name);
        MigrationFixture::writeIndex(files.containerLibrary(),
                                     empty ? QList<std::shared_ptr<Message>>{}
                                           : QList<std::shared_ptr<Message>>{inLibrary, listedAsMigrated});
        const QByteArray before = MigrationFixture::readFile(libraryIndex());
        // The index is replaced by a rename. The count also catches a rewrite with identical
        // bytes, which comparing the content would miss.
        const int renamesBefore = files.fileOps.count(FileOps::Op::rename);

        EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));
        EXPECT_EQ(MigrationFixture::readFile(libraryIndex()), before);
        EXPECT_EQ(files.fileOps.count(FileOps::Op::rename), renamesBefore);
        EXPECT_EQ(handledFingerprint(), containerIndexFingerprint(containerIndex(), files.fileOps));
        // The note found in the library was not migrated, so its ID is not added to the list.
        EXPECT_EQ(migratedIDs(), QStringList{StoredJson::uuidText(listedAsMigrated->id())});
    }
}

// An index that cannot be read or decoded is never acted on; nothing is
// recorded, so the next launch tries again.
TEST_F(TranscriptStorageMigrationTest, leavesEverythingUnchangedWhenAnIndexCannotBeRead) {
    // One way of failing, with the outcome, the state of the unreadable flag and a log line that
    // must appear. The flag is expected just for a container read that is refused, not for other
    // read errors or for trouble with the library index.
    struct Case {
        const char* name;
        // Runs after the store is made and the container index is written, so it may replace files
        // as well as plan faults.
        std::function<void(MigrationFixture&)> arrange;
        ContainerMigrationOutcome expected;
        bool unreadableFlag;
        QString line;
    };
    const Case cases[] = {
        {"container read refused", [](MigrationFixture& f) { f.fileOps.failNext(FileOps::Op::open, EACCES); },
         ContainerMigrationOutcome::of(Kind::readRefused), true,
         u"TranscriptStorage: ⚠️ Container messages not readable (posix#EACCES); nothing changed, retried next "
         u"launch"_s},
        {"container read fails", [](MigrationFixture& f) { f.fileOps.failNext(FileOps::Op::read, EIO); },
         ContainerMigrationOutcome::of(Kind::readFailed), false,
         u"TranscriptStorage: ⚠️ Container messages not readable (posix#EIO); nothing changed, retried next "
         u"launch"_s},
        {"container row undecodable",
         [](MigrationFixture& f) {
             // The first row is valid and the second is not. The whole index is turned down, since
             // merging the readable part would hide the rest once the index counted as handled.
             MigrationFixture::writeFile(f.containerLibrary() + u"/messages.json"_s,
                                         "[" + QJsonDocument(messageRowJson(*f.note(1))).toJson(QJsonDocument::Compact)
                                             + ",{\"id\":7}]");
         },
         ContainerMigrationOutcome::of(Kind::readFailed), false, u"TranscriptStorage: container_migration=read_failed"_s},
        {"library index undecodable",
         [](MigrationFixture& f) { MigrationFixture::writeFile(f.library() + u"/messages.json"_s, "[{\"broken"); },
         ContainerMigrationOutcome::of(Kind::targetUnreadable), false,
         u"TranscriptStorage: ❌ Cannot read target messages, aborting migration: json#invalid_json"_s},
        {"library index refused",
         [](MigrationFixture& f) {
             // A valid empty index, so the refused open is the sole reason for the failure.
             MigrationFixture::writeFile(f.library() + u"/messages.json"_s, "[]");
             // The container index is read first; the library index's open comes second.
             f.fileOps.failNext(FileOps::Op::open, EPERM, 1);
         },
         ContainerMigrationOutcome::of(Kind::targetUnreadable), false,
         u"TranscriptStorage: ❌ Cannot read target messages, aborting migration: posix#EPERM"_s},
        // An index that cannot even be looked at may still hold the library's notes.
        {"library index status fails",
         [](MigrationFixture& f) {
             MigrationFixture::writeFile(f.library() + u"/messages.json"_s, "[]");
             // Bound to the path and not to the order of calls, so a stat of the container index
             // is not affected.
             f.fileOps.failPath(FileOps::Op::stat, f.library() + u"/messages.json"_s, EIO);
         },
         ContainerMigrationOutcome::of(Kind::targetUnreadable), false,
         u"TranscriptStorage: ❌ Cannot read target messages, aborting migration: posix#EIO"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MigrationFixture local;
        QDir().mkpath(local.library());
        MigrationFixture::writeIndex(local.containerLibrary(),
                                     {local.noteWithAudio(1000, local.containerLibrary() + u"/Audio/Recorded/a.wav"_s)});
        auto localStore = local.makeStorage();
        // Comes after the store is made, so a one-time fault is still unused when the migration
        // starts.
        c.arrange(local);
        // Read after the arrangement, which may itself have written this index.
        const QByteArray libraryBefore = MigrationFixture::readFile(local.library() + u"/messages.json"_s);
        LogCapture log;

        EXPECT_EQ(localStore->migrateFromLegacyContainerIfNeeded(), c.expected);
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(localStore->legacyNotesUnreadable(), c.unreadableFlag);
        EXPECT_EQ(MigrationFixture::readFile(local.library() + u"/messages.json"_s), libraryBefore);
        // Even when the library index is the one at fault, no audio has been copied: both indexes
        // must be readable first.
        EXPECT_FALSE(QFile::exists(local.library() + u"/Audio/Recorded/a.wav"_s));
        EXPECT_FALSE(local.settings.contains(LegacyMigrationSettings::containerMigrationHandledFingerprint.name));
        EXPECT_TRUE(LegacyMigrationSettings::containerMigratedMessageIDs(local.settings).isEmpty());
        // Asking whether a migration is pending looks at files too, so remaining faults must not
        // sway the answer.
        local.fileOps.clearFaults();
        EXPECT_TRUE(localStore->legacyContainerMigrationPending());
    }
}

// A failed index write records nothing; the next run reuses the copies.
TEST_F(TranscriptStorageMigrationTest, retriesAfterAFailedWriteReusingCopies) {
    const auto migrated = files.noteWithAudio(1000, containerAudio(u"a.wav"_s));
    MigrationFixture::writeIndex(files.containerLibrary(), {migrated});
    // Makes the store before the fault is planned, so that the fault is left for the index write.
    store();
    // The copy moves into place with renameNoReplace; the index with rename.
    files.fileOps.failNext(FileOps::Op::rename, EIO);
    LogCapture log;

    EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::writeFailed));
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: ❌ Failed to write migrated messages, retried next launch: file#rename"_s), 1);
    // The new content gets the index's name by the rename, so a failure there leaves no index, not
    // a partial one.
    EXPECT_FALSE(QFile::exists(libraryIndex()));
    // Audio is copied before the index is written, and the copy stays for the next run.
    EXPECT_TRUE(QFile::exists(libraryAudio(u"a.wav"_s)));
    EXPECT_TRUE(migratedIDs().isEmpty());
    EXPECT_FALSE(handledFingerprint().has_value());

    const int copiesBefore = files.fileOps.count(FileOps::Op::renameNoReplace);
    // The fault was used up by the first run, so the same store now succeeds.
    EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));
    // Each new copy would end in this rename. The unchanged count shows that the existing file was
    // taken as it is.
    EXPECT_EQ(files.fileOps.count(FileOps::Op::renameNoReplace), copiesBefore);
    const auto merged = files.indexNotes(files.library());
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(MigrationFixture::pathOf(*merged[0]), libraryAudio(u"a.wav"_s));
}

// A file of the same name in the library counts as the copy; a copy that
// fails half-way leaves nothing under the destination name.
TEST_F(TranscriptStorageMigrationTest, neverOverwritesALibraryFileAndLeavesNoPartialCopy) {
    const auto present = files.noteWithAudio(1000, containerAudio(u"same.wav"_s));
    const auto failing = files.noteWithAudio(2000, containerAudio(u"big.wav"_s));
    MigrationFixture::writeIndex(files.containerLibrary(), {present, failing});
    // The content differs from the container's file on purpose, so that an overwrite would be
    // seen.
    MigrationFixture::writeFile(libraryAudio(u"same.wav"_s), "library's own");
    store();
    // The file already present needs no copy, so the first write through the file operations is
    // that of big.wav.
    files.fileOps.failNext(FileOps::Op::write, ENOSPC);

    EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::partial(1));
    EXPECT_EQ(MigrationFixture::readFile(libraryAudio(u"same.wav"_s)), "library's own");
    // Hidden files are listed too, so a leftover temporary file would fail the comparison.
    EXPECT_EQ(QDir(files.library() + u"/Audio/Recorded"_s).entryList(QDir::Files | QDir::Hidden),
              QStringList{u"same.wav"_s});
    const auto merged = files.indexNotes(files.library());
    ASSERT_EQ(merged.size(), 2);
    // The name alone decides: the note is linked to the library's file although its content is
    // another.
    EXPECT_EQ(MigrationFixture::pathOf(*MigrationFixture::byID(merged, present->id())), libraryAudio(u"same.wav"_s));
    // The failed copy leaves the note pointing at the container, where its audio still is.
    EXPECT_EQ(MigrationFixture::byID(merged, failing->id())->audioFileURLString(), failing->audioFileURLString());
}

// A meeting note brings its session folder; into a folder of that name
// already in the library only the missing entries go.
TEST_F(TranscriptStorageMigrationTest, bringsMeetingSessionFolders) {
    for (const bool folderInLibrary : {false, true}) {
        SCOPED_TRACE(folderInLibrary);
        MigrationFixture local;
        QDir().mkpath(local.library());
        // The audio file combined.wav is added by noteWithAudio() below. Together the entries
        // cover a plain file, a hidden one and one in a subfolder.
        const QString source = local.containerLibrary() + u"/Meetings/session-1"_s;
        MigrationFixture::writeFile(source + u"/manifest.json"_s, "{\"container\":true}");
        MigrationFixture::writeFile(source + u"/mic.wav"_s, "mic");
        MigrationFixture::writeFile(source + u"/.hidden"_s, "hidden");
        MigrationFixture::writeFile(source + u"/chunks/0001.pcm"_s, "chunk");
        const auto meeting = local.noteWithAudio(1000, source + u"/combined.wav"_s, MessageSourceType::meeting);
        MigrationFixture::writeIndex(local.containerLibrary(), {meeting});
        // The session folder changes place: Meetings in the container library becomes
        // Audio/Meetings here.
        const QString destination = local.library() + u"/Audio/Meetings/session-1"_s;
        // A manifest with other content, to show which of the two survives.
        if (folderInLibrary)
            MigrationFixture::writeFile(destination + u"/manifest.json"_s, "{\"library\":true}");
        const QMap<QString, QByteArray> containerBefore = MigrationFixture::tree(local.legacyContainer());
        auto localStore = local.makeStorage();

        EXPECT_EQ(localStore->migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));
        const auto merged = local.indexNotes(local.library());
        ASSERT_EQ(merged.size(), 1);
        EXPECT_EQ(MigrationFixture::pathOf(*merged[0]), destination + u"/combined.wav"_s);
        EXPECT_EQ(MigrationFixture::readFile(destination + u"/combined.wav"_s),
                  MigrationFixture::readFile(source + u"/combined.wav"_s));
        // When the folder exists, the library's manifest stays and the container's is not brought
        // over.
        EXPECT_EQ(MigrationFixture::readFile(destination + u"/manifest.json"_s),
                  folderInLibrary ? QByteArray("{\"library\":true}") : QByteArray("{\"container\":true}"));
        EXPECT_EQ(MigrationFixture::readFile(destination + u"/mic.wav"_s), "mic");
        // The chunks folder is missing in both rounds, so it comes along with its content either
        // way.
        EXPECT_EQ(MigrationFixture::readFile(destination + u"/chunks/0001.pcm"_s), "chunk");
        // Hidden entries come along only with the whole folder.
        EXPECT_EQ(QFile::exists(destination + u"/.hidden"_s), !folderInLibrary);
        // The session folder must be the sole entry, hidden ones included, so no temporary folder
        // of the copy may remain.
        EXPECT_EQ(QDir(local.library() + u"/Audio/Meetings"_s)
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{u"session-1"_s});
        EXPECT_EQ(MigrationFixture::tree(local.legacyContainer()), containerBefore);
    }
}

// Saves of the list in memory neither race the merge nor undo it: one
// already queued reaches the index before it is read, and one made from the
// list loaded before the merge is refused until the index is loaded again.
TEST_F(TranscriptStorageMigrationTest, mergedNotesSurviveConcurrentSaves) {
    const auto mine = files.note(5000);
    MigrationFixture::writeIndex(files.library(), {mine});
    const auto fromContainer = files.noteWithAudio(1000, containerAudio(u"a.wav"_s));
    MigrationFixture::writeIndex(files.containerLibrary(), {fromContainer});
    QList<std::shared_ptr<Message>> inMemory = store().loadMessages();
    ASSERT_EQ(inMemory.size(), 1);
    // The edit exists in memory alone at this point. It can reach the merged index just through a
    // save.
    inMemory[0]->setText(u"edited before the merge"_s);
    bool flushed = false;
    // What the composition root wires in: pending edits are saved first.
    files.flushPendingSaves = [&] {
        flushed = true;
        store().enqueueMessagesSave(inMemory);
    };
    // The next call builds a store with the hook in place. The notes are shared pointers and
    // outlive the store that loaded them.
    storage.reset();
    store().loadMessages();
    // Queued and not waited for: the migration has to let it finish before it reads the index.
    store().enqueueMessagesSave(inMemory);

    ASSERT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));
    EXPECT_TRUE(flushed);
    // This list still holds one note. Writing it now would drop the note just merged, so the store
    // refuses it.
    EXPECT_FALSE(store().saveMessages(inMemory, true));
    store().waitForPendingSaves();

    const auto onDisk = files.indexNotes(files.library());
    ASSERT_EQ(onDisk.size(), 2);
    ASSERT_TRUE(MigrationFixture::byID(onDisk, fromContainer->id()));
    // The edited text proves that the save went in before the merge, and the count of 2 that the
    // refused one did not go in after it.
    EXPECT_EQ(MigrationFixture::byID(onDisk, mine->id())->text(), u"edited before the merge"_s);

    // After the reload the merged list saves as usual.
    QList<std::shared_ptr<Message>> reloaded = store().loadMessages();
    ASSERT_EQ(reloaded.size(), 2);
    EXPECT_TRUE(store().saveMessages(reloaded, true));
    EXPECT_EQ(files.indexNotes(files.library()).size(), 2);
}

// The pending edit may be saved into the index's journal rather than into
// the index: the merge reads the index as the journal makes it.
TEST_F(TranscriptStorageMigrationTest, mergesTheSavesTheLibraryIndexHoldsInItsJournal) {
    files.indexJournalSmallestIndex = 1;
    QList<std::shared_ptr<Message>> mine;
    // Creation times run from 5000 to 5039, so the container note at 1000 is sorted in before
    // them.
    for (int n = 0; n < 40; ++n)
        mine.append(files.note(5000 + n));
    MigrationFixture::writeIndex(files.library(), mine);
    const auto fromContainer = files.noteWithAudio(1000, containerAudio(u"a.wav"_s));
    MigrationFixture::writeIndex(files.containerLibrary(), {fromContainer});
    QList<std::shared_ptr<Message>> inMemory;
    // Captures the list by reference. It is still empty here and is filled by the load below,
    // before the migration calls the hook.
    files.flushPendingSaves = [&] {
        inMemory[1]->setText(u"saved into the journal"_s);
        ASSERT_TRUE(store().saveMessages(inMemory, false));
        // Makes sure the edit did go to the journal, otherwise the test would not cover the case
        // it is meant for.
        ASSERT_TRUE(QFile::exists(libraryIndex() + u".journal"_s));
    };
    inMemory = store().loadMessages();
    ASSERT_EQ(inMemory.size(), 40);
    inMemory[0]->setText(u"saved whole"_s);
    // Saved before the migration starts, while the other edit is saved by the hook during it, so
    // the two reach the disk at different stages.
    ASSERT_TRUE(store().saveMessages(inMemory, false));
    ASSERT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));

    const QList<std::shared_ptr<Message>> reloaded = store().loadMessages();
    // The 40 notes of the library and the one from the container.
    ASSERT_EQ(reloaded.size(), 41);
    ASSERT_TRUE(MigrationFixture::byID(reloaded, fromContainer->id()));
    EXPECT_EQ(MigrationFixture::byID(reloaded, inMemory[0]->id())->text(), u"saved whole"_s);
    EXPECT_EQ(MigrationFixture::byID(reloaded, inMemory[1]->id())->text(), u"saved into the journal"_s);
    // The merged index now contains the journal's changes, so the journal must be gone and may not
    // be applied to the new index.
    EXPECT_FALSE(QFile::exists(libraryIndex() + u".journal"_s));
    // Also catches journals set aside under a longer name.
    EXPECT_TRUE(QDir(files.library()).entryList({u"messages.json.journal.*"_s}, QDir::Files).isEmpty());
}

TEST_F(TranscriptStorageMigrationTest, pendingOnlyForAnUnhandledContainerIndex) {
    EXPECT_FALSE(store().legacyContainerMigrationPending());
    QDir().mkpath(files.containerLibrary());
    // The folder alone is not enough, there must be an index in it.
    EXPECT_FALSE(store().legacyContainerMigrationPending());
    MigrationFixture::writeIndex(files.containerLibrary(), {});
    // An index without any notes is pending as well, until a run has recorded its fingerprint.
    EXPECT_TRUE(store().legacyContainerMigrationPending());
    EXPECT_EQ(store().migrateFromLegacyContainerIfNeeded(), ContainerMigrationOutcome::of(Kind::done));
    EXPECT_FALSE(store().legacyContainerMigrationPending());
    // With no notes to merge the run does not create a library index.
    EXPECT_FALSE(QFile::exists(libraryIndex()));
    // Moves the time back, before that of the file just written: a difference is enough, it need
    // not be newer.
    touchContainerIndex(1'500'000'000);
    EXPECT_TRUE(store().legacyContainerMigrationPending());
}

TEST_F(TranscriptStorageMigrationTest, refreshRecordsNotNeededWithoutARefusedContainerLibrary) {
    LogCapture log;
    // Fills in the diagnostics without a migration run. Unlike such a run, which logs its outcome
    // even when it is not needed, it must stay silent here.
    store().refreshLegacyContainerDiagnostics();
    EXPECT_EQ(store().messageIndexDiagnostics().fields().containerMigration,
              std::optional<QString>(u"container_migration=not_needed"_s));
    EXPECT_FALSE(store().legacyNotesUnreadable());
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
