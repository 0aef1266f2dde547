/*
 * Checks a model store's on-disk behaviour against a real temporary folder: the verified check,
 * marker removal, the status line, the archive check, staging clean-up and the install lock. The
 * fixture writes a model tree, derives the spec from those same files and the marker from that
 * spec, so each test starts from a state the store accepts and then disturbs it. The store works
 * through a file operations object that can inject errors and count calls, while the tests prepare
 * and inspect the disk without it, so their own access disturbs neither faults nor counts.
 */
#include "speakers/store/Nemotron3ModelStore.h"

#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/speakers/Nemotron3ModelArchive.h"
#include "speakers/store/Nemotron3ModelError.h"
#include "speakers/store/SpeakerModelLastCheck.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// An installed speaker model written straight into a store's model folder,
// with its marker, as a finished install leaves it.
class Nemotron3ModelStoreTest : public ::testing::Test {
protected:
    // The order matters: the files must exist before the entries are read from the folder, and the
    // marker is built from the spec, so it comes after every field has been set.
    void SetUp() override {
        writeNemotron3ModelFiles(modelFolder());
        spec.archiveName = Nemotron3ModelSpec::kArchiveName.toString();
        spec.archiveURL = QUrl(u"https://127.0.0.1/DiarizerNemotron3-c128w8a8-20261102.zip"_s);
        // The digest and the byte count describe the same seven bytes, "archive". The archive
        // check test writes exactly that text to get a file that passes both comparisons.
        spec.archiveSHA256 = nemotron3TestSha256("archive");
        spec.archiveByteCount = 7;
        spec.entries = nemotron3EntriesOfFolder(modelFolder());
        writeMarker(Nemotron3ModelStore::VerifiedMarker::forSpec(spec).toJson());
    }

    QString modelFolder() const { return store.modelDirectory(); }
    QString markerPath() const { return modelFolder() + u"/.murmurscribe-verified-v1.json"_s; }
    void writeMarker(const QByteArray& json) const { nemotron3TestWriteFile(markerPath(), json); }
    bool verified() const { return store.isInstalledAndVerified(modelFolder(), spec); }
    // The index follows the order of entryPaths(), and at() requires it to be in range.
    QString file(int index) const { return modelFolder() + u'/' + Nemotron3ModelSpec::entryPaths().at(index); }

    // Members are built in declaration order, and the store's initialiser uses the three before
    // it. Destruction runs the other way, so the temporary folder outlives the store.
    TempDir dir;
    FaultInjectingFileOps files;
    FakeClock clock;
    Nemotron3ModelStore store {files, clock, dir.path()};
    Nemotron3ModelSpec spec;
};

// Uses lstat, so a link counts as present even when its target is gone. Any failure reads as
// absent, not just a missing path.
bool pathExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

TEST_F(Nemotron3ModelStoreTest, placesTheModelFolderBelowTheApplicationSupportFolder) {
    EXPECT_EQ(store.modelsDirectory(), dir.path() + u"/Murmurscribe/Models"_s);
    EXPECT_EQ(store.modelDirectory(), dir.path() + u"/Murmurscribe/Models/DiarizerNemotron3"_s);
    const ResumableModelDownloadArtifact artifact = store.artifact(modelFolder(), spec);
    EXPECT_EQ(artifact.identifier, u"speaker-diarization-nemotron3"_s);
    EXPECT_EQ(artifact.version, spec.archiveSHA256);
    EXPECT_EQ(artifact.sourceURL, spec.archiveURL);
    EXPECT_EQ(artifact.expectedByteCount, 7);
    EXPECT_EQ(artifact.expectedSHA256, spec.archiveSHA256);
    // Transfers are kept beside the model folder rather than inside it, so they are not part of
    // the tree that gets verified.
    EXPECT_EQ(artifact.transactionsRoot, dir.path() + u"/Murmurscribe/Models/.downloads"_s);
}

TEST_F(Nemotron3ModelStoreTest, aMatchingMarkerOverExactlyTheFilesIsVerified) {
    EXPECT_TRUE(verified());
    // Contents are not hashed here: same size, other bytes still pass.
    QByteArray bytes = nemotron3TestFileBytes(file(7));
    bytes[0] = 'X';
    nemotron3TestWriteFile(file(7), bytes);
    EXPECT_TRUE(verified());
    // Hidden items anywhere do not count, nor do empty folders.
    nemotron3TestWriteFile(modelFolder() + u"/Nemotron3Diarizer/.DS_Store"_s, "x");
    // The name inside.txt is itself visible, so this passes because a hidden folder takes its
    // contents out of the count with it.
    nemotron3TestWriteFile(modelFolder() + u"/.hidden/inside.txt"_s, "x");
    ASSERT_TRUE(QDir().mkpath(modelFolder() + u"/Nemotron3Diarizer/empty"_s));
    EXPECT_TRUE(verified());
}

// Each case changes one field of a fresh copy of the good marker, so a refusal can be put down to
// that field. The upper case digest has the same value in another spelling, which shows that the
// text is compared as it stands.
TEST_F(Nemotron3ModelStoreTest, theMarkerMustMatchTheSpecExactly) {
    using Marker = Nemotron3ModelStore::VerifiedMarker;
    const Marker good = Marker::forSpec(spec);
    struct Case {
        const char* name;
        std::function<void(Marker&)> change;
    };
    const Case cases[] = {
        {"schema version 2", [](Marker& m) { m.schemaVersion = 2; }},
        {"another archive", [](Marker& m) { m.archiveName = u"DiarizerNemotron3-c128w8a8-20250101.zip"_s; }},
        {"another digest", [](Marker& m) { m.archiveSHA256 = nemotron3TestSha256("other"); }},
        {"digest in upper case", [](Marker& m) { m.archiveSHA256 = m.archiveSHA256.toUpper(); }},
        {"another file set", [](Marker& m) { m.manifestIdentity = nemotron3TestSha256("files"); }},
    };
    for (const Case& c : cases) {
        Marker marker = good;
        c.change(marker);
        writeMarker(marker.toJson());
        EXPECT_FALSE(verified()) << c.name;
    }
    // Broken JSON and a missing marker both give a plain false; neither reaches the caller as an
    // exception.
    writeMarker("{ not json");
    EXPECT_FALSE(verified());
    ASSERT_TRUE(QFile::remove(markerPath()));
    EXPECT_FALSE(verified());
    // The model files were not touched in this test, so passing again shows that the refusals came
    // from the markers.
    writeMarker(good.toJson());
    EXPECT_TRUE(verified());
}

// The cases share one tree, so every repair must undo its damage completely before the next case
// runs. A new case needs a repair that leaves the tree verified again.
TEST_F(Nemotron3ModelStoreTest, anExtraMissingResizedOrLinkedFileIsNotVerified) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::function<void()> repair;
    };
    const QString extra = modelFolder() + u"/Nemotron3Diarizer/README.txt"_s;
    // Lies outside the model folder, so a file parked here is missing from the tree without also
    // counting as an extra one.
    const QString aside = dir.file(u"aside"_s);
    // Read before any damage is done: the lambdas capture it by reference and use it to put the
    // file back.
    const QByteArray notice = nemotron3TestFileBytes(file(7));
    const Case cases[] = {
        {"a ninth visible file", [&] { nemotron3TestWriteFile(extra, "x"); }, [&] { QFile::remove(extra); }},
        {"a visible file at the top", [&] { nemotron3TestWriteFile(modelFolder() + u"/top.txt"_s, "x"); },
         [&] { QFile::remove(modelFolder() + u"/top.txt"_s); }},
        {"a missing file", [&] { QFile::rename(file(4), aside); }, [&] { QFile::rename(aside, file(4)); }},
        {"a resized file", [&] { nemotron3TestWriteFile(file(7), notice + "!"); },
         [&] { nemotron3TestWriteFile(file(7), notice); }},
        {"a link to an identical file",
         [&] {
             // The link leads to the same bytes at the same size, so the refusal rests on the
             // entry being a link.
             nemotron3TestWriteFile(aside, notice);
             QFile::remove(file(7));
             QFile::link(aside, file(7));
         },
         [&] {
             QFile::remove(file(7));
             nemotron3TestWriteFile(file(7), notice);
         }},
        {"a linked folder",
         [&] {
             const QString real = dir.file(u"weights"_s);
             QDir(file(3)).removeRecursively();
             QFile::rename(QFileInfo(file(3)).path(), real);
             QFile::link(real, QFileInfo(file(3)).path());
         },
         [&] {
             const QString folder = QFileInfo(file(3)).path();
             // Removing the path deletes the link and leaves the folder behind it alone, which
             // frees the name for the real folder to move back.
             QFile::remove(folder);
             QFile::rename(dir.file(u"weights"_s), folder);
         }},
    };
    for (const Case& c : cases) {
        c.damage();
        EXPECT_FALSE(verified()) << c.name;
        // The same damage is seen through both calls: the check answers false, while
        // verifyInstalledTree throws.
        EXPECT_THROW(store.verifyInstalledTree(modelFolder(), spec), Nemotron3ModelError) << c.name;
        c.repair();
        EXPECT_TRUE(verified()) << c.name;
    }
}

// A link at the model folder itself is followed, unlike a link inside the tree, which is refused.
TEST_F(Nemotron3ModelStoreTest, aLinkedModelFolderIsCheckedAtItsTarget) {
    const QString elsewhere = dir.file(u"elsewhere"_s);
    ASSERT_TRUE(QFile::rename(modelFolder(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, modelFolder()));
    EXPECT_TRUE(verified());
    // The link now dangles, and the check answers false instead of throwing.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_FALSE(verified());
}

TEST_F(Nemotron3ModelStoreTest, theVerifiedCheckNeverFailsAndDeletesNothing) {
    files.failPath(FileOps::Op::open, markerPath(), EACCES);
    EXPECT_FALSE(verified());
    // Takes effect at whichever lstat the store makes next, unlike the fault above, which is tied
    // to the marker's path.
    files.failNext(FileOps::Op::lstat, EIO);
    EXPECT_FALSE(verified());
    // With the faults cleared the same tree passes again, so the failed checks left the files and
    // the marker as they were.
    files.clearFaults();
    EXPECT_TRUE(verified());
    EXPECT_FALSE(store.isInstalledAndVerified(dir.file(u"missing"_s), spec));
    // 102,400 spaces contain no JSON value, so the marker is refused. The checks below show that a
    // refused marker and the model files stay on disk.
    writeMarker(QByteArray(100 * 1024, ' '));
    EXPECT_FALSE(verified());
    EXPECT_TRUE(pathExists(markerPath()));
    EXPECT_TRUE(pathExists(file(0)));
}

TEST_F(Nemotron3ModelStoreTest, removingTheMarkerFollowsTheLinkAndFailsWhenThereIsNone) {
    const QString elsewhere = dir.file(u"elsewhere"_s);
    ASSERT_TRUE(QFile::rename(modelFolder(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, modelFolder()));
    store.removeVerifiedMarker(modelFolder());
    EXPECT_FALSE(pathExists(elsewhere + u"/.murmurscribe-verified-v1.json"_s));
    EXPECT_TRUE(QFileInfo(modelFolder()).isSymLink());
    try {
        // The marker is already gone, and this call reports that as ENOENT.
        // invalidateMarkerIfUnchanged differs: it stays quiet when no marker is left.
        store.removeVerifiedMarker(modelFolder());
        ADD_FAILURE() << "a missing marker was removed";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

// The return value is false in every call here, whether or not a marker was deleted, so the flag
// is what tells the outcomes apart. It is set when the folder found now does not match the
// recorded identity.
TEST_F(Nemotron3ModelStoreTest, invalidationDeletesTheMarkerOnlyOfTheTreeThatWasRecorded) {
    const std::optional<Nemotron3FolderIdentity> recorded = store.folderIdentity(modelFolder());
    ASSERT_TRUE(recorded);

    // Still the same tree: the marker goes, the flag stays clear.
    bool changed = false;
    EXPECT_FALSE(store.invalidateMarkerIfUnchanged(modelFolder(), recorded, changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(pathExists(markerPath()));
    // A second time, with no marker left: still clear, nothing thrown.
    EXPECT_FALSE(store.invalidateMarkerIfUnchanged(modelFolder(), recorded, changed));
    EXPECT_FALSE(changed);

    // Reinstalled meanwhile (a new inode): nothing is deleted.
    writeMarker(Nemotron3ModelStore::VerifiedMarker::forSpec(spec).toJson());
    const QString replaced = dir.file(u"replaced"_s);
    // The old folder is moved aside rather than deleted. Its inode stays in use, so the new folder
    // cannot be given the same number and pass for the recorded one.
    ASSERT_TRUE(QDir().rename(modelFolder(), replaced));
    ASSERT_TRUE(QDir().mkpath(modelFolder()));
    // The text is not a valid marker and need not be, as this test looks at whether the file
    // survives.
    nemotron3TestWriteFile(markerPath(), "marker");
    EXPECT_FALSE(store.invalidateMarkerIfUnchanged(modelFolder(), recorded, changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(pathExists(markerPath()));

    // Nothing recorded but a folder there now: changed.
    changed = false;
    EXPECT_FALSE(store.invalidateMarkerIfUnchanged(modelFolder(), std::nullopt, changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(pathExists(markerPath()));

    // Recorded, and the folder has gone since: changed.
    ASSERT_TRUE(QDir(modelFolder()).removeRecursively());
    // The flag is still true from the call before. Without this reset the check below would pass
    // even if the call had set nothing.
    changed = false;
    EXPECT_FALSE(store.invalidateMarkerIfUnchanged(modelFolder(), recorded, changed));
    EXPECT_TRUE(changed);

    // Nothing recorded and no folder: nothing set.
    changed = false;
    EXPECT_FALSE(store.invalidateMarkerIfUnchanged(modelFolder(), std::nullopt, changed));
    EXPECT_FALSE(changed);
}

TEST_F(Nemotron3ModelStoreTest, theStatusLineTellsTheInstallTheBuildAndTheLastCheck) {
    SpeakerModelLastCheck lastCheck;
    // The status line carries the first 12 characters of the manifest identity, not the whole
    // digest.
    const QString manifest = spec.manifestIdentity().left(12);
    EXPECT_EQ(store.statusLine(modelFolder(), spec, lastCheck),
              u"installed archive=DiarizerNemotron3-c128w8a8-20261102.zip manifest="_s + manifest
                  + u" units=all last_check=not_checked"_s);
    lastCheck.set(u"install_failed file_set_mismatch"_s);
    // Removing the marker alone turns the line to not_installed, although the model files are
    // still there. The last check's text appears as it was set, spaces included.
    ASSERT_TRUE(QFile::remove(markerPath()));
    EXPECT_EQ(store.statusLine(modelFolder(), spec, lastCheck),
              u"not_installed archive=DiarizerNemotron3-c128w8a8-20261102.zip manifest="_s + manifest
                  + u" units=all last_check=install_failed file_set_mismatch"_s);
    // The program pins no build in this edition.
    EXPECT_EQ(store.statusLine(modelFolder(), lastCheck),
              u"not_installed archive=none manifest=none units=all last_check=install_failed file_set_mismatch"_s);
}

TEST_F(Nemotron3ModelStoreTest, theArchiveCheckComparesTheSizeBeforeHashing) {
    const QString archive = dir.file(u"archive.zip"_s);
    // Six bytes against the seven in the spec.
    nemotron3TestWriteFile(archive, "archiv");
    try {
        store.verifyArchive(archive, spec);
        ADD_FAILURE() << "a short archive passed";
    } catch (const Nemotron3ModelError& error) {
        EXPECT_EQ(error.kind(), Nemotron3ModelError::Kind::archiveSizeMismatch);
    }
    // No file was opened, so the size was enough to refuse the archive and no hashing took place.
    EXPECT_EQ(files.count(FileOps::Op::open), 0);
    EXPECT_THROW(store.verifyArchive(dir.file(u"missing.zip"_s), spec), Nemotron3ModelError);

    nemotron3TestWriteFile(archive, "archive");
    EXPECT_NO_THROW(store.verifyArchive(archive, spec));
    EXPECT_EQ(store.fileSHA256(archive), nemotron3TestSha256("archive"));
    Nemotron3ModelSpec upper = spec;
    // The file still has the right seven bytes, so the size passes and the refusal comes from the
    // exact comparison of the digest text.
    upper.archiveSHA256 = spec.archiveSHA256.toUpper();
    try {
        store.verifyArchive(archive, upper);
        ADD_FAILURE() << "a digest in upper case passed";
    } catch (const Nemotron3ModelError& error) {
        EXPECT_EQ(error.kind(), Nemotron3ModelError::Kind::archiveChecksumMismatch);
    }
    // A read error surfaces as PosixError, so a failing disk can be told apart from an archive
    // with the wrong contents.
    files.failNext(FileOps::Op::read, EIO);
    EXPECT_THROW(store.verifyArchive(archive, spec), PosixError);
}

// The model folder is a link into another folder, which gives two places where staging folders
// could lie: beside the link and beside its target. Clean-up through the model folder works beside
// the target.
TEST_F(Nemotron3ModelStoreTest, cleanUpRemovesOnlyStagingFoldersBesideTheResolvedModelFolder) {
    const QString models = store.modelsDirectory();
    const QString elsewhere = dir.file(u"volume/DiarizerNemotron3"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
    ASSERT_TRUE(QFile::rename(modelFolder(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, modelFolder()));
    const QString stale = dir.file(u"volume/.DiarizerNemotron3-install-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"_s);
    // A file below the staging folder makes the removal recursive; an empty folder would not show
    // that.
    nemotron3TestWriteFile(stale + u"/Nemotron3Diarizer/NOTICE.txt"_s, "x");
    const QString besideLink = models + u"/.DiarizerNemotron3-install-AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA"_s;
    ASSERT_TRUE(QDir().mkpath(besideLink));
    // Lies in the folder being cleaned but has another prefix, so it must survive.
    const QString other = dir.file(u"volume/.DiarizerOther-install-1"_s);
    ASSERT_TRUE(QDir().mkpath(other));

    store.cleanUpStaleStaging(modelFolder());
    EXPECT_FALSE(pathExists(stale));
    EXPECT_TRUE(pathExists(besideLink));
    EXPECT_TRUE(pathExists(other));
    EXPECT_TRUE(verified());
    // The lock file is in the models folder beside the link, even though the cleaning took place
    // at the target.
    EXPECT_TRUE(pathExists(models + u"/.nemotron3-install.lock"_s));

    // This call is given the folder to clean directly, so the staging folder beside the link now
    // goes.
    store.removeStaleStagingFolders(models);
    EXPECT_FALSE(pathExists(besideLink));
    // A folder that does not exist is accepted quietly; an exception here would fail the test.
    store.removeStaleStagingFolders(dir.file(u"missing"_s));
}

TEST_F(Nemotron3ModelStoreTest, cleanUpCreatesNothingWithoutAModelsFolderAndSwallowsADanglingLink) {
    const QString absent = dir.file(u"absent/Models/DiarizerNemotron3"_s);
    store.cleanUpStaleStaging(absent);
    // Taking the lock would need a folder for its file, so this also shows that clean-up does not
    // create one.
    EXPECT_FALSE(pathExists(dir.file(u"absent"_s)));

    const QString linked = dir.file(u"linked/DiarizerNemotron3"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(linked).path()));
    ASSERT_TRUE(QFile::link(dir.file(u"nowhere"_s), linked));
    // The link cannot be resolved, yet nothing is thrown and the link stays in place.
    store.cleanUpStaleStaging(linked);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

TEST_F(Nemotron3ModelStoreTest, theLockRunsTheBodyPassesItsErrorOnAndNestsWithoutASecondFileLock) {
    const QString models = store.modelsDirectory();
    EXPECT_TRUE(store.withInstallLock(models, [] { return true; }));
    EXPECT_FALSE(store.withInstallLock(models, [] { return false; }));
    EXPECT_THROW(store.withInstallLock(models, []() -> bool { throw std::runtime_error("body"); }),
                 std::runtime_error);
    const int flocksBefore = files.count(FileOps::Op::flock);
    const bool nested = store.withInstallLock(models, [&] {
        // On Linux a flock belongs to the open file, so opening the lock file again and locking it
        // would block against the outer hold. The nested call therefore has to recognise that its
        // thread already holds the lock.
        return store.withInstallLock(models, [] { return true; });
    });
    EXPECT_TRUE(nested);
    // One lock and one unlock, for the outer hold only.
    EXPECT_EQ(files.count(FileOps::Op::flock) - flocksBefore, 2);

    // Released after the error: another thread gets in.
    std::atomic<bool> ran = false;
    // A second thread is needed because the lock nests on the thread that holds it; taking it
    // again here would not prove a release. If it were still held, the join would hang.
    std::thread other([&] { store.withInstallLock(models, [&] { return ran = true; }); });
    other.join();
    EXPECT_TRUE(ran);
}

TEST_F(Nemotron3ModelStoreTest, aReadOnlyModelsFolderStillRunsTheBodySerialisedInTheProcess) {
    const QString models = store.modelsDirectory();
    const QString lockFile = models + u"/.nemotron3-install.lock"_s;
    // Two failures, one for the outer hold and one for the other thread's, so both do without the
    // lock file.
    files.failPath(FileOps::Op::open, lockFile, EROFS, 2);

    std::atomic<bool> inside = false;
    std::atomic<bool> otherStarted = false;
    std::atomic<bool> otherRan = false;
    std::atomic<bool> otherSawInside = false;
    std::thread other;
    // The flag inside is true while this body runs and is cleared as its last act. If the other
    // body ran in the meantime it could read true, whereas one that waits its turn reads false.
    const bool result = store.withInstallLock(models, [&] {
        inside = true;
        other = std::thread([&] {
            otherStarted = true;
            store.withInstallLock(models, [&] {
                otherSawInside = inside.load();
                return otherRan = true;
            });
        });
        EXPECT_TRUE(spinUntil([&] { return otherStarted.load(); }));
        inside = false;
        return true;
    });
    // Joined after the hold ends. Joining inside the body would deadlock, as the other thread is
    // waiting for the lock that the body holds.
    other.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(otherRan);
    EXPECT_FALSE(otherSawInside);
    EXPECT_FALSE(pathExists(lockFile));
}
