/*
 * Drives a folder choice from the open panel to the stored path. The storage turns the chosen
 * folder into a library folder, either itself or a subfolder, checks that place, flushes pending
 * saves to the old library and only then stores the new path. A cancelled, refused or failed
 * choice leaves the stored path as it was. The completion may come later than the choice, because
 * a refusal first waits for its alert to be answered unless a test runner hosts the program.
 */
#include "core/Redaction.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/storage/location/LocationTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "library/storage/index/IndexTestNotes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {


class TranscriptStorageFolderPicker : public ::testing::Test {
protected:
    TranscriptStorageFixture fixture;
    // Empty until the completion has run, then true if a path was stored and false if not. The
    // empty state is what lets a test see that the completion is still waiting for an alert. A
    // test that picks more than once must reset it in between.
    std::optional<bool> answer;

    // Opens the panel first and answers it afterwards; an empty choice cancels it. The completion
    // writes to a member of the test and not to a local, so it may still run after this method has
    // returned. Callers that ignore the result destroy the storage at once.
    std::unique_ptr<TranscriptStorage> pick(const std::optional<QString>& chosen) {
        auto storage = fixture.makeStorage();
        storage->selectStorageDirectory([this](bool stored) { answer = stored; });
        if (chosen)
            fixture.dialogs.choose(*chosen);
        else
            fixture.dialogs.cancelFolderPanel();
        return storage;
    }
    QString storedPath() const { return fixture.settings.values().value(kPathKey).toString(); }
};

} // namespace

TEST_F(TranscriptStorageFolderPicker, panelStartsInTheCurrentLibraryOrTheStoredPath) {
    const QString missing = fixture.root.path() + u"/gone/Murmurscribe"_s;
    fixture.settings.seed(kPathKey, missing);
    auto storage = fixture.makeStorage();
    storage->selectStorageDirectory({});
    ASSERT_EQ(fixture.dialogs.folderPanelCount(), 1);
    // The folder does not exist, and the panel is still asked to start there.
    EXPECT_EQ(fixture.dialogs.lastFolderPanel().startFolder, missing);
    EXPECT_FALSE(fixture.dialogs.lastFolderPanel().title.isEmpty());
    EXPECT_EQ(fixture.dialogs.lastFolderPanel().message, u"Choose where to save transcripts"_s);

    // Changed under a living storage: the second panel must read the setting again and not reuse
    // the first start folder.
    fixture.settings.seed(kPathKey, fixture.defaultLibrary());
    storage->selectStorageDirectory({});
    EXPECT_EQ(fixture.dialogs.lastFolderPanel().startFolder, fixture.defaultLibrary());
}

TEST_F(TranscriptStorageFolderPicker, cancelledPanelChangesNothing) {
    pick(std::nullopt);
    // An empty optional does not equal false, so this also proves that the completion ran.
    EXPECT_EQ(answer, false);
    // Building the storage on empty settings already wrote the default path, which is why it is
    // found here and not an empty string.
    EXPECT_EQ(storedPath(), fixture.defaultLibrary());
}

TEST_F(TranscriptStorageFolderPicker, chooseFolderNamedLikeTheLibraryInAnyCase) {
    // The name is matched without regard to case, so the folder itself becomes the library and no
    // subfolder is added. The stored path keeps the spelling on disk.
    const QString chosen = fixture.root.path() + u"/disk/murmurSCRIBE"_s;
    makeFolder(chosen);
    // A bookmark from an earlier choice must go when a folder is picked, leaving the path as the
    // one record of the library.
    fixture.settings.seed(kBookmarkKey, QByteArray("old"));
    fixture.settings.seed(kPathKey, fixture.defaultLibrary());
    LogCapture log;
    pick(chosen);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(storedPath(), chosen);
    EXPECT_FALSE(fixture.settings.values().contains(kBookmarkKey));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ✅ 用户选择的文件夹名为 Murmurscribe，直接使用: "_s
                             + redactedPath(chosen, fixture.home)));
}

TEST_F(TranscriptStorageFolderPicker, parentFolderUsesItsExistingLibraryOrCreatesOne) {
    const QString parent = fixture.root.path() + u"/disk"_s;
    makeFolder(parent + u"/Murmurscribe/Audio"_s);
    LogCapture log;
    pick(parent);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(storedPath(), parent + u"/Murmurscribe"_s);
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ✅ 发现现有 Murmurscribe 子文件夹，使用: "_s
                             + redactedPath(parent + u"/Murmurscribe"_s, fixture.home)));

    const QString fresh = fixture.root.path() + u"/fresh"_s;
    makeFolder(fresh);
    // The first pick left true behind; without the reset the check below would pass even if the
    // second completion never ran.
    answer.reset();
    pick(fresh);
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(QFileInfo(fresh + u"/Murmurscribe"_s).isDir());
    EXPECT_EQ(storedPath(), fresh + u"/Murmurscribe"_s);
    EXPECT_TRUE(log.contains(u"TranscriptStorage: 📁 新位置，将创建: "_s
                             + redactedPath(fresh + u"/Murmurscribe"_s, fixture.home)));
}

TEST_F(TranscriptStorageFolderPicker, pendingSavesReachTheOldFolderBeforeTheNewPathIsStored) {
    const QString chosen = fixture.root.path() + u"/next/Murmurscribe"_s;
    makeFolder(chosen);
    std::optional<QString> pathDuringFlush;
    // Samples the setting at the moment of the flush. If the flush never happened the variable
    // stays empty and the comparison fails too, so one check covers both the call and its order.
    fixture.flushPendingSaves = [&] { pathDuringFlush = storedPath(); };
    pick(chosen);
    EXPECT_EQ(pathDuringFlush, fixture.defaultLibrary());
    EXPECT_EQ(storedPath(), chosen);
}

// A folder the library moves away from is left to other programs (a copy,
// an older build): its index is whole in its file, not half in a journal.
TEST_F(TranscriptStorageFolderPicker, theOldFoldersIndexIsLeftWholeWithoutItsJournal) {
    // Lowers the size from which an index is journaled, so that 40 notes are already enough.
    fixture.indexJournalSmallestIndex = 1;
    const QString old = fixture.defaultLibrary();
    makeFolder(old);
    auto storage = fixture.makeStorage();
    storage->setLoadedIndexFolder(old);
    QList<std::shared_ptr<Message>> notes = makeNotes(40);
    ASSERT_TRUE(storage->saveMessages(notes, false));
    notes[4]->setTitle(u"Saved to the journal"_s);
    // The first save lays down the index. Changing one title out of 40 and saving again leaves a
    // journal file beside it, which is the state the move has to clean up.
    ASSERT_TRUE(storage->saveMessages(notes, false));
    ASSERT_TRUE(QFile::exists(old + u"/messages.json.journal"_s));

    const QString chosen = fixture.root.path() + u"/next/Murmurscribe"_s;
    makeFolder(chosen);
    // The helper would build a second storage, but the one that wrote the journal must make the
    // move.
    storage->selectStorageDirectory([this](bool stored) { answer = stored; });
    fixture.dialogs.choose(chosen);
    ASSERT_EQ(answer, true);
    EXPECT_EQ(storedPath(), chosen);
    EXPECT_FALSE(QFile::exists(old + u"/messages.json.journal"_s));
    // A missing journal could also mean that its change was thrown away. Reading row 4 back from
    // the index shows that the new title was merged before the journal was removed.
    QFile index(old + u"/messages.json"_s);
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(index.readAll()).array();
    ASSERT_EQ(rows.size(), notes.size());
    EXPECT_EQ(rows[4].toObject().value(u"title"_s).toString(), u"Saved to the journal"_s);
}

TEST_F(TranscriptStorageFolderPicker, folderThatCannotBeCreatedIsNotStored) {
    const QString parent = fixture.root.path() + u"/locked"_s;
    makeFolder(parent);
    fixture.fileOps.failNext(FileOps::Op::mkdir, EACCES);
    bool flushed = false;
    fixture.flushPendingSaves = [&] { flushed = true; };
    LogCapture log;
    pick(parent);
    EXPECT_EQ(answer, false);
    // Creating the folder comes before the flush, so a move that fails this early does not touch
    // the pending saves.
    EXPECT_FALSE(flushed);
    EXPECT_EQ(storedPath(), fixture.defaultLibrary());
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ❌ Cannot write to "_s
                             + redactedPath(parent + u"/Murmurscribe"_s, fixture.home) + u": EACCES"_s));
}

TEST_F(TranscriptStorageFolderPicker, refusesEveryFolderInsideTheEarlierEditionsContainer) {
    // Writable, so the container verdict would accept it; the picker refuses it anyway.
    const QString containerDocuments = fixture.legacyContainer() + u"/Data/Documents"_s;
    makeFolder(containerDocuments + u"/Murmurscribe"_s);
    LogCapture log;
    // The choice is the Documents folder above the library, so the refusal covers the container as
    // a whole and not just the library path.
    pick(containerDocuments);
    EXPECT_EQ(answer, std::nullopt) << "the completion waits for the alert";
    ASSERT_EQ(fixture.dialogs.count(), 1);
    EXPECT_EQ(fixture.dialogs.last().message,
              u"This folder belongs to an earlier edition of Murmurscribe. Choose another folder."_s);
    EXPECT_EQ(fixture.dialogs.last().buttons, QStringList{u"OK"_s});
    // The storage was destroyed when the ignored result of the pick went away, so answering the
    // alert must reach the completion without it.
    fixture.dialogs.press(0);
    EXPECT_EQ(answer, false);
    EXPECT_EQ(storedPath(), fixture.defaultLibrary());
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ⚠️ Refused a storage folder inside the App Store build's container"_s));
}

TEST_F(TranscriptStorageFolderPicker, refusesTheContainerWithoutAnAlertUnderATestHost) {
    // Set before the pick, because the storage is built in there. With no alert to wait for, the
    // completion has its answer by the time the pick returns.
    fixture.hostedByTestRunner = true;
    pick(fixture.legacyContainer());
    EXPECT_EQ(answer, false);
    EXPECT_EQ(fixture.dialogs.count(), 0);
}

// The picker takes no folder that the next start would set aside.
TEST_F(TranscriptStorageFolderPicker, refusesSystemTemporaryAndUnwritableFolders) {
    const QString writable = fixture.root.path() + u"/own"_s;
    makeFolder(writable);
    struct Case {
        QString chosen;
        QString target;
        QString reason;
    };
    // The target is the chosen folder with the library name added, and the verdict concerns that
    // place. The second row goes through a link that leads to the working directory, so a check of
    // the resolved path alone would miss that it was named below /proc.
    const Case cases[] = {
        {fixture.temporary, fixture.temporary + u"/Murmurscribe"_s, u"temporary_directory"_s},
        {u"/proc/self/cwd"_s, u"/proc/self/cwd/Murmurscribe"_s, u"system_folder"_s},
        {writable, writable + u"/Murmurscribe"_s, u"not_readable_writable"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        fixture.dialogs.clear();
        fixture.fileOps.clearFaults();
        // Applies to every row, yet the first two must still report their location as the reason.
        // The location check therefore comes before the access check.
        fixture.fileOps.failPath(FileOps::Op::access, c.target, EACCES);
        answer.reset();
        LogCapture log;

        pick(c.chosen);

        EXPECT_EQ(answer, std::nullopt) << "the completion waits for the alert";
        ASSERT_EQ(fixture.dialogs.count(), 1);
        EXPECT_EQ(fixture.dialogs.last().message,
                  u"This folder cannot hold your transcripts: it is a system or temporary folder, or you cannot write "
                  u"to it. Choose another folder."_s);
        fixture.dialogs.press(0);
        EXPECT_EQ(answer, false);
        EXPECT_EQ(storedPath(), fixture.defaultLibrary());
        EXPECT_TRUE(log.contains(u"TranscriptStorage: ⚠️ Refused a storage folder (reason=%1)"_s.arg(c.reason)));
        // The unwritable row is exempt, so its target may be created before it is refused; the
        // other two must be turned down before anything is made.
        if (c.reason != u"not_readable_writable") {
            EXPECT_FALSE(QFileInfo::exists(c.target)) << "nothing is created in a refused place";
        }
    }
}

TEST_F(TranscriptStorageFolderPicker, refusesATemporaryFolderWithoutAnAlertUnderATestHost) {
    fixture.hostedByTestRunner = true;
    pick(fixture.temporary);
    EXPECT_EQ(answer, false);
    EXPECT_EQ(fixture.dialogs.count(), 0);
    EXPECT_EQ(storedPath(), fixture.defaultLibrary());
}
