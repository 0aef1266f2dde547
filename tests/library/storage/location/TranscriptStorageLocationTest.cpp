/*
 * Checks which folder the storage answers with for a given stored path and bookmark. A custom path
 * wins over the bookmark, which counts only while the path is empty or the default. A folder that
 * is there but unsuitable gives way to the default library, while a missing custom folder leaves
 * no library at all. Looking up the folder or syncing never rewrites a refused setting; the sync
 * reports the refusal in the log and, outside a test runner, in one alert. Verdicts are remembered
 * per storage object, so a test builds a new one to stand for a new launch.
 */
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "library/storage/location/LocationTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {


class TranscriptStorageLocation : public ::testing::Test {
protected:
    TranscriptStorageFixture fixture;

    // Sets the resolution and the recorded path to the same folder, as for an intact bookmark.
    // Tests about a bookmark that cannot be resolved skip this helper and fill in at most the
    // recorded path.
    void resolves(const QByteArray& bookmark, const QString& folder, bool stale = false) {
        fixture.bookmarks.resolutions.insert(bookmark, {QUrl::fromLocalFile(folder), stale});
        fixture.bookmarks.recordedPaths.insert(bookmark, folder);
    }
};

} // namespace

TEST_F(TranscriptStorageLocation, freshInstallationNamesTheDefaultFolderBeforeItExists) {
    auto storage = fixture.makeStorage();
    // Building the storage on empty settings writes the default path but creates no folder. The
    // base folder is therefore named while it is not yet usable.
    EXPECT_EQ(fixture.settings.values().value(kPathKey).toString(), fixture.defaultLibrary());
    EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
    EXPECT_FALSE(QFileInfo::exists(fixture.defaultLibrary()));
    EXPECT_FALSE(storage->hasUsableLibraryFolder());
    EXPECT_FALSE(storage->isLibraryInsideAppContainer());
}

TEST_F(TranscriptStorageLocation, startupDefaultLeavesAStoredChoiceAlone) {
    fixture.settings.seed(kBookmarkKey, QByteArray("old"));
    auto storage = fixture.makeStorage();
    // A bookmark alone already counts as a choice, so construction must not write the default path
    // beside it.
    EXPECT_FALSE(fixture.settings.values().contains(kPathKey));
    EXPECT_EQ(storage->baseDirectoryBookmark(), QByteArray("old"));
}

TEST_F(TranscriptStorageLocation, answersTheStoredPathByWhatIsThere) {
    const QString custom = fixture.root.path() + u"/media/usb/Murmurscribe"_s;
    struct Case {
        QString name;
        QString stored;
        bool createCustom;
        std::optional<QString> expected;
        bool usable;
    };
    // The usable column does not simply mean "exists". An unplugged custom folder yields no base
    // folder but still counts as usable, since the choice stands and the disk may return; the
    // absent default folder is named but counts as not usable. In the third row
    // ".../usb/Murmurscribe/../Murmurscribe/" is cleaned to ".../usb/Murmurscribe".
    const Case cases[] = {
        {u"existing custom folder"_s, custom, true, custom, true},
        {u"unplugged custom folder"_s, custom, false, std::nullopt, true},
        {u"custom folder written with dot segments"_s, custom + u"/../Murmurscribe/"_s, true, custom, true},
        {u"default folder with a trailing slash, absent"_s, fixture.defaultLibrary() + u"/"_s, false,
         fixture.defaultLibrary(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Rows share the disk, so without this the unplugged row would find the folder made by the
        // first row.
        QDir(custom).removeRecursively();
        if (c.createCustom)
            makeFolder(custom);
        fixture.settings.seed(kPathKey, c.stored);
        auto storage = fixture.makeStorage();
        EXPECT_EQ(storage->baseDirectoryURL(), c.expected);
        EXPECT_EQ(storage->hasUsableLibraryFolder(), c.usable);
    }
}

TEST_F(TranscriptStorageLocation, bookmarkCountsOnlyWhileThePathIsEmptyOrTheDefault) {
    const QString elsewhere = fixture.root.path() + u"/elsewhere"_s;
    const QString bookmarked = fixture.root.path() + u"/bookmarked"_s;
    makeFolder(elsewhere);
    makeFolder(bookmarked);
    resolves("bm", bookmarked);
    fixture.settings.seed(kBookmarkKey, QByteArray("bm"));

    fixture.settings.seed(kPathKey, elsewhere);
    auto storage = fixture.makeStorage();
    EXPECT_EQ(storage->baseDirectoryURL(), elsewhere);
    // Zero calls show that the bookmark is not even tried while a custom path is stored. The sync
    // below has to hold to the same rule, or it could replace that path.
    EXPECT_EQ(fixture.bookmarks.resolveCalls, 0);
    storage->syncStoredPathWithBookmark();
    EXPECT_EQ(fixture.bookmarks.resolveCalls, 0);
    EXPECT_EQ(fixture.settings.values().value(kPathKey).toString(), elsewhere);

    // Changed under the same storage: the precedence is worked out from the current settings at
    // each question. First the empty path and then the default path let the bookmark through.
    fixture.settings.seed(kPathKey, QString());
    EXPECT_EQ(storage->baseDirectoryURL(), bookmarked);
    EXPECT_EQ(fixture.bookmarks.open, QStringList{bookmarked}) << "a folder in use keeps its access";
    fixture.settings.seed(kPathKey, fixture.defaultLibrary());
    EXPECT_EQ(storage->baseDirectoryURL(), bookmarked);
    EXPECT_TRUE(storage->hasUsableLibraryFolder());
}

TEST_F(TranscriptStorageLocation, unresolvableBookmarkLeavesNoLibraryUnlessItPointsIntoARefusedContainer) {
    fixture.settings.seed(kBookmarkKey, QByteArray("gone"));
    auto storage = fixture.makeStorage();
    LogCapture log;
    EXPECT_EQ(storage->baseDirectoryURL(), std::nullopt);
    EXPECT_TRUE(log.contains(u"TranscriptStorage: 解析 bookmark 失败: cannot resolve"_s));
    // Still true although no folder was found: the user's choice is unavailable but has not been
    // replaced by the default.
    EXPECT_TRUE(storage->hasUsableLibraryFolder());

    // A container library whose folder cannot be written is refused.
    const QString containerLibrary = fixture.legacyContainer() + u"/Data/Documents/Murmurscribe"_s;
    makeFolder(containerLibrary);
    // The bookmark still does not resolve, but its recorded path now leads into the container.
    // That is enough to judge the folder and, once it is refused, to fall back to the default
    // library.
    fixture.bookmarks.recordedPaths.insert("gone", containerLibrary);
    fixture.fileOps.failNext(FileOps::Op::open, EACCES, 1);
    EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
    EXPECT_FALSE(storage->hasUsableLibraryFolder());
    EXPECT_TRUE(storage->isConfiguredLibraryInRefusedContainer());
}

TEST_F(TranscriptStorageLocation, resolvedBookmarkIntoARefusedContainerClosesItsAccessAndUsesTheDefault) {
    const QString containerLibrary = fixture.legacyContainer() + u"/Data/Documents/Murmurscribe"_s;
    makeFolder(containerLibrary);
    resolves("bm", containerLibrary);
    fixture.settings.seed(kBookmarkKey, QByteArray("bm"));
    auto storage = fixture.makeStorage();
    // Lets the read probe's open pass and fails the next one, which creates the write-check file.
    fixture.fileOps.failNext(FileOps::Op::open, EACCES, 1);
    EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
    // Resolving opened access to the folder. As the folder is then refused, that access must be
    // closed again, whereas a folder in use keeps it.
    EXPECT_TRUE(fixture.bookmarks.open.isEmpty());
    EXPECT_EQ(storage->legacyContainerLibraryURL(), containerLibrary);
}

TEST_F(TranscriptStorageLocation, settingsAnnounceOnlyRealChanges) {
    auto storage = fixture.makeStorage();
    QSignalSpy changed(storage.get(), &TranscriptStorage::settingsChanged);
    // These three calls set what is already in force, including "no bookmark" on settings that
    // have none, so they must not signal.
    storage->setBaseDirectoryPath(fixture.defaultLibrary());
    storage->setEnabled(true);
    storage->setBaseDirectoryBookmark(std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    storage->setBaseDirectoryBookmark(QByteArray("\x01\x02", 2));
    storage->setEnabled(false);
    storage->setLegacyDataMigrated(true);
    storage->setBaseDirectoryPath(u"/elsewhere"_s);
    // One signal for each of the four changes above: the bookmark, the enabled flag, the migration
    // flag and the path.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(storage->baseDirectoryBookmark(), QByteArray("\x01\x02", 2));
    EXPECT_FALSE(storage->isEnabled());
    EXPECT_TRUE(storage->legacyDataMigrated());
    // An empty byte array means the same as no bookmark: the key is removed and not stored empty.
    // As a bookmark was set before, this is a real change and brings the count to 5.
    storage->setBaseDirectoryBookmark(QByteArray());
    EXPECT_FALSE(fixture.settings.values().contains(kBookmarkKey));
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(TranscriptStorageLocation, readsABookmarkStoredAsBase64Text) {
    fixture.settings.seed(kBookmarkKey, u"AQI="_s);
    auto storage = fixture.makeStorage();
    EXPECT_EQ(storage->baseDirectoryBookmark(), QByteArray("\x01\x02", 2));
    // Text that is not valid Base64 must give no bookmark at all, not the bytes that happen to
    // decode.
    fixture.settings.seed(kBookmarkKey, u"not base64!"_s);
    EXPECT_EQ(storage->baseDirectoryBookmark(), std::nullopt);
}

// A stored folder that is a system or temporary folder, or one this user
// cannot write, gives way to the default library; the setting stays and the
// user hears of it once per launch.
TEST_F(TranscriptStorageLocation, refusedStoredFolderGivesWayToTheDefaultAndIsTold) {
    const QString temporaryLibrary = fixture.temporary + u"/lib"_s;
    makeFolder(temporaryLibrary);
    const QString linkToTemporary = fixture.root.path() + u"/linked"_s;
    ASSERT_TRUE(QFile::link(temporaryLibrary, linkToTemporary));
    const QString unwritable = fixture.root.path() + u"/locked/Murmurscribe"_s;
    makeFolder(unwritable);
    struct Case {
        QString stored;
        QString reason;
        std::function<void()> prepare;
    };
    // The link row shows that a folder is judged by where it leads and not only by its name. The
    // last row is an ordinary folder that fails only through its injected access fault; the 100
    // keeps that fault in force over the repeated calls.
    const Case cases[] = {
        {u"/"_s, u"file_system_root"_s, {}},
        {u"/proc/self/cwd"_s, u"system_folder"_s, {}},
        {temporaryLibrary, u"temporary_directory"_s, {}},
        {linkToTemporary, u"temporary_directory"_s, {}},
        {unwritable, u"not_readable_writable"_s,
         [this, unwritable] { fixture.fileOps.failPath(FileOps::Op::access, unwritable, EACCES, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Faults and alerts live in the shared fixture, so they are cleared before each row;
        // otherwise the alert count below would add up over the rows.
        fixture.fileOps.clearFaults();
        fixture.dialogs.clear();
        // Calling an empty std::function throws, and most rows have nothing to prepare.
        if (c.prepare)
            c.prepare();
        fixture.settings.seed(kPathKey, c.stored);
        auto storage = fixture.makeStorage();
        LogCapture log;

        EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
        EXPECT_FALSE(storage->hasUsableLibraryFolder());
        storage->syncStoredPathWithBookmark();
        // The second sync is deliberate: together with the base folder lookup it must still
        // produce just one log line and one alert.
        storage->syncStoredPathWithBookmark();

        EXPECT_EQ(fixture.settings.values().value(kPathKey).toString(), c.stored);
        // Only the beginning is compared, since the text of the path follows it.
        EXPECT_EQ(
            log.countStartingWith(u"[Storage] configured library folder refused (reason=%1 path="_s.arg(c.reason)), 1);
        ASSERT_EQ(fixture.dialogs.count(), 1);
        EXPECT_TRUE(fixture.dialogs.last().message.contains(libraryPathDisplayText(c.stored, fixture.home)));
        EXPECT_EQ(fixture.dialogs.last().buttons, QStringList{u"OK"_s});
    }
}

// The verdict on a folder is taken once a launch: a drive that refuses
// writing for a moment later on keeps being the library.
TEST_F(TranscriptStorageLocation, anAcceptedFolderStaysTheLibraryWhenItsAccessFailsLater) {
    const QString own = fixture.root.path() + u"/drive/Murmurscribe"_s;
    makeFolder(own);
    fixture.settings.seed(kPathKey, own);
    auto storage = fixture.makeStorage();
    // Takes the verdict while the folder is still writable, so it has to come before the fault is
    // set.
    ASSERT_EQ(storage->baseDirectoryURL(), own);

    fixture.fileOps.failPath(FileOps::Op::access, own, EACCES, 100);
    // Every access call would fail by now, so the unchanged answer comes from the remembered
    // verdict. A storage built after the fault would refuse the folder.
    EXPECT_EQ(storage->baseDirectoryURL(), own);
    EXPECT_TRUE(storage->hasUsableLibraryFolder());
}

TEST_F(TranscriptStorageLocation, bookmarkOfARefusedFolderIsNeitherUsedNorTurnedIntoAPath) {
    const QString temporaryLibrary = fixture.temporary + u"/bookmarked"_s;
    makeFolder(temporaryLibrary);
    resolves("bm", temporaryLibrary);
    fixture.settings.seed(kBookmarkKey, QByteArray("bm"));
    auto storage = fixture.makeStorage();
    LogCapture log;

    EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
    EXPECT_TRUE(fixture.bookmarks.open.isEmpty());
    // The sync resolves the bookmark too, but a refused folder must not be stored as the path. The
    // bookmark stays, the path key stays absent, and the access opened on the way is closed again.
    storage->syncStoredPathWithBookmark();

    EXPECT_EQ(storage->baseDirectoryBookmark(), QByteArray("bm"));
    EXPECT_FALSE(fixture.settings.values().contains(kPathKey));
    EXPECT_TRUE(fixture.bookmarks.open.isEmpty());
    // The lookup and the sync both meet the refused folder, yet it is reported once.
    EXPECT_EQ(log.countStartingWith(u"[Storage] configured library folder refused (reason=temporary_directory "_s), 1);
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: 已保存路径: "_s), 0);
}

TEST_F(TranscriptStorageLocation, defaultAndMissingFoldersAreNeverRefused) {
    // A home in a temporary folder still has its default library.
    fixture.documents = fixture.temporary + u"/home/Documents"_s;
    // The default library now lies below the temporary folder, a place that would get a custom
    // folder refused. The default is exempt, as there is nothing further to fall back to.
    makeFolder(fixture.defaultLibrary());
    auto storage = fixture.makeStorage();
    LogCapture log;
    EXPECT_EQ(storage->baseDirectoryURL(), fixture.defaultLibrary());
    storage->syncStoredPathWithBookmark();

    // A missing folder is an unplugged disk: unavailable, not replaced.
    fixture.settings.seed(kPathKey, fixture.temporary + u"/unplugged/Murmurscribe"_s);
    // This path is also below the temporary folder, but nothing exists there, and that settles it
    // before the location is judged. The bookmark fallback works the other way round and refuses
    // such a path for its location.
    EXPECT_EQ(storage->baseDirectoryURL(), std::nullopt);
    EXPECT_TRUE(storage->hasUsableLibraryFolder());
    storage->syncStoredPathWithBookmark();

    EXPECT_EQ(log.countStartingWith(u"[Storage] configured library folder refused"_s), 0);
    EXPECT_EQ(fixture.dialogs.count(), 0);
}

TEST_F(TranscriptStorageLocation, refusedFolderIsToldWithoutAnAlertUnderATestHost) {
    fixture.hostedByTestRunner = true;
    fixture.settings.seed(kPathKey, u"/"_s);
    auto storage = fixture.makeStorage();
    LogCapture log;
    storage->syncStoredPathWithBookmark();
    // The log line is still written under a test runner; just the alert is left out, as no one
    // could answer it.
    EXPECT_EQ(log.countStartingWith(u"[Storage] configured library folder refused (reason=file_system_root path=/)"_s),
              1);
    EXPECT_EQ(fixture.dialogs.count(), 0);
}
