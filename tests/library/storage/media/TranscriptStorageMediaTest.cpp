/*
 * Checks where TranscriptStorage puts the media of each message source and which files it accepts
 * as belonging to a note. The folder tests compare paths, permissions and injected mkdir errors,
 * and follow the fallback into the Documents folder. The ownership tests go by path: a file counts
 * only when, after links are resolved, it lies directly in one of its source's folders. Several
 * cases repeat a question with the library unplugged, where the answer must be an error, an empty
 * list or nullopt and nothing may be created.
 */
#include "library/storage/TranscriptStorage.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "library/storage/StorageError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Unlike the deletion fixture this one does not create the library, so a test can watch it being
// made from nothing.
struct MediaFixture : TranscriptStorageFixture {
    std::unique_ptr<TranscriptStorage> storage = makeStorage();

    // Makes the library unavailable: a custom folder on a volume that is gone.
    void unplugLibrary() { storage->setBaseDirectoryPath(root.path() + u"/unplugged/Library"_s); }
    // Creates the library as a side effect. Tests about folder creation use defaultLibrary()
    // instead, which leaves the disk alone.
    QString library() {
        QDir().mkpath(defaultLibrary());
        return canonical(defaultLibrary());
    }
};

} // namespace

TEST(TranscriptStorageMedia, audioDirectoryCreatesTheFolderOfEachSourceWithItsParents) {
    const std::pair<MessageSourceType, QString> cases[] = {
        {MessageSourceType::fnQuick, u"Quick"_s},
        {MessageSourceType::recorded, u"Recorded"_s},
        {MessageSourceType::imported, u"Imported"_s},
        {MessageSourceType::meeting, u"Meetings"_s},
    };
    // A new fixture for each source, so that the library and Audio folders are made afresh every
    // time and their permissions are checked too.
    for (const auto& [source, subfolder] : cases) {
        SCOPED_TRACE(subfolder.toStdString());
        MediaFixture f;
        ASSERT_FALSE(QFileInfo::exists(f.defaultLibrary()));
        const QString folder = f.storage->audioDirectory(source);
        EXPECT_EQ(folder, f.defaultLibrary() + u"/Audio/"_s + subfolder);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // Private to the user, the library folder made on the way included.
        for (const QString& made : {f.defaultLibrary(), f.defaultLibrary() + u"/Audio"_s, folder}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
            // The mask drops the file type bits but keeps set-id and sticky, so the folder must be
            // exactly 0700 with no extra bit.
            EXPECT_EQ(info.st_mode & 07777, 0700u) << made.toStdString();
        }
    }
}

// A missing library must not be recreated at its old path: that would put recordings in a new
// folder where the volume used to be.
TEST(TranscriptStorageMedia, audioDirectoryWithoutLibraryFailsWithDirectoryNotAvailable) {
    MediaFixture f;
    f.unplugLibrary();
    try {
        f.storage->audioDirectory(MessageSourceType::recorded);
        FAIL() << "no error";
    } catch (const StorageError& error) {
        EXPECT_EQ(error.kind(), StorageError::Kind::directoryNotAvailable);
    }
    EXPECT_FALSE(QFileInfo::exists(f.root.path() + u"/unplugged"_s));
}

// Only a refused permission inside the Documents folder brings up the explanation.
TEST(TranscriptStorageMedia, folderCreationFailureIsThrownAsWriteError) {
    // Pairs each error number with whether the explanation is expected. A full disk is a write
    // error like the others but has nothing to do with access.
    const std::pair<int, bool> cases[] = {{EACCES, true}, {EPERM, true}, {ENOSPC, false}};
    for (const auto& [errorNumber, explains] : cases) {
        SCOPED_TRACE(errorNumber);
        MediaFixture f;
        // One mkdir is let through, the one for the library folder, and the next, for Audio,
        // fails. The last two checks of the loop confirm exactly that state.
        f.fileOps.failNext(FileOps::Op::mkdir, errorNumber, 1);
        LogCapture log;
        try {
            f.storage->audioDirectory(MessageSourceType::imported);
            // Unlike FAIL(), this does not leave the test, so the log and folder checks still run.
            ADD_FAILURE() << "no error";
        } catch (const StorageError& error) {
            EXPECT_EQ(error.kind(), StorageError::Kind::writeError);
            ASSERT_TRUE(error.failure());
            EXPECT_EQ(error.failure()->errorNumber, errorNumber);
            EXPECT_EQ(error.failure()->domain, u"posix"_s);
        }
        EXPECT_EQ(log.contains(u"[Storage] Documents access denied — showing the one-per-launch explanation"_s),
                  explains);
        EXPECT_TRUE(QFileInfo(f.defaultLibrary()).isDir());
        EXPECT_FALSE(QFileInfo::exists(f.defaultLibrary() + u"/Audio"_s));
    }
}

// An existing entry is accepted whatever it is. Even a plain file at the path raises no error, so
// returning normally does not prove that a folder is there.
TEST(TranscriptStorageMedia, ensureDirectoryExistsLeavesAnythingAlreadyThere) {
    MediaFixture f;
    const QString file = f.root.path() + u"/taken"_s;
    writeTestFile(file, "kept");
    f.storage->ensureDirectoryExists(file);
    f.storage->ensureDirectoryExists(f.root.path());
    EXPECT_EQ(f.fileOps.count(FileOps::Op::mkdir), 0);
    EXPECT_EQ(readTestFile(file), QByteArray("kept"));
}

TEST(TranscriptStorageMedia, quickNotesOwnOnlyFilesDirectlyInTheirRoots) {
    MediaFixture f;
    const QString lib = f.library();
    struct Case {
        QString path;
        std::optional<QString> ownedBy;
    };
    // None of these files is created, so ownership is decided from the path and does not need the
    // file to exist. The fourth case is the root itself, whose parent is Audio and not a root.
    const Case cases[] = {
        {lib + u"/Audio/Quick/a.m4a"_s, lib + u"/Audio/Quick"_s},
        {lib + u"/Quick/a.m4a"_s, lib + u"/Quick"_s},
        {lib + u"/Audio/Quick/sub/a.m4a"_s, std::nullopt},
        {lib + u"/Audio/Quick"_s, std::nullopt},
        {lib + u"/Audio/Recorded/a.m4a"_s, std::nullopt},
        {lib + u"/a.m4a"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<OwnedMediaFile> owned = f.storage->ownedMediaFile(c.path, MessageSourceType::fnQuick);
        EXPECT_EQ(owned ? std::optional(owned->rootURL) : std::nullopt, c.ownedBy);
        EXPECT_EQ(f.storage->ownedMediaURL(c.path, MessageSourceType::fnQuick),
                  c.ownedBy ? std::optional(c.path) : std::nullopt);
    }
}

// The link lies outside the library, but its target lies in an imported root. Ownership is decided
// on the target, and the target's path is returned, so a later removal would reach the file and
// not the link.
TEST(TranscriptStorageMedia, ownedMediaUrlIsTheResolvedFile) {
    MediaFixture f;
    const QString lib = f.library();
    writeTestFile(lib + u"/Audio/Imported/clip.wav"_s);
    QFile::link(lib + u"/Audio/Imported/clip.wav"_s, f.root.path() + u"/shortcut.wav"_s);
    EXPECT_EQ(f.storage->ownedMediaURL(f.root.path() + u"/shortcut.wav"_s, MessageSourceType::imported),
              lib + u"/Audio/Imported/clip.wav"_s);
}

TEST(TranscriptStorageMedia, meetingNotesOwnNothing) {
    MediaFixture f;
    const QString lib = f.library();
    // nullopt says that this source never owns media through this route, which is different from
    // the empty list given when the library is missing.
    EXPECT_EQ(f.storage->ownedMediaRoots(MessageSourceType::meeting), std::nullopt);
    EXPECT_EQ(f.storage->ownedMediaFile(lib + u"/Audio/Meetings/a.m4a"_s, MessageSourceType::meeting), std::nullopt);
    EXPECT_EQ(f.storage->meetingMediaRoots(), QStringList({lib + u"/Audio/Meetings"_s, lib + u"/Meetings"_s}));
}

// The order is part of the result: the current folder comes first, the older one second.
TEST(TranscriptStorageMedia, rootsAreTheAudioFolderThenTheOlderFolder) {
    MediaFixture f;
    const QString lib = f.library();
    EXPECT_EQ(f.storage->ownedMediaRoots(MessageSourceType::recorded),
              QStringList({lib + u"/Audio/Recorded"_s, lib + u"/Recorded"_s}));
}

TEST(TranscriptStorageMedia, withoutLibraryNothingIsOwned) {
    MediaFixture f;
    f.unplugLibrary();
    // An empty list and not nullopt: the source does have roots, there is just no library to hold
    // them now.
    EXPECT_EQ(f.storage->ownedMediaRoots(MessageSourceType::fnQuick), QStringList());
    EXPECT_EQ(f.storage->meetingMediaRoots(), QStringList());
    EXPECT_EQ(f.storage->ownedMediaFile(f.defaultLibrary() + u"/Audio/Quick/a.m4a"_s, MessageSourceType::fnQuick),
              std::nullopt);
}

TEST(TranscriptStorageMedia, storageDirectoryIsTheAudioFolder) {
    MediaFixture f;
    EXPECT_EQ(f.storage->storageDirectory(MessageSourceType::recorded), f.defaultLibrary() + u"/Audio/Recorded"_s);
    EXPECT_TRUE(QFileInfo(f.defaultLibrary() + u"/Audio/Recorded"_s).isDir());
}

// With no calls let through, the very first mkdir fails. The fallback path leaves out the Audio
// level and is only named, not made.
TEST(TranscriptStorageMedia, storageDirectoryFallsBackToTheDocumentsFolderWithoutCreatingIt) {
    MediaFixture f;
    f.fileOps.failNext(FileOps::Op::mkdir, EACCES);
    EXPECT_EQ(f.storage->storageDirectory(MessageSourceType::fnQuick), f.documents + u"/Murmurscribe/Quick"_s);
    EXPECT_FALSE(QFileInfo::exists(f.documents + u"/Murmurscribe"_s));
}

// Clean-ups remove files from this folder, so the Documents fallback counts
// only where it lies inside the library itself.
TEST(TranscriptStorageMedia, libraryStorageDirectoryLiesInsideTheLibrary) {
    MediaFixture f;
    EXPECT_EQ(f.storage->libraryStorageDirectory(MessageSourceType::imported),
              f.defaultLibrary() + u"/Audio/Imported"_s);

    // The default library is the Documents folder's own: its fallback is inside.
    QDir().mkpath(f.defaultLibrary() + u"/Imported"_s);
    f.fileOps.failNext(FileOps::Op::mkdir, EACCES);
    EXPECT_EQ(f.storage->libraryStorageDirectory(MessageSourceType::fnQuick), f.defaultLibrary() + u"/Quick"_s);

    const QString custom = f.root.path() + u"/Elsewhere/Library"_s;
    QDir().mkpath(custom);
    f.storage->setBaseDirectoryPath(custom);
    f.fileOps.failNext(FileOps::Op::mkdir, EACCES);
    // Confirms that the fallback still points into the default library after the base folder has
    // moved, which the next check relies on.
    ASSERT_EQ(f.storage->storageDirectory(MessageSourceType::imported), f.defaultLibrary() + u"/Imported"_s);
    // Armed again because the call above used up the previous error.
    f.fileOps.failNext(FileOps::Op::mkdir, EACCES);
    EXPECT_EQ(f.storage->libraryStorageDirectory(MessageSourceType::imported), std::nullopt);
    // No error is armed now, so the same call makes the folder in the custom library and answers
    // with it.
    EXPECT_EQ(f.storage->libraryStorageDirectory(MessageSourceType::imported), custom + u"/Audio/Imported"_s);
}

// The Documents fallback covers a folder that cannot be created, not a library that is gone.
TEST(TranscriptStorageMedia, storageDirectoryWithoutLibraryIsNone) {
    MediaFixture f;
    f.unplugLibrary();
    EXPECT_EQ(f.storage->storageDirectory(MessageSourceType::imported), std::nullopt);
}
