/*
 * Runs the joint-decision patch against real folders and a local HTTPS server, to pin how a model
 * folder that lacks this one network gets it back: from the program's bundled copy if that
 * verifies, otherwise from a downloaded archive. The fixture prepares a complete release, an
 * archive of its network and an installed model without it. A test then sets the bundle, manifest,
 * catalogue and served bytes, and only afterwards calls makePatch(), which gathers them. Results
 * are read from the folders, the log, the requests the server received and the paths opened.
 * Failure tests also check that no working folder is left behind.
 */
#include "recognition/parakeet/patch/ParakeetJointDecisionPatch.h"
#include "support/HangBound.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "models/ModelCatalogue.h"
#include "models/parakeet/ModelFolderFixture.h"
#include "models/parakeet/ParakeetError.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "recognition/parakeet/patch/ParakeetPatchDownloadError.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/ZipWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Patch = ParakeetJointDecisionPatch;
using Server = LoopbackHttpServer;

constexpr auto kPatchTimeout = std::chrono::seconds(60);
// Has to equal the path the published catalogue gives for the patch, because the server answers
// 404 for a path that is not served.
const QString kArchivePath = u"/ParakeetJointDecisionv3-20260710.zip"_s;
const QString kJoint = u"JointDecisionv3.mlmodelc"_s;

// These three texts must follow the patch's log wording exactly. Several tests check that a line
// is absent, and such a check means something only while the wording agrees.
const QString kDownloadingLine =
    u"[ParakeetContext] JointDecisionv3.mlmodelc missing — downloading 11MB patch from CDN..."_s;
const QString kPatchInstalledLine = u"[ParakeetContext] JointDecisionv3 patch installed ✓"_s;
const QString kBundleRestoredLine = u"[ParakeetContext] JointDecisionv3 restored from app bundle ✓"_s;

// Uses lstat, which does not follow links, so a dangling link left at the path still counts as an
// entry.
bool entryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Lists what a restore or download might leave in a folder: names that start with a dot and names
// with the staging prefix. The install lock is exempt because it stays after use. Hidden and
// System are needed for dot names and broken links, which a plain listing omits.
QStringList hiddenAndStagingEntries(const QString& folder) {
    QStringList found;
    const QDir::Filters filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : QDir(folder).entryList(filter)) {
        if (name.startsWith(u'.') && name != u".parakeet-install.lock"_s)
            found.append(name);
        else if (name.startsWith(Patch::kStagingPrefix))
            found.append(name);
    }
    return found;
}

QString sha256OfBytes(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Zips `entries` of `folder` with the zip tool, as a release is made.
QByteArray zipEntries(const QString& folder, const QStringList& entries) {
    // The archive is written beside the folder, so it cannot end up inside itself.
    const QString archive = folder + u"/../archive-"_s + QFileInfo(folder).fileName() + u".zip"_s;
    // zip adds to an archive that already exists, so entries from an earlier call would otherwise
    // remain.
    QFile::remove(archive);
    QProcess zip;
    // Entry names are relative to this folder, which puts JointDecisionv3.mlmodelc at the top
    // level of the archive, where the patch expects it.
    zip.setWorkingDirectory(folder);
    zip.start(u"/usr/bin/zip"_s, QStringList{u"-q"_s, u"-r"_s, archive} + entries);
    if (!zip.waitForFinished(kHangBoundMs) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        throw std::runtime_error("zip failed");
    return readFileBytes(archive);
}

// Returns a copy of the expected error, so the caller can check its kind and text after the
// handler has ended. Since an E must be returned, the other two cases cannot just record a
// failure: a different exception is reported with its dynamic type and rethrown, and no exception
// at all leads to a throw here.
template <typename E, typename Body>
E expectThrows(Body&& body) {
    try {
        body();
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected error: " << other.what() << " (" << dynamicTypeName(other).toStdString() << ")";
        throw;
    }
    ADD_FAILURE() << "nothing was thrown";
    throw std::runtime_error("nothing was thrown");
}

class ParakeetJointDecisionPatchTest : public ::testing::Test {
protected:
    // The order matters: the release must be written before it is zipped, and the archive must
    // exist before its digest can be pinned.
    void SetUp() override {
        // The release: a complete model whose joint-decision network is the
        // one the archive and the program's copy carry.
        release = root.path() + u"/Release"_s;
        releaseManifest = writeModelFolder(release);
        archive = zipEntries(release, {kJoint});
        toolkit = root.path() + u"/Models"_s;
        modelDirectory = toolkit + u"/parakeet-tdt-0.6b-v3"_s;
        installModelWithoutNetwork(modelDirectory);
        catalogue = ModelServerCatalogue::published(server.url());
        // The archive is built anew for each test, so the digest is computed from its bytes and
        // replaces the published one. Tests that serve a different archive pin again if they want
        // to get past the checksum.
        catalogue->parakeetJointDecisionPatch.sha256 = sha256OfBytes(archive);
    }

    // Writes a whole model and then removes only the network, so the other required files are
    // present and the network is the one thing missing.
    void installModelWithoutNetwork(const QString& folder) {
        writeModelFolder(folder);
        QDir(folder + u'/' + kJoint).removeRecursively();
    }

    // Uses the fixture's fields as they stand, so a test sets them before this call. bundledModel
    // and manifest start unset, which means no bundled copy and no manifest. The server's own
    // certificate authorities are passed along so that HTTPS to it can be verified.
    Patch makePatch() {
        return Patch(Patch::Services{files, ParakeetModelFolders{toolkit, bundledModel}, catalogue, manifest,
                                     server.certificateAuthorities()});
    }

    void serveArchive(const QByteArray& bytes) { server.serve(kArchivePath, bytes); }

    // The network installed in `folder` is the release's, file for file.
    void expectReleaseNetworkIn(const QString& folder) {
        for (const ParakeetModelManifest::Entry& entry : manifestEntriesUnderFolder(kJoint, releaseManifest.files)) {
            SCOPED_TRACE(entry.path.toStdString());
            // Entry paths are relative to the network's folder here, so the folder name is put
            // back in front of them.
            EXPECT_EQ(sha256OfFile(folder + u'/' + kJoint + u'/' + entry.path), entry.sha256);
        }
    }

    TempDir root;
    Server server{Server::Scheme::https};
    FaultInjectingFileOps files;
    LogCapture log;
    QString release;
    ParakeetModelManifest releaseManifest;
    QByteArray archive;
    QString toolkit;
    QString modelDirectory;
    std::optional<QString> bundledModel;
    std::optional<ModelServerCatalogue> catalogue;
    std::optional<ParakeetModelManifest> manifest;
};

TEST(ParakeetJointDecisionPatchHexDigest, writesTwoLowerCaseDigitsPerByteInOrder) {
    struct Case {
        QByteArray digest;
        QString expected;
    };
    // The bytes 00 and 0f must keep their leading zero, and a0 and ff must come out in lower case.
    // The last row is the well-known SHA-256 of "abc".
    const Case cases[] = {
        {QByteArray(), QString()},
        {QByteArray::fromHex("000fa0ff"), u"000fa0ff"_s},
        {QCryptographicHash::hash("abc", QCryptographicHash::Sha256),
         u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(ParakeetJointDecisionPatch::hexDigest(c.digest), c.expected);
    }
}

TEST_F(ParakeetJointDecisionPatchTest, presentOnlyWithTheRequiredFilesAndTheNetwork) {
    Patch patch = makePatch();
    EXPECT_FALSE(patch.jointDecisionV3Present());
    // Presence asks only whether something exists at the network's path, so a plain file is
    // enough.
    writeFileBytes(modelDirectory + u'/' + kJoint, "a file counts too");
    EXPECT_TRUE(patch.jointDecisionV3Present());
    // The network's entry is still there, but the vocabulary is a required file too, so the answer
    // turns back to false.
    QFile::remove(modelDirectory + u"/parakeet_vocab.json"_s);
    EXPECT_FALSE(patch.jointDecisionV3Present());
}

TEST_F(ParakeetJointDecisionPatchTest, restoresFromTheBundleThroughAStagingFolderWithoutARequest) {
    bundledModel = root.path() + u"/Bundle/parakeet-tdt-0.6b-v3-coreml"_s;
    writeModelFolder(*bundledModel);
    manifest = releaseManifest;
    // Stands for a restore that was cut short. It has to be cleared before the new staging folder
    // is made: the hook below expects to see exactly one folder, and with a random name.
    const QString stale = toolkit + u'/' + Patch::kStagingPrefix.toString() + u"left-over"_s;
    writeFileBytes(stale + u"/model.mil"_s, "interrupted");
    // Served although it should not be used: a wrongful download would succeed and show up among
    // the server's requests.
    serveArchive(archive);

    // The first folder the restore makes is its staging folder.
    QStringList stagingSeen;
    // The listing is taken during the restore because the staging folder is gone by the time the
    // task ends.
    files.runAfter(FileOps::Op::mkdir, [&] { stagingSeen = hiddenAndStagingEntries(toolkit); });
    Patch patch = makePatch();
    runTask(patch.ensureJointDecisionV3(), kPatchTimeout);

    ASSERT_EQ(stagingSeen.size(), 1);
    // The name ends in a random UUID in upper case, in groups of 8-4-4-4-12 hex digits, so two
    // restores do not share a folder.
    EXPECT_TRUE(QRegularExpression(u"^parakeet-JointDecisionv3\\.partial-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s)
                    .match(stagingSeen.front())
                    .hasMatch())
        << stagingSeen.front().toStdString();
    EXPECT_TRUE(patch.jointDecisionV3Present());
    expectReleaseNetworkIn(modelDirectory);
    EXPECT_EQ(log.count(kBundleRestoredLine), 1);
    EXPECT_FALSE(log.contains(kDownloadingLine));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
}

TEST_F(ParakeetJointDecisionPatchTest, aBundleCopyThatFailsVerificationFallsBackToThePatch) {
    bundledModel = root.path() + u"/Bundle/parakeet-tdt-0.6b-v3-coreml"_s;
    // The "v2" content makes a complete model folder that disagrees with the release's manifest,
    // so it is the hash check that turns this copy down.
    writeModelFolder(*bundledModel, "v2");
    manifest = releaseManifest;
    serveArchive(archive);

    Patch patch = makePatch();
    runTask(patch.ensureJointDecisionV3(), kPatchTimeout);

    // The failure is logged with its full reason and not thrown, so the same call goes on to the
    // download.
    EXPECT_EQ(log.count(u"[ParakeetContext] Bundle copy of JointDecisionv3 failed (bundled model failed verification "
                        u"(JointDecisionv3.mlmodelc/coremldata.bin: sha256_mismatch)) — falling back to CDN patch"_s),
              1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(kBundleRestoredLine));
    EXPECT_EQ(log.count(kDownloadingLine), 1);
    EXPECT_EQ(log.count(kPatchInstalledLine), 1);
    EXPECT_EQ(server.requestCount(kArchivePath), 1);
    expectReleaseNetworkIn(modelDirectory);
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
}

TEST_F(ParakeetJointDecisionPatchTest, downloadsChecksAndInstallsThePatchWhenTheBundleHasNoModel) {
    manifest = releaseManifest;
    serveArchive(archive);

    Patch patch = makePatch();
    runTask(patch.ensureJointDecisionV3(), kPatchTimeout);

    EXPECT_TRUE(patch.jointDecisionV3Present());
    expectReleaseNetworkIn(modelDirectory);
    EXPECT_EQ(log.count(kDownloadingLine), 1);
    EXPECT_EQ(log.count(kPatchInstalledLine), 1);
    const QList<Server::ReceivedRequest> requests = server.receivedRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.front().target, kArchivePath);
    // Asks for the archive without content encoding, so the bytes received are the very bytes the
    // digest was computed from.
    EXPECT_EQ(requests.front().headers.value("accept-encoding"), "identity");
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
}

// A patch the catalogue pins by a SHA-1 is fetched and checked with it.
TEST_F(ParakeetJointDecisionPatchTest, aPatchPinnedBySha1IsCheckedWithSha1) {
    manifest = releaseManifest;
    serveArchive(archive);
    // With the SHA-256 cleared, the SHA-1 is the only pin left, so the download can succeed only
    // if that one is accepted.
    catalogue->parakeetJointDecisionPatch.sha256.reset();
    catalogue->parakeetJointDecisionPatch.sha1 =
        QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha1).toHex());
    Patch patch = makePatch();
    runTask(patch.ensureJointDecisionV3(), kPatchTimeout);
    EXPECT_TRUE(patch.jointDecisionV3Present());
    expectReleaseNetworkIn(modelDirectory);
}

TEST_F(ParakeetJointDecisionPatchTest, theStructuralCheckStandsInWithoutAManifest) {
    serveArchive(archive);
    Patch patch = makePatch();
    // Calls the download step directly with no manifest. The archive's digest is still pinned;
    // what changes is that the unpacked folder is checked by its structure and not by file hashes.
    runTask(patch.downloadJointV3Patch(std::nullopt), kPatchTimeout);
    EXPECT_TRUE(patch.jointDecisionV3Present());
    expectReleaseNetworkIn(modelDirectory);
}

TEST_F(ParakeetJointDecisionPatchTest, anAnswerOtherThan200IsABadServerResponseAndLeavesNoDownload) {
    // Nothing is served: the server answers 404.
    Patch patch = makePatch();
    const auto error = expectThrows<ParakeetPatchDownloadError>(
        [&] { runTask(patch.downloadJointV3Patch(releaseManifest), kPatchTimeout); });
    EXPECT_EQ(error.kind(), ParakeetPatchDownloadError::Kind::badServerResponse);
    EXPECT_EQ(error.statusCode(), 404);
    // One request only: a 404 is not tried again.
    EXPECT_EQ(server.requestCount(kArchivePath), 1);
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
    EXPECT_FALSE(entryExists(modelDirectory + u'/' + kJoint));
    EXPECT_FALSE(log.contains(kPatchInstalledLine));
}

TEST_F(ParakeetJointDecisionPatchTest, anArchiveWithOneChangedByteIsRefusedBeforeAnythingIsUnpacked) {
    QByteArray changed = archive;
    // Flips the lowest bit of the middle byte. The length stays the same, so the digest is what
    // exposes the change.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
    serveArchive(changed);

    Patch patch = makePatch();
    const auto error = expectThrows<ParakeetError>(
        [&] { runTask(patch.downloadJointV3Patch(releaseManifest), kPatchTimeout); });
    EXPECT_EQ(error.kind(), ParakeetError::Kind::patchFailed);
    EXPECT_EQ(error.userText(), u"Parakeet model repair failed: checksum mismatch"_s);
    // Written once and hashed once; the entry check before unzip would have
    // been a third open.
    int archiveOpens = 0;
    // The working folder has been removed by now, so the recorded opens are the evidence of how
    // far the download got. A path inside the unpack folder would mean that unpacking had begun.
    for (const std::string& path : files.openedPaths()) {
        const QString opened = QString::fromStdString(path);
        archiveOpens += opened.endsWith(u'/' + Patch::kDownloadedFileName.toString()) ? 1 : 0;
        EXPECT_FALSE(opened.contains(u'/' + Patch::kUnpackFolderName.toString() + u'/')) << path;
    }
    EXPECT_EQ(archiveOpens, 2);
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
    EXPECT_FALSE(entryExists(modelDirectory + u'/' + kJoint));
}

TEST_F(ParakeetJointDecisionPatchTest, unzipsExitStatusIsReportedAndTheUnpackFolderRemoved) {
    serveArchive(archive);
    // Once the entry check has opened the archive, it goes away, so unzip
    // finds no archive and ends with its status 9.
    files.runAfter(FileOps::Op::fstat, [&] {
        // The download folder's name is not known in advance, so it is found by listing. Moving
        // the archive out, instead of deleting it, lets the test prove below that the hook ran.
        for (const QString& name : hiddenAndStagingEntries(toolkit))
            QFile::rename(toolkit + u'/' + name + u'/' + Patch::kDownloadedFileName.toString(),
                          root.file(u"gone.zip"_s));
    });

    Patch patch = makePatch();
    const auto error = expectThrows<ParakeetError>(
        [&] { runTask(patch.downloadJointV3Patch(releaseManifest), kPatchTimeout); });
    EXPECT_EQ(error.kind(), ParakeetError::Kind::patchFailed);
    EXPECT_EQ(error.userText(), u"Parakeet model repair failed: unzip exit 9"_s);
    // Confirms that the archive really was taken away, so exit status 9 comes from that and not
    // from a damaged archive.
    EXPECT_TRUE(QFile::exists(root.file(u"gone.zip"_s)));
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
    EXPECT_FALSE(entryExists(modelDirectory + u'/' + kJoint));
}

TEST_F(ParakeetJointDecisionPatchTest, anArchiveWithoutTheNetworkAtItsTopLevelFailsTheCommitsCheck) {
    const QString wrapped = root.path() + u"/Wrapped"_s;
    ASSERT_TRUE(QDir().mkpath(wrapped + u"/nested"_s));
    // Takes the network out of the release folder. The manifest was read into memory in SetUp, so
    // it still describes the files as they were.
    ASSERT_TRUE(QDir().rename(release + u'/' + kJoint, wrapped + u"/nested/"_s + kJoint));
    const QByteArray nested = zipEntries(wrapped, {u"nested"_s});
    // Pins the new archive's digest, so the download passes the checksum and the entry check and
    // fails only where this test wants it to.
    catalogue->parakeetJointDecisionPatch.sha256 = sha256OfBytes(nested);
    serveArchive(nested);

    struct Case {
        const char* name;
        std::optional<ParakeetModelManifest> manifest;
        ParakeetModelInstallError::Kind kind;
    };
    // The same archive fails in two ways. With a manifest the check can name the first missing
    // file; without one it can only say that the staged copy is incomplete.
    const Case cases[] = {
        {"with the manifest", releaseManifest, ParakeetModelInstallError::Kind::stagedCopyFailedVerification},
        {"without a manifest", std::nullopt, ParakeetModelInstallError::Kind::stagedCopyIncomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch = makePatch();
        const auto error = expectThrows<ParakeetModelInstallError>(
            [&] { runTask(patch.downloadJointV3Patch(c.manifest), kPatchTimeout); });
        EXPECT_EQ(error.kind(), c.kind);
        if (c.kind == ParakeetModelInstallError::Kind::stagedCopyFailedVerification) {
            ASSERT_TRUE(error.issue());
            EXPECT_EQ(error.issue()->path, u"JointDecisionv3.mlmodelc/coremldata.bin"_s);
            EXPECT_EQ(error.issue()->reason, ParakeetIntegrityReason::missing);
        }
        EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
        EXPECT_FALSE(entryExists(modelDirectory + u'/' + kJoint));
    }
    // The commit refuses the staged copy before the final look at the model folder, so that later
    // message must not appear.
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"still missing"_s));
}

TEST_F(ParakeetJointDecisionPatchTest, entriesOutsideTheFolderOrLinksAreRefusedBeforeUnzip) {
    ZipWriter escaping;
    escaping.entries = {ZipWriter::folder(kJoint.toUtf8() + '/'), ZipWriter::file("../escaped.txt", "outside")};
    ZipWriter linking;
    // 0120777 is the Unix mode of a symbolic link with permissions 0777. For such an entry the
    // stored content is the link's target, here a path outside the unpack folder.
    linking.entries = {ZipWriter::folder(kJoint.toUtf8() + '/'),
                       ZipWriter::file(kJoint.toUtf8() + "/model.mil", root.file(u"linked"_s).toUtf8(), 0120777)};
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {{"dot-dot entry", escaping.bytes()}, {"link entry", linking.bytes()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each archive is pinned by its own digest, so the refusal must come from the entry check
        // and not from the checksum.
        catalogue->parakeetJointDecisionPatch.sha256 = sha256OfBytes(c.bytes);
        serveArchive(c.bytes);
        Patch patch = makePatch();
        const auto error = expectThrows<ModelError>(
            [&] { runTask(patch.downloadJointV3Patch(releaseManifest), kPatchTimeout); });
        EXPECT_EQ(error.kind(), ModelError::Kind::extractionFailed);
        EXPECT_FALSE(entryExists(toolkit + u"/escaped.txt"_s));
        EXPECT_FALSE(entryExists(root.file(u"escaped.txt"_s)));
        EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
        EXPECT_FALSE(entryExists(modelDirectory + u'/' + kJoint));
    }
}

TEST_F(ParakeetJointDecisionPatchTest, aLinkedModelFolderGetsTheNetworkBesideTheLinksTarget) {
    // An ordinary folder standing for another volume. What matters is that the link's target has a
    // different parent folder from the link.
    const QString otherVolume = root.path() + u"/OtherVolume"_s;
    const QString linkedModel = otherVolume + u"/parakeet-tdt-0.6b-v3"_s;
    QDir(modelDirectory).removeRecursively();
    installModelWithoutNetwork(linkedModel);
    ASSERT_TRUE(QFile::link(linkedModel, modelDirectory));
    serveArchive(archive);

    Patch patch = makePatch();
    runTask(patch.downloadJointV3Patch(releaseManifest), kPatchTimeout);

    // The link itself must survive: the network goes into the folder it points to, and the link is
    // not replaced by a real folder.
    EXPECT_TRUE(QFileInfo(modelDirectory).isSymLink());
    EXPECT_TRUE(QFileInfo(linkedModel + u'/' + kJoint).isDir());
    expectReleaseNetworkIn(linkedModel);
    // Work has to take place beside the target, because a rename cannot cross file systems. Next
    // to the link, the final move could fail with EXDEV.
    const QString patchFolderThere = otherVolume + u'/' + Patch::kPatchFolderPrefix.toString();
    bool unpackedOnTheOtherVolume = false;
    // The folder is deleted at the end, so only the recorded opens can show where it was.
    for (const std::string& path : files.openedPaths())
        unpackedOnTheOtherVolume |= QString::fromStdString(path).startsWith(patchFolderThere);
    EXPECT_TRUE(unpackedOnTheOtherVolume);
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
    EXPECT_TRUE(hiddenAndStagingEntries(otherVolume).isEmpty());
}

TEST_F(ParakeetJointDecisionPatchTest, noServerOrNoPinnedDigestIsRefusedBeforeAnyRequest) {
    serveArchive(archive);
    struct Case {
        const char* name;
        std::optional<ModelServerCatalogue> catalogue;
        QString message;
    };
    // Copied before the loop, whose first case overwrites the fixture's catalogue with nothing.
    ModelServerCatalogue unpinned = *catalogue;
    unpinned.parakeetJointDecisionPatch.sha256.reset();
    const Case cases[] = {
        {"no catalogue", std::nullopt, u"Parakeet model repair failed: no model server is configured"_s},
        {"no digest", unpinned,
         u"Parakeet model repair failed: the model server pins no digest for the patch archive"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue = c.catalogue;
        Patch patch = makePatch();
        const auto error = expectThrows<ParakeetError>([&] { runTask(patch.ensureJointDecisionV3(), kPatchTimeout); });
        EXPECT_EQ(error.kind(), ParakeetError::Kind::patchFailed);
        EXPECT_EQ(error.userText(), c.message);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // The refusal comes before the download is even announced.
    EXPECT_FALSE(log.contains(kDownloadingLine));
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
}

TEST_F(ParakeetJointDecisionPatchTest, aRedirectToPlainHttpIsNotFollowed) {
    Server plain;
    // The second server offers the right archive, so following the redirect would succeed and
    // leave a request there to be seen.
    plain.serve(kArchivePath, archive);
    server.serve(kArchivePath, Server::Response{302, {}, true, {{"Location", plain.url(kArchivePath).toEncoded()}}});

    Patch patch = makePatch();
    const auto error = expectThrows<ParakeetPatchDownloadError>(
        [&] { runTask(patch.downloadJointV3Patch(releaseManifest), kPatchTimeout); });
    // The refused redirect is reported as a network error, not as a bad server response with
    // status 302.
    EXPECT_EQ(error.kind(), ParakeetPatchDownloadError::Kind::network);
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
}

TEST_F(ParakeetJointDecisionPatchTest, aFailedMoveIntoPlaceLeavesTheModelFolderAsItWas) {
    serveArchive(archive);
    // EXDEV is what a rename across file systems returns. Only the next move is made to fail, so
    // the clean-up afterwards runs normally.
    files.failNext(FileOps::Op::renameNoReplace, EXDEV);

    Patch patch = makePatch();
    const auto error = expectThrows<ParakeetModelInstallError>(
        [&] { runTask(patch.downloadJointV3Patch(releaseManifest), kPatchTimeout); });
    EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::commitFailed);
    EXPECT_EQ(error.errorNumber(), EXDEV);
    EXPECT_FALSE(entryExists(modelDirectory + u'/' + kJoint));
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
}

// The bundle's copy goes in, but the folder still lacks a required file: the
// patch is tried next, and its own check reports what is still missing.
TEST_F(ParakeetJointDecisionPatchTest, aModelFolderStillIncompleteAfterBothRestoresIsReported) {
    bundledModel = root.path() + u"/Bundle/parakeet-tdt-0.6b-v3-coreml"_s;
    writeModelFolder(*bundledModel);
    manifest = releaseManifest;
    // Neither source can cure this: both restore the network alone, and the vocabulary stays
    // missing.
    QFile::remove(modelDirectory + u"/parakeet_vocab.json"_s);
    serveArchive(archive);

    Patch patch = makePatch();
    const auto error = expectThrows<ParakeetError>([&] { runTask(patch.ensureJointDecisionV3(), kPatchTimeout); });
    EXPECT_EQ(error.userText(),
              u"Parakeet model repair failed: JointDecisionv3.mlmodelc still missing after extraction"_s);
    // The bundle's copy neither failed nor completed the folder, so neither its success line nor
    // its failure line is logged before the download starts.
    EXPECT_FALSE(log.contains(kBundleRestoredLine));
    EXPECT_EQ(log.countStartingWith(u"[ParakeetContext] Bundle copy of JointDecisionv3 failed"_s), 0);
    EXPECT_EQ(server.requestCount(kArchivePath), 1);
    EXPECT_FALSE(log.contains(kPatchInstalledLine));
    // The call ends in an error, but the restored network stays in the model folder and matches
    // the release.
    expectReleaseNetworkIn(modelDirectory);
    EXPECT_TRUE(hiddenAndStagingEntries(toolkit).isEmpty());
}

} // namespace
