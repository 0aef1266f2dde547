#include "models/ModelManager.h"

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

void writeStagedBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool entryIsThere(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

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
    writeStagedBytes(path, GetParam().content);
    const QString digest = fileSHA256Hex(files, path);
    EXPECT_EQ(digest, sha256Of(GetParam().content));
    EXPECT_EQ(digest, digest.toLower());
    EXPECT_EQ(digest.size(), 64);
    EXPECT_EQ(fileDigestHex(files, path, DigestAlgorithm::sha256), digest);
    const QString sha1 = fileDigestHex(files, path, DigestAlgorithm::sha1);
    EXPECT_EQ(sha1, QString::fromLatin1(QCryptographicHash::hash(GetParam().content, QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(sha1.size(), 40);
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
    EXPECT_EQ(fileDigestHex(files, root.path() + u"/empty"_s, DigestAlgorithm::gitBlobSha1),
              u"e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"_s);
    EXPECT_EQ(digestAlgorithmFromRaw(digestAlgorithmRaw(DigestAlgorithm::gitBlobSha1)), DigestAlgorithm::gitBlobSha1);
    EXPECT_EQ(digestHexLength(DigestAlgorithm::gitBlobSha1), 40);
}

TEST(FileDigestFailures, aMissingFileAndAFailedReadThrowTheirErrno) {
    TempDir root;
    FaultInjectingFileOps files;
    try {
        fileSHA256Hex(files, root.path() + u"/missing.zip"_s);
        FAIL() << "no error";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    writeStagedBytes(root.path() + u"/archive.zip"_s, QByteArray(3 * 1048576, 'a'));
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
    EXPECT_EQ(fileDigestHex(files, root.path() + u"/archive.zip"_s, DigestAlgorithm::sha1),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray(3 * 1048576, 'a'), QCryptographicHash::Sha1).toHex()));
}


namespace {

class InstallVerification : public ::testing::Test, protected FakeModelManagerServices {
protected:
    QString qwen3Folder() const { return storePath() + u"/Qwen3-ASR-1.7B-ONNX-e5450a26"_s; }
    QString licenseFile() const { return storePath() + u"/LICENSE-QWEN3-ASR-APACHE-2.0.txt"_s; }

    void SetUp() override {
        // Nothing queued at creation: each test starts the re-check itself.
        engines.qwen3AllFiles = false;
        manager = std::make_unique<ModelManager>(services());
        engines.qwen3AllFiles = true;
    }

    // Small files standing for the model's, pinned with their own sizes and
    // digests; the licence beside the folder.
    void makeQwen3Install() {
        const char* names[] = {".gitattributes", "README.md", "config.json", "model.safetensors"};
        int index = 0;
        for (const char* name : names) {
            const QByteArray bytes = QByteArray(name).repeated(++index * 3);
            writeStagedBytes(qwen3Folder() + u'/' + QString::fromLatin1(name), bytes);
            pinned.modelFiles.push_back({QString::fromLatin1(name), bytes.size(), sha256Of(bytes).toUpper()});
        }
        const QByteArray license = "Apache License 2.0, as published";
        writeStagedBytes(licenseFile(), license);
        pinned.licenseByteCount = license.size();
        pinned.licenseSha256 = sha256Of(license);
    }

    void verifyFolder() { runTask(manager->verifyQwen3ModelFolder(qwen3Folder(), licenseFile())); }

    void expectVerificationFailed() {
        try {
            verifyFolder();
            FAIL() << "the folder verified";
        } catch (const ModelError& error) {
            EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
        }
    }

    std::unique_ptr<ModelManager> manager;
};

} // namespace

TEST_F(InstallVerification, theHashOffTheGuiThreadIsTheFilesDigest) {
    writeStagedBytes(root.path() + u"/a.zip"_s, "payload");
    EXPECT_EQ(runTask(manager->sha256OfFile(root.path() + u"/a.zip"_s)), sha256Of("payload"));
    EXPECT_THROW(runTask(manager->sha256OfFile(root.path() + u"/none.zip"_s)), PosixError);
}

TEST_F(InstallVerification, theExactFilesWithMarkerAndFinderEntryVerify) {
    makeQwen3Install();
    EXPECT_NO_THROW(verifyFolder());
    writeStagedBytes(qwen3Folder() + u"/.murmurscribe-verified-v1.json"_s, "{}");
    writeStagedBytes(qwen3Folder() + u"/.DS_Store"_s, "x");
    EXPECT_NO_THROW(verifyFolder());
}

struct FolderFault {
    const char* name;
    std::function<void(const QString& folder, const QString& license)> apply;
};

class Qwen3FolderFaults : public InstallVerification, public ::testing::WithParamInterface<FolderFault> {};

TEST_P(Qwen3FolderFaults, failVerification) {
    makeQwen3Install();
    GetParam().apply(qwen3Folder(), licenseFile());
    expectVerificationFailed();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Qwen3FolderFaults,
    ::testing::Values(
        FolderFault {"generatedTokenizer",
                     [](const QString& folder, const QString&) { writeStagedBytes(folder + u"/tokenizer.json"_s, "{}"); }},
        FolderFault {"subFolder", [](const QString& folder, const QString&) { QDir().mkpath(folder + u"/extra"_s); }},
        FolderFault {"missingFile",
                     [](const QString& folder, const QString&) { QFile::remove(folder + u"/README.md"_s); }},
        FolderFault {"sameSizeOtherBytes",
                     [](const QString& folder, const QString&) {
                         QFile file(folder + u"/config.json"_s);
                         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                         file.write("X");
                     }},
        FolderFault {"fileIsALink",
                     [](const QString& folder, const QString&) {
                         const QString path = folder + u"/README.md"_s;
                         ASSERT_TRUE(QFile::rename(path, folder + u"/../readme-elsewhere"_s));
                         ASSERT_EQ(::symlink("../readme-elsewhere", QFile::encodeName(path).constData()), 0);
                     }},
        FolderFault {"licenseWithTrailingNewline",
                     [](const QString&, const QString& license) {
                         QFile file(license);
                         ASSERT_TRUE(file.open(QIODevice::Append));
                         file.write("\n");
                     }},
        FolderFault {"licenseIsALink",
                     [](const QString& folder, const QString& license) {
                         ASSERT_TRUE(QFile::rename(license, folder + u"/../../license-elsewhere"_s));
                         ASSERT_EQ(::symlink("../license-elsewhere", QFile::encodeName(license).constData()), 0);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallVerification, withoutPinnedDigestsNoFileIsHashed) {
    makeQwen3Install();
    for (Qwen3PinnedFile& file : pinned.modelFiles)
        file.sha256.clear();
    const int opensBefore = files.count(FileOps::Op::open);
    expectVerificationFailed();
    // Only the folder itself was opened, to list it.
    EXPECT_EQ(files.count(FileOps::Op::open), opensBefore + 1);
}

TEST_F(InstallVerification, theStartUpRecheckDeletesTheGeneratedTokenizerAndWritesTheMarker) {
    makeQwen3Install();
    writeStagedBytes(qwen3Folder() + u"/tokenizer.json"_s, "{}");
    EXPECT_TRUE(runTask(manager->verifyExistingQwen3Install()));
    EXPECT_EQ(manager->qwen3ASR17BState(), ModelInstallationState::installed());
    EXPECT_FALSE(entryIsThere(qwen3Folder() + u"/tokenizer.json"_s));
    EXPECT_EQ(engines.markerWrites, QStringList {qwen3Folder()});
}

TEST_F(InstallVerification, aFailedRecheckRemovesTheMarkerAndKeepsTheFolder) {
    makeQwen3Install();
    pinned.modelFiles[1].sha256 = QString(64, u'0');
    EXPECT_FALSE(runTask(manager->verifyExistingQwen3Install()));
    EXPECT_EQ(manager->qwen3ASR17BState(), ModelInstallationState::failed(u"Model verification failed"_s));
    EXPECT_EQ(engines.markerRemovals, QStringList {qwen3Folder()});
    EXPECT_TRUE(engines.markerWrites.isEmpty());
    EXPECT_TRUE(entryIsThere(qwen3Folder() + u"/README.md"_s));
}

TEST_F(InstallVerification, aMarkerThatCannotBeWrittenFailsTheRecheck) {
    makeQwen3Install();
    engines.failMarkerWrite = true;
    EXPECT_FALSE(runTask(manager->verifyExistingQwen3Install()));
    EXPECT_EQ(manager->qwen3ASR17BState(), ModelInstallationState::failed(u"marker not written"_s));
    EXPECT_EQ(engines.markerRemovals, QStringList {qwen3Folder()});
}

TEST_F(InstallVerification, filesNotAllThereOrNoLicenseAreNotInstalled) {
    makeQwen3Install();
    manager->publishQwen3ASR17BState(ModelInstallationState::verifying());
    engines.qwen3AllFiles = false;
    EXPECT_FALSE(runTask(manager->verifyExistingQwen3Install()));
    EXPECT_EQ(manager->qwen3ASR17BState(), ModelInstallationState::notInstalled());

    engines.qwen3AllFiles = true;
    manager->publishQwen3ASR17BState(ModelInstallationState::verifying());
    ASSERT_TRUE(QFile::remove(licenseFile()));
    EXPECT_FALSE(runTask(manager->verifyExistingQwen3Install()));
    EXPECT_EQ(manager->qwen3ASR17BState(), ModelInstallationState::notInstalled());
    EXPECT_TRUE(engines.markerRemovals.isEmpty());
}

TEST_F(InstallVerification, aDeleteOrInstallDuringTheRecheckKeepsItsOwnState) {
    for (const ModelInstallationState& meanwhile :
         {ModelInstallationState::notInstalled(), ModelInstallationState::downloading(0.1)}) {
        makeQwen3Install();
        // A wrong digest: without the fence this would end in failed.
        pinned.modelFiles[0].sha256 = QString(64, u'0');
        HeldRead held(files);
        QCoro::Task<bool> recheck = manager->verifyExistingQwen3Install();
        // The re-check is waiting on its first hash.
        ASSERT_EQ(manager->qwen3ASR17BState(), ModelInstallationState::verifying());
        manager->publishQwen3ASR17BState(meanwhile);
        held.release();
        EXPECT_FALSE(runTask(std::move(recheck)));
        EXPECT_EQ(manager->qwen3ASR17BState(), meanwhile);
        EXPECT_TRUE(engines.markerRemovals.isEmpty());
        EXPECT_TRUE(engines.markerWrites.isEmpty());
        pinned = {};
    }
}

TEST_F(InstallVerification, aManagerGoneDuringTheRecheckEndsItQuietly) {
    makeQwen3Install();
    HeldRead held(files);
    QCoro::Task<bool> recheck = manager->verifyExistingQwen3Install();
    manager.reset();
    held.release();
    EXPECT_FALSE(runTask(std::move(recheck)));
    EXPECT_TRUE(engines.markerWrites.isEmpty());
    EXPECT_TRUE(engines.markerRemovals.isEmpty());
}

TEST_F(InstallVerification, placementReplacesTheOtherFormatWithTheStagedOne) {
    const QString staging = storePath() + u"/.virevid-install-1"_s;
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::f16);
    makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
    const QString encoder = virevidModelEncoderFolderName(VirevidModel::small);
    writeStagedBytes(staging + u'/' + encoder + u"/new-marker"_s, "new");

    manager->installStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, staging, storePath());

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
    ASSERT_TRUE(QDir(staging + u'/' + encoder).removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(staging + u'/' + encoder).constData()),
              0);
    const QString shortStaging = storePath() + u"/.virevid-install-3"_s;
    makeVirevidInstall(shortStaging, VirevidModel::small, VirevidModelFormat::q8_0, 1);

    for (const QString& folder : {staging, shortStaging}) {
        try {
            manager->installStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, folder, storePath());
            FAIL() << "placed";
        } catch (const ModelError& error) {
            EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
        }
    }
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::f16, storePath()));
    EXPECT_TRUE(entryIsThere(storePath() + u'/' + encoder));
    EXPECT_EQ(files.count(FileOps::Op::unlinkat) + files.count(FileOps::Op::rename), 0);
}

TEST_F(InstallVerification, aFailedMoveIsThrownAsItsErrno) {
    const QString staging = storePath() + u"/.virevid-install-4"_s;
    makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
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
        QDir(storePath()).removeRecursively();
        makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::f16);
        makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
        makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
        files.crashAfter(step);
        EXPECT_THROW(manager->installStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, staging,
                                                        storePath()),
                     SimulatedCrash);
        files.clearFaults();
        EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()) ||
                    store.hasValidFiles(VirevidModel::small, VirevidModelFormat::f16, storePath()));
    }
    // The next start sweeps what the killed placement left behind.
    ASSERT_TRUE(entryIsThere(staging));
    manager.reset();
    manager = std::make_unique<ModelManager>(services());
    EXPECT_FALSE(entryIsThere(staging));
    EXPECT_EQ(manager->smallState(), ModelInstallationState::installed());
}
