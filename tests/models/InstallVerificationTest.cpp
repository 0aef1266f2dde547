/*
 * Checks the two halves of installing a model: hashing a file, and moving a staged model into the
 * store. Digests are compared with Qt's own hashes and with known values, and faults are injected
 * into the reads. The placement tests run a real manager over fake services, with a store and a
 * staging folder on disk, and look at what is left in both after success, refusal, a failed move
 * or a simulated kill. A last step builds a new manager over the same folders to show that a
 * restart clears the leftovers.
 */
#include "models/manager/ModelManager.h"

#include "ModelManagerFixture.h"
#include "ModelStoreFixture.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/models/FakeMeetingLifecycleQuery.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/recognition/FakeEngineModelChecks.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelDigest.h"
#include "models/ModelInstallWork.h"
#include "models/ModelStore.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace ModelStoreFixture;

namespace {

// Creates the parent folders first, then writes the bytes. It throws instead of using an
// assertion, because an assertion would end this helper but let the calling test go on without its
// file.
void writeStagedBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

// The expected value comes from Qt's hash over the bytes in memory, so it does not depend on the
// chunked file reading under test.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Uses lstat, which does not follow links: a link counts as an entry even if its target is gone.
// An exists call of Qt would report such a link as absent.
bool entryIsThere(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

// One file content and the label that ends the name of its test. GoogleTest accepts only letters,
// digits and underscores there, so a label must not hold spaces or hyphens.
struct DigestCase {
    const char* name;
    QByteArray content;
};

class FileDigest : public ::testing::TestWithParam<DigestCase> {
protected:
    TempDir root;
    FaultInjectingFileOps files;
};

TEST_P(FileDigest, isTheLowerCaseHexDigestOfEveryByte) {
    const QString path = root.path() + u"/archive.zip"_s;
    // GetParam returns the content of the running case. It is written to disk, and each digest
    // below is then taken from the file.
    writeStagedBytes(path, GetParam().content);
    const QString digest = fileSHA256Hex(files, path);
    EXPECT_EQ(digest, sha256Of(GetParam().content));
    EXPECT_EQ(digest, digest.toLower());
    // SHA-256 has 32 bytes and SHA-1 has 20, at two hex digits a byte: 64 and 40 characters.
    EXPECT_EQ(digest.size(), 64);
    EXPECT_EQ(fileDigestHex(files, path, DigestAlgorithm::sha256), digest);
    const QString sha1 = fileDigestHex(files, path, DigestAlgorithm::sha1);
    EXPECT_EQ(sha1, QString::fromLatin1(QCryptographicHash::hash(GetParam().content, QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(sha1.size(), 40);
    // Git hashes a header before the content: the word blob, a space, the size in decimal and a
    // zero byte. For "abc" the input is "blob 3", a zero byte and then "abc". The zero byte is
    // appended as a char, because in a C string literal it would end the text.
    const QByteArray blob = "blob " + QByteArray::number(GetParam().content.size()) + '\0' + GetParam().content;
    EXPECT_EQ(fileDigestHex(files, path, DigestAlgorithm::gitBlobSha1),
              QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha1).toHex()));
}

INSTANTIATE_TEST_SUITE_P(Contents, FileDigest,
                         ::testing::Values(DigestCase {"empty", QByteArray()}, DigestCase {"short", "abc"},
                                           // Across the 1 MiB read boundary.
                                           DigestCase {"pastOneRead", QByteArray(1048576 + 1, 'x')},
                                           DigestCase {"twoWholeReads", QByteArray(2 * 1048576, '\0')}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixed values written out by hand, so an error shared by the code and by the Qt reference of the
// parameterised test would still show.
TEST(FileDigestOfKnownText, matchesThePublishedVector) {
    TempDir root;
    FaultInjectingFileOps files;
    writeStagedBytes(root.path() + u"/abc"_s, "abc");
    EXPECT_EQ(fileSHA256Hex(files, root.path() + u"/abc"_s),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    EXPECT_EQ(fileDigestHex(files, root.path() + u"/abc"_s, DigestAlgorithm::sha1),
              u"a9993e364706816aba3e25717850c26c9cd0d89d"_s);
    // What `git hash-object` names these files.
    writeStagedBytes(root.path() + u"/hello"_s, "hello\n");
    writeStagedBytes(root.path() + u"/empty"_s, QByteArray());
    EXPECT_EQ(fileDigestHex(files, root.path() + u"/hello"_s, DigestAlgorithm::gitBlobSha1),
              u"ce013625030ba8dba906f756967f9e9ca394464a"_s);
    // Even an empty file has a header to hash, "blob 0" and a zero byte, so its blob name differs
    // from the plain SHA-1 of no bytes.
    EXPECT_EQ(fileDigestHex(files, root.path() + u"/empty"_s, DigestAlgorithm::gitBlobSha1),
              u"e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"_s);
    // The algorithm's raw form must read back as the same algorithm, or a stored digest would be
    // checked with the wrong one.
    EXPECT_EQ(digestAlgorithmFromRaw(digestAlgorithmRaw(DigestAlgorithm::gitBlobSha1)), DigestAlgorithm::gitBlobSha1);
    EXPECT_EQ(digestHexLength(DigestAlgorithm::gitBlobSha1), 40);
}

TEST(FileDigestFailures, aMissingFileAndAFailedReadThrowTheirErrno) {
    TempDir root;
    FaultInjectingFileOps files;
    try {
        fileSHA256Hex(files, root.path() + u"/missing.zip"_s);
        // FAIL returns from the test, so a call that did not throw cannot slip past the handler.
        FAIL() << "no error";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    // Three mebibytes take several reads of 1 MiB, so a read error has to be handled in the middle
    // of a loop.
    writeStagedBytes(root.path() + u"/archive.zip"_s, QByteArray(3 * 1048576, 'a'));
    // Counted just before the failing call, so that closes from earlier steps do not enter the
    // comparison.
    const int closesBefore = files.count(FileOps::Op::close);
    files.failNext(FileOps::Op::read, EIO, 1);
    try {
        fileSHA256Hex(files, root.path() + u"/archive.zip"_s);
        FAIL() << "no error";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), EIO);
    }
    // The descriptor of the failed read is closed.
    EXPECT_EQ(files.count(FileOps::Op::close), closesBefore + 1);
    // A read interrupted by a signal is tried again rather than failed.
    files.failNext(FileOps::Op::read, EINTR, 1);
    // Comparing with the digest of all 3 MiB shows that the repeated read neither skips bytes nor
    // hashes some twice.
    EXPECT_EQ(fileDigestHex(files, root.path() + u"/archive.zip"_s, DigestAlgorithm::sha1),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray(3 * 1048576, 'a'), QCryptographicHash::Sha1).toHex()));
}


namespace {

// The fakes live in a base class and the manager in this one. Members are destroyed before bases,
// so the manager goes first and never outlives the services it was given. It is built in SetUp,
// once the fakes exist.
class InstallVerification : public ::testing::Test, protected FakeModelManagerServices {
protected:
    void SetUp() override { manager = std::make_unique<ModelManager>(services()); }

    std::unique_ptr<ModelManager> manager;
};

} // namespace

TEST_F(InstallVerification, theHashOffTheGuiThreadIsTheFilesDigest) {
    writeStagedBytes(root.path() + u"/a.zip"_s, "payload");
    // The hash is a coroutine; runTask drives it to its end and hands back its value, or throws
    // the error it ended with, as the next line expects.
    EXPECT_EQ(runTask(manager->sha256OfFile(root.path() + u"/a.zip"_s)), sha256Of("payload"));
    EXPECT_THROW(runTask(manager->sha256OfFile(root.path() + u"/none.zip"_s)), PosixError);
}

TEST_F(InstallVerification, placementReplacesTheOtherFormatWithTheStagedOne) {
    // The staging folder lies inside the store, which keeps both on one file system. A rename
    // cannot cross from one file system to another.
    const QString staging = storePath() + u"/.virevid-install-1"_s;
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::f16);
    makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
    const QString encoder = virevidModelEncoderFolderName(VirevidModel::small);
    // The encoder folder is named after the model and not the format, so the old and the staged
    // one share a name. This extra file tells them apart after the swap.
    writeStagedBytes(staging + u'/' + encoder + u"/new-marker"_s, "new");

    manager->installStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, staging, storePath());

    // The store keeps a single format of a model: once q8_0 is in place, the f16 weight file is
    // gone.
    EXPECT_FALSE(entryIsThere(storePath() + u'/' + virevidModelFileName(VirevidModel::small, VirevidModelFormat::f16)));
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    EXPECT_TRUE(entryIsThere(storePath() + u'/' + encoder + u"/new-marker"_s));
    // The old encoder folder took the staged one's place, for the caller to remove with the staging folder.
    EXPECT_TRUE(entryIsThere(staging + u'/' + encoder));
    EXPECT_FALSE(entryIsThere(staging + u'/' + encoder + u"/new-marker"_s));
    // Moved, never copied.
    EXPECT_EQ(files.count(FileOps::Op::write), 0);
}

TEST_F(InstallVerification, placementRefusesALinkedEncoderOrAShortWeightBeforeTouchingTheStore) {
    const QString staging = storePath() + u"/.virevid-install-2"_s;
    const QString encoder = virevidModelEncoderFolderName(VirevidModel::small);
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::f16);
    makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
    const QString outside = root.path() + u"/outside-encoder"_s;
    QDir().mkpath(outside);
    // The staged encoder folder is replaced by a link to a folder outside the store. Moving it in
    // would leave the store depending on files it does not own.
    ASSERT_TRUE(QDir(staging + u'/' + encoder).removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(staging + u'/' + encoder).constData()),
              0);
    const QString shortStaging = storePath() + u"/.virevid-install-3"_s;
    // This second staging folder has a real encoder folder but a weight file that is too short, so
    // each of the two rules is tested by itself.
    makeVirevidInstall(shortStaging, VirevidModel::small, VirevidModelFormat::q8_0, 1);

    for (const QString& folder : {staging, shortStaging}) {
        try {
            manager->installStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, folder, storePath());
            FAIL() << "placed";
        } catch (const ModelError& error) {
            // A refusal is a ModelError, while a failing system call surfaces as a PosixError;
            // callers can tell a bad download from a disk problem.
            EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
        }
    }
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::f16, storePath()));
    EXPECT_TRUE(entryIsThere(storePath() + u'/' + encoder));
    // The check comes before any change: not a single removal or rename was made, so the old f16
    // model still stands with its encoder. Preparing the folders with QDir above does not count
    // here.
    EXPECT_EQ(files.count(FileOps::Op::unlinkat) + files.count(FileOps::Op::rename), 0);
}

TEST_F(InstallVerification, aFailedMoveIsThrownAsItsErrno) {
    const QString staging = storePath() + u"/.virevid-install-4"_s;
    makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
    // The staging folder itself is complete, so the checks pass and the error comes from the move.
    files.failNext(FileOps::Op::rename, ENOSPC);
    try {
        manager->installStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, staging, storePath());
        FAIL() << "placed";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOSPC);
    }
    // The staged weight file is still there for another attempt.
    EXPECT_TRUE(entryIsThere(staging + u'/' + virevidModelFileName(VirevidModel::small, VirevidModelFormat::q8_0)));
}

// Whichever step of the placement a kill follows, the store holds a model
// that checks: the old one or the new one.
TEST_F(InstallVerification, aPlacementKilledAfterAnyStepLeavesTheOldModelOrTheNew) {
    // Listed in the order of the placement. The old format goes last, so its weight file is still
    // there if the work stops before the new one is in place.
    const FileOps::Op steps[] = {
        FileOps::Op::fsync,          // the staged weight file reached the disk
        FileOps::Op::renameExchange, // the encoder folders swapped
        FileOps::Op::rename,         // the weight file replaced
        FileOps::Op::unlink,         // the other format's weight file removed
    };
    const QString encoder = virevidModelEncoderFolderName(VirevidModel::small);
    const QString staging = storePath() + u"/.virevid-install-step"_s;
    for (const FileOps::Op step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        // Staging lies inside the store, so this clears both and each round starts from the same
        // state.
        QDir(storePath()).removeRecursively();
        // Both formats are installed at first. The f16 file gives the final unlink something to
        // remove, and the q8_0 file gives the rename something to replace.
        makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::f16);
        makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
        makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
        // The named operation is carried out and then SimulatedCrash is thrown, so the steps after
        // it do not happen.
        files.crashAfter(step);
        EXPECT_THROW(manager->installStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, staging,
                                                        storePath()),
                     SimulatedCrash);
        // Without this the armed crash could strike the checks below or the next round.
        files.clearFaults();
        EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()) ||
                    store.hasValidFiles(VirevidModel::small, VirevidModelFormat::f16, storePath()));
    }
    // The next start sweeps what the killed placement left behind.
    ASSERT_TRUE(entryIsThere(staging));
    // The old manager is destroyed first. Assigning the new one directly would build it while the
    // old one still existed, which is not how a restart looks.
    manager.reset();
    manager = std::make_unique<ModelManager>(services());
    EXPECT_FALSE(entryIsThere(staging));
    // The last round stopped after the f16 file was removed, so the model reported here is the new
    // q8_0 one.
    EXPECT_EQ(manager->smallState(), ModelInstallationState::installed());
}
