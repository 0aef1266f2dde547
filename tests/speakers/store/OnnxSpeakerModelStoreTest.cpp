/*
 * Exercises the store that installs a pair of speaker model files, working on real files in a
 * temporary folder through file operations that can be told to fail. The fixture writes two
 * payloads and hands them, with their sizes and SHA-256 digests, to the store's install step. The
 * tests then alter the folder behind the store's back and ask again what it finds, so install
 * state is read from disk rather than remembered from the install. The last two suites need no
 * folder: one builds the file specification from a server catalogue, the other compares the codes
 * and texts of the error type.
 */
#include "speakers/store/OnnxSpeakerModelStore.h"

#include "core/Clock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/ModelCatalogue.h"
#include "models/ModelServerCatalogue.h"
#include "speakers/store/OnnxSpeakerModelError.h"
#include "speakers/store/OnnxSpeakerModelInstallation.h"
#include "speakers/store/SpeakerModelLastCheck.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The digest as 64 lower-case hex digits, the form in which the fixture passes it to the install
// step and the identity is compared.
QString onnxSpeakerSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool onnxSpeakerEntryExists(const QString& path) {
    // lstat does not follow a link in the last component, so a dangling link still counts as an
    // entry. A failure of any kind, not just a missing name, reads as absent.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Both paths are relative to the model folder. The embedding path sorts before the segmentation
// path, which fixes the order of the lines hashed into the identity.
const QString kSegmentationPath = u"segmentation/model.onnx"_s;
const QString kEmbeddingPath = u"embedding/3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s;

// Neither file has a digest or a size here (nullopt and 0), so the store falls back to its
// estimated download size and to the transfer version "published-sha256".
OnnxSpeakerModelSpec hubSpec() {
    return OnnxSpeakerModelSpec {{kSegmentationPath, QUrl(u"https://hub.example/s/model.onnx"_s), std::nullopt, 0},
                                 {kEmbeddingPath, QUrl(u"https://hub.example/e/embedding.onnx"_s), std::nullopt, 0},
                                 {}};
}

// A store over a temporary Application Support folder, and model folders
// written through its own install step from files of the test.
class OnnxSpeakerModelStoreTest : public ::testing::Test {
protected:
    QString models() const { return store.modelsDirectory(); }
    QString modelFolder() const { return store.modelFolder(); }

    // Installs the two files as a download would hand them over.
    void install(const QByteArray& segmentation, const QByteArray& embedding) {
        // The payloads lie in the temporary root, outside the support folder. An install moves
        // them away, so they are written anew on every call and a test may install repeatedly.
        const QString segmentationPayload = dir.file(u"segmentation.download"_s);
        const QString embeddingPayload = dir.file(u"embedding.download"_s);
        writeFileBytes(segmentationPayload, segmentation);
        writeFileBytes(embeddingPayload, embedding);
        // Sizes and digests are computed from the same bytes as the payloads, so a failing install
        // in these tests comes from the file operations and not from wrong metadata.
        store.installCheckedFiles(
            {{kSegmentationPath, segmentationPayload, segmentation.size(), onnxSpeakerSha256(segmentation)},
             {kEmbeddingPath, embeddingPayload, embedding.size(), onnxSpeakerSha256(embedding)}});
    }
    void install() { install(segmentationBytes, embeddingBytes); }

    // Declaration order matters: the store's initialiser uses the folder and the file operations,
    // and destruction in reverse order keeps both alive until the store is gone.
    TempDir dir;
    FaultInjectingFileOps files;
    // Building the store creates nothing on disk. Some tests rely on that when they expect the
    // models folder, or the whole support folder, to be absent.
    OnnxSpeakerModelStore store {files, SystemClock::shared(), dir.file(u"support"_s), hubSpec()};
    // 13 + 3000 = 3013 bytes here and 10 + 5000 = 5010 for the embedding. The differing sizes and
    // contents would expose two files that were swapped.
    const QByteArray segmentationBytes = QByteArray("segmentation ") + QByteArray(3000, 's');
    const QByteArray embeddingBytes = QByteArray("embedding ") + QByteArray(5000, 'e');
};

} // namespace

TEST_F(OnnxSpeakerModelStoreTest, namesItsFolderFilesAndTransfers) {
    EXPECT_EQ(modelFolder(), dir.file(u"support"_s) + u"/Murmurscribe/Models/SpeakerDiarizationONNX"_s);
    // Only the last path component is listed, without its subfolder, and the segmentation model
    // comes first.
    EXPECT_EQ(store.fileNames(),
              (QStringList {u"model.onnx"_s, u"3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s}));
    EXPECT_TRUE(store.hasSource());
    // With no byte count in the specification the figure is a fixed estimate; the pinned store
    // below gets its figure from the files.
    EXPECT_EQ(store.approximateDownloadBytes(), 45'300'000);

    // The identifier carries the relative path, which keeps the transfers of the two files apart
    // although they share one transactions root.
    const ResumableModelDownloadArtifact artifact = store.artifact(hubSpec().embedding);
    EXPECT_EQ(artifact.identifier, u"speaker-diarization-onnx-"_s + kEmbeddingPath);
    EXPECT_EQ(artifact.transactionsRoot, models() + u"/.downloads"_s);
    EXPECT_EQ(artifact.sourceURL, hubSpec().embedding.source);
    EXPECT_EQ(artifact.version, u"published-sha256"_s);

    // A catalogue that pins a file names its transfer by that digest and
    // gives the download its size.
    OnnxSpeakerModelSpec pinned = hubSpec();
    pinned.segmentation.digest = ModelDigest {DigestAlgorithm::sha256, QString(64, u'a')};
    pinned.segmentation.byteCount = 100;
    // The embedding gets a size but no digest. Its 200 bytes still count, so the total is 100 +
    // 200 = 300.
    pinned.embedding.byteCount = 200;
    const OnnxSpeakerModelStore pinnedStore(files, SystemClock::shared(), dir.path(), pinned);
    EXPECT_EQ(pinnedStore.artifact(pinned.segmentation).version, u"sha256-"_s + QString(64, u'a'));
    // The expected digest is the bare hex, while the version has the algorithm in front of it.
    EXPECT_EQ(pinnedStore.artifact(pinned.segmentation).expectedSHA256, QString(64, u'a'));
    EXPECT_EQ(pinnedStore.approximateDownloadBytes(), 300);
}

TEST_F(OnnxSpeakerModelStoreTest, installsBothFilesWithTheirMarkerAndNamesThemByTheirContent) {
    EXPECT_FALSE(store.isInstalledAndVerified());
    EXPECT_FALSE(store.installedFilesIdentity());
    install();

    EXPECT_TRUE(store.isInstalledAndVerified());
    // The installation object is built over the store and has to give the same answer as the store
    // itself.
    EXPECT_TRUE(OnnxSpeakerModelInstallation(store).isInstalled());
    // Without the Hidden filter the marker, whose name starts with a dot, would be missing from
    // the list and a stray hidden file would go unnoticed.
    EXPECT_EQ(QDir(modelFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList {u".murmurscribe-verified-v1.json"_s, u"embedding"_s, u"segmentation"_s}));
    EXPECT_EQ(readFileBytes(store.segmentationModelPath()), segmentationBytes);
    EXPECT_EQ(readFileBytes(store.embeddingModelPath()), embeddingBytes);
    EXPECT_EQ(onnxModelFolderRevision(files, modelFolder()), u"main"_s);
    // The payloads were moved in, and no staging folder is left.
    EXPECT_FALSE(onnxSpeakerEntryExists(dir.file(u"segmentation.download"_s)));
    // The lock file stays after an install and is part of the expected list. Comparing the whole
    // list catches a staging folder under whatever name.
    EXPECT_EQ(QDir(models()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList {u".speaker-onnx-install.lock"_s, u"SpeakerDiarizationONNX"_s}));

    // The sorted lines "path\tsize\tsha256\n" of the two files, hashed.
    const QByteArray lines = (kEmbeddingPath + u'\t' + QString::number(embeddingBytes.size()) + u'\t' +
                              onnxSpeakerSha256(embeddingBytes) + u'\n' + kSegmentationPath + u'\t' +
                              QString::number(segmentationBytes.size()) + u'\t' +
                              onnxSpeakerSha256(segmentationBytes) + u'\n')
                                 .toUtf8();
    const std::optional<QString> identity = store.installedFilesIdentity();
    EXPECT_EQ(identity, onnxSpeakerSha256(lines));

    // Other bytes of the same size are another install.
    QByteArray other = embeddingBytes;
    // Index 20 lies behind the 10-byte prefix, so an 'e' becomes an 'x'. The size stays 5010 and
    // only the digest in the hashed line changes.
    other[20] = 'x';
    install(segmentationBytes, other);
    // Needed before the comparison: an empty optional also differs from the old identity and would
    // let it pass.
    ASSERT_TRUE(store.installedFilesIdentity());
    EXPECT_NE(store.installedFilesIdentity(), identity);
}

// Only exactly the two files the marker vouches for count; hidden items are
// nobody's business.
TEST_F(OnnxSpeakerModelStoreTest, refusesAnyOtherFileSetButIgnoresHiddenItems) {
    // One alteration made to a freshly installed folder, and whether the store should still call
    // it installed afterwards.
    struct Case {
        const char* label;
        std::function<void()> change;
        bool installed;
    };
    const QString folder = modelFolder();
    const Case cases[] = {
        {"an extra file at the top", [&] { writeFileBytes(folder + u"/README.md"_s, "x"); }, false},
        {"an extra file beside the model", [&] { writeFileBytes(folder + u"/segmentation/other.onnx"_s, "x"); },
         false},
        {"the embedding model missing", [&] { QFile::remove(folder + u'/' + kEmbeddingPath); }, false},
        {"the segmentation model resized",
         [&] { writeFileBytes(folder + u'/' + kSegmentationPath, segmentationBytes + "more"); }, false},
        {"a link in place of a file",
         [&] {
             // The link leads to a file with the right bytes and size, so the refusal can only
             // come from its being a link.
             const QString copy = dir.file(u"copy.onnx"_s);
             writeFileBytes(copy, segmentationBytes);
             // The name has to be free first, as symlink fails with EEXIST on an existing entry.
             QFile::remove(folder + u'/' + kSegmentationPath);
             // An ASSERT inside a lambda leaves only the lambda. The failure is recorded, but the
             // loop goes on to its expectations.
             ASSERT_EQ(::symlink(QFile::encodeName(copy).constData(),
                                 QFile::encodeName(folder + u'/' + kSegmentationPath).constData()),
                       0);
         },
         false},
        {"a linked subfolder",
         [&] {
             const QString moved = dir.file(u"embedding-elsewhere"_s);
             // The real folder is moved out and linked back, so the path still leads to the
             // correct embedding file.
             ASSERT_TRUE(QDir().rename(folder + u"/embedding"_s, moved));
             ASSERT_EQ(::symlink(QFile::encodeName(moved).constData(),
                                 QFile::encodeName(folder + u"/embedding"_s).constData()),
                       0);
         },
         false},
        {"no marker", [&] { QFile::remove(folder + u"/.murmurscribe-verified-v1.json"_s); }, false},
        {"a hidden file at the top", [&] { writeFileBytes(folder + u"/.directory"_s, "x"); }, true},
        {"a hidden folder with files", [&] {
             // The file inside has an ordinary name. It is ignored because the folder above it is
             // hidden.
             QDir().mkpath(folder + u"/embedding/.cache"_s);
             writeFileBytes(folder + u"/embedding/.cache/other.onnx"_s, "x");
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts from nothing, so an extra file or link left by the previous one cannot
        // decide the next result. A linked subfolder is removed as a link, without its target,
        // hence the second removal.
        QDir(folder).removeRecursively();
        QDir(dir.file(u"embedding-elsewhere"_s)).removeRecursively();
        install();
        // Shows that the install was good beforehand, so a refusal below is due to the change
        // alone.
        ASSERT_TRUE(store.isInstalledAndVerified());
        c.change();
        // The verified check, the identity and the status line must agree in each case. The status
        // prefix cannot match "not_installed", which starts differently.
        EXPECT_EQ(store.isInstalledAndVerified(), c.installed);
        EXPECT_EQ(store.installedFilesIdentity().has_value(), c.installed);
        EXPECT_EQ(store.statusLine(SpeakerModelLastCheck()).startsWith(u"installed "_s), c.installed);
    }
}

TEST_F(OnnxSpeakerModelStoreTest, aLinkedModelFolderIsInstalledAtItsTargetAndTheLinkStays) {
    const QString volume = dir.file(u"volume/speakers"_s);
    QDir().mkpath(volume);
    // No install has run yet, so the parent folder must be made by hand before the link can be
    // placed in it.
    QDir().mkpath(models());
    ASSERT_EQ(::symlink(QFile::encodeName(volume).constData(), QFile::encodeName(modelFolder()).constData()), 0);
    install();
    EXPECT_TRUE(QFileInfo(modelFolder()).isSymLink());
    EXPECT_TRUE(store.isInstalledAndVerified());
    // The paths are given at the link's target and not through the link.
    EXPECT_EQ(store.segmentationModelPath(), volume + u'/' + kSegmentationPath);
    EXPECT_EQ(store.embeddingModelPath(), volume + u'/' + kEmbeddingPath);
    EXPECT_EQ(readFileBytes(volume + u'/' + kEmbeddingPath), embeddingBytes);
    // Neither a staging folder nor a lock file is left beside the link's target.
    EXPECT_EQ(QDir(dir.file(u"volume"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {u"speakers"_s});
}

// A file system that cannot rename across into the staging folder (a model
// folder linked onto another volume) gets a copy.
TEST_F(OnnxSpeakerModelStoreTest, aPayloadOnAnotherFileSystemIsCopiedIn) {
    // EXDEV is what rename reports across file systems. The fault is bound to the embedding
    // payload, so the segmentation file still goes in by rename and one install takes both routes.
    files.failPath(FileOps::Op::rename, dir.file(u"embedding.download"_s), EXDEV);
    install();
    EXPECT_TRUE(store.isInstalledAndVerified());
    EXPECT_EQ(readFileBytes(store.embeddingModelPath()), embeddingBytes);
}

TEST_F(OnnxSpeakerModelStoreTest, aFailedCommitLeavesNoStagingFolderAndTheOldInstall) {
    install();
    const std::optional<QString> identity = store.installedFilesIdentity();
    // Armed after the first install, so it strikes the second one at the point where the new
    // folder would be exchanged for the old.
    files.failNext(FileOps::Op::renameExchange, EIO);
    QByteArray other = embeddingBytes;
    // The changed byte gives the second install another identity; had it been committed, the
    // comparison below would show it.
    other[3] = 'X';
    EXPECT_ANY_THROW(install(segmentationBytes, other));
    files.clearFaults();
    EXPECT_EQ(store.installedFilesIdentity(), identity);
    // The staging name starts with a dot, so without the Hidden filter the list would be empty
    // whatever lay there.
    EXPECT_TRUE(QDir(models()).entryList({u".SpeakerDiarizationONNX-install-*"_s}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

TEST_F(OnnxSpeakerModelStoreTest, theQuickCheckNamesTheFirstFileThatFails) {
    // With nothing installed both files are missing, and the embedding model is the one reported.
    EXPECT_EQ(store.quickCheck(),
              (ParakeetIntegrityIssue {kEmbeddingPath, ParakeetIntegrityReason::missing, ENOENT}));
    install();
    EXPECT_EQ(store.quickCheck(), std::nullopt);

    // The marker's sizes and (for small files) digests are checked.
    ::truncate(QFile::encodeName(store.segmentationModelPath()).constData(), 10);
    const std::optional<ParakeetIntegrityIssue> resized = store.quickCheck();
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->path, kSegmentationPath);

    install();
    QFile::remove(modelFolder() + u"/.murmurscribe-verified-v1.json"_s);
    // Both model files are present, so the marker is what gets reported. Its error number is 0,
    // whereas a missing model file carries ENOENT.
    EXPECT_EQ(store.quickCheck(), (ParakeetIntegrityIssue {u".murmurscribe-verified-v1.json"_s,
                                                           ParakeetIntegrityReason::missing, 0}));
    // Now marker and segmentation model are both missing and the model is named, so a missing
    // model file takes precedence over a missing marker.
    QFile::remove(store.segmentationModelPath());
    EXPECT_EQ(store.quickCheck(),
              (ParakeetIntegrityIssue {kSegmentationPath, ParakeetIntegrityReason::missing, ENOENT}));
}

TEST_F(OnnxSpeakerModelStoreTest, invalidatesOnlyTheFolderThatFailed) {
    // Nothing recorded and nothing there: a reinstall may go ahead.
    EXPECT_TRUE(store.invalidateInstallIfUnchanged(std::nullopt));

    install();
    // This identity stands for the folder itself, as a caller would record it before finding a
    // fault in the files.
    const std::optional<Nemotron3FolderIdentity> identity = store.folderIdentity();
    ASSERT_TRUE(identity);
    // Nothing recorded but a folder there now: another process installed it.
    EXPECT_FALSE(store.invalidateInstallIfUnchanged(std::nullopt));
    EXPECT_TRUE(store.isInstalledAndVerified());

    // Replaced by another install meanwhile: left alone.
    install();
    // The same bytes were installed again, yet the folder identity differs. The files identity,
    // being made from paths, sizes and digests, would be equal and could not tell the two installs
    // apart.
    ASSERT_NE(store.folderIdentity(), identity);
    EXPECT_FALSE(store.invalidateInstallIfUnchanged(identity));
    EXPECT_TRUE(store.isInstalledAndVerified());

    // The same folder: its marker goes, the files stay.
    EXPECT_TRUE(store.invalidateInstallIfUnchanged(store.folderIdentity()));
    EXPECT_FALSE(store.isInstalledAndVerified());
    EXPECT_FALSE(onnxSpeakerEntryExists(modelFolder() + u"/.murmurscribe-verified-v1.json"_s));
    EXPECT_TRUE(onnxSpeakerEntryExists(store.segmentationModelPath()));

    // Recorded, but the folder is gone now.
    const std::optional<Nemotron3FolderIdentity> gone = store.folderIdentity();
    QDir(modelFolder()).removeRecursively();
    EXPECT_FALSE(store.invalidateInstallIfUnchanged(gone));
}

TEST_F(OnnxSpeakerModelStoreTest, theStatusLineNamesTheFilesTheirIdentityAndTheLastCheck) {
    SpeakerModelLastCheck lastCheck;
    EXPECT_EQ(store.statusLine(lastCheck),
              u"not_installed files=model.onnx,3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx "
              "identity=none units=cpu last_check=not_checked"_s);
    install();
    lastCheck.set(u"verified_and_loaded"_s);
    // Only the first 12 of the 64 hex digits are shown, and the last check appears exactly as it
    // was set.
    EXPECT_EQ(store.statusLine(lastCheck),
              u"installed files=model.onnx,3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx identity="_s +
                  store.installedFilesIdentity()->left(12) + u" units=cpu last_check=verified_and_loaded"_s);
}

TEST_F(OnnxSpeakerModelStoreTest, cleanUpRemovesOnlyStagingFoldersBesideTheResolvedFolder) {
    // Without a models folder nothing is created.
    store.cleanUpStaleStaging();
    EXPECT_FALSE(onnxSpeakerEntryExists(models()));

    // The staging folder has a subfolder and a file in it, so an attempt to remove just an empty
    // folder would not pass.
    QDir().mkpath(models() + u"/.SpeakerDiarizationONNX-install-0A/segmentation"_s);
    writeFileBytes(models() + u"/.SpeakerDiarizationONNX-install-0A/segmentation/model.onnx"_s, "half");
    // A staging folder with another model's prefix and the downloads folder must both survive, as
    // they may belong to work in progress elsewhere.
    QDir().mkpath(models() + u"/.DiarizerNemotron3-install-0B"_s);
    QDir().mkpath(models() + u"/.downloads"_s);
    store.cleanUpStaleStaging();
    EXPECT_EQ(QDir(models()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList {u".DiarizerNemotron3-install-0B"_s, u".downloads"_s, u".speaker-onnx-install.lock"_s}));

    // A dangling link of the model folder is no failure.
    ASSERT_EQ(::symlink("/nonexistent/speakers", QFile::encodeName(modelFolder()).constData()), 0);
    store.cleanUpStaleStaging();
}

TEST_F(OnnxSpeakerModelStoreTest, withoutASourceNothingIsFetchedOrCreated) {
    // Uses the same support path as the fixture's store, which has written nothing by then either.
    OnnxSpeakerModelStore none(files, SystemClock::shared(), dir.file(u"support"_s), std::nullopt);
    EXPECT_FALSE(none.hasSource());
    EXPECT_FALSE(none.isInstalledAndVerified());
    try {
        runTask(none.downloadAndInstall({}, {}));
        // Reached only when the task returns normally. An exception of another type is not caught
        // here and fails the test as well.
        ADD_FAILURE() << "the download did not fail";
    } catch (const ModelError& error) {
        EXPECT_EQ(error.kind(), ModelError::Kind::serverUnavailable);
    }
    // Not even the support folder exists, so the refusal comes before any folder or lock file is
    // made.
    EXPECT_FALSE(onnxSpeakerEntryExists(dir.file(u"support"_s)));
}

TEST(OnnxSpeakerModelSpec, comesFromTheCatalogueOnlyWhenItNamesBothFiles) {
    ModelServerCatalogue catalogue = ModelServerCatalogue::published(QUrl(u"https://hub.example"_s));
    catalogue.redirectOrigins = {QUrl(u"https://cdn.example"_s)};
    EXPECT_FALSE(OnnxSpeakerModelSpec::fromCatalogue(catalogue));
    catalogue.speakerSegmentation =
        ModelServerArchive {.path = u"/s/resolve/main/model.onnx"_s, .digestPublishedByServer = true};
    // One file alone is not enough; the specification appears only after the embedding entry is
    // added as well.
    EXPECT_FALSE(OnnxSpeakerModelSpec::fromCatalogue(catalogue));
    catalogue.speakerEmbedding = ModelServerArchive {
        .path = u"/e/resolve/main/e.onnx"_s, .byteCount = 40, .sha256 = QString(64, u'b')};

    const std::optional<OnnxSpeakerModelSpec> spec = OnnxSpeakerModelSpec::fromCatalogue(catalogue);
    ASSERT_TRUE(spec);
    // The address is the catalogue's origin joined with the entry's path, while the local path is
    // fixed. A digest that the server publishes itself is not known yet, hence nullopt and 0.
    EXPECT_EQ(spec->segmentation, (OnnxSpeakerModelFile {kSegmentationPath,
                                                         QUrl(u"https://hub.example/s/resolve/main/model.onnx"_s),
                                                         std::nullopt, 0}));
    // The remote name e.onnx does not reach the local path. The pinned digest and the 40 bytes are
    // carried over.
    EXPECT_EQ(spec->embedding,
              (OnnxSpeakerModelFile {kEmbeddingPath, QUrl(u"https://hub.example/e/resolve/main/e.onnx"_s),
                                     ModelDigest {DigestAlgorithm::sha256, QString(64, u'b')}, 40}));
    EXPECT_EQ(spec->redirectOrigins, catalogue.redirectOrigins);
}

TEST(OnnxSpeakerModelError, logsItsCaseAndTheRelativePathAndShowsOneText) {
    // An error made by one of the factories, with the kind and the log text it must report.
    struct Case {
        OnnxSpeakerModelError error;
        OnnxSpeakerModelError::Kind kind;
        QString logCode;
    };
    const ParakeetIntegrityIssue issue {kEmbeddingPath, ParakeetIntegrityReason::hashMismatch, 0};
    const Case cases[] = {
        {OnnxSpeakerModelError::publishedDigestRefused(u"no_published_digest"_s),
         OnnxSpeakerModelError::Kind::publishedDigestRefused, u"published_digest_refused no_published_digest"_s},
        {OnnxSpeakerModelError::fileSizeMismatch(kSegmentationPath), OnnxSpeakerModelError::Kind::fileSizeMismatch,
         u"file_size_mismatch segmentation/model.onnx"_s},
        {OnnxSpeakerModelError::fileChecksumMismatch(kSegmentationPath),
         OnnxSpeakerModelError::Kind::fileChecksumMismatch, u"file_sha256_mismatch segmentation/model.onnx"_s},
        {OnnxSpeakerModelError::installedTreeInvalid(), OnnxSpeakerModelError::Kind::installedTreeInvalid,
         u"file_set_mismatch"_s},
        {OnnxSpeakerModelError::integrityRefused(issue), OnnxSpeakerModelError::Kind::integrityRefused,
         u"integrity_refused "_s + issue.logFields()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logCode.toStdString());
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.logCode(), c.logCode);
        // The code and the user text are the same for all kinds; the kind, the log code and the
        // numeric domain code tell them apart.
        EXPECT_EQ(c.error.code(), u"verification_failed"_s);
        EXPECT_EQ(c.error.userText(), cases[0].error.userText());
        EXPECT_EQ(c.error.domainCode(), static_cast<qint64>(c.kind));
    }
    // The loop only compares the texts with one another, which five empty strings would also
    // satisfy.
    EXPECT_FALSE(cases[0].error.userText().isEmpty());
    EXPECT_EQ(OnnxSpeakerModelError::fileSizeMismatch(kSegmentationPath),
              OnnxSpeakerModelError::fileSizeMismatch(kSegmentationPath));
    // Equality takes the path into account and not just the kind.
    EXPECT_FALSE(OnnxSpeakerModelError::fileSizeMismatch(kSegmentationPath) ==
                 OnnxSpeakerModelError::fileSizeMismatch(kEmbeddingPath));
}
