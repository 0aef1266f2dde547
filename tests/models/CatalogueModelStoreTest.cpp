/*
 * Checks how a speech-model store finds weight files on disk, judges and reports them, names its
 * other folders and drops withdrawn models. The fixture gives each test a fresh temporary root
 * with a share tree and a home tree, so the store looks at real files while its file operations
 * and settings go through fakes that a test can make fail or seed. Two answers must be kept apart
 * throughout: a weight file can be found, and so resolve to a path, without being valid, which
 * takes an ordinary file of the exact published size.
 */
#include "models/ModelStore.h"

#include "ModelStoreFixture.h"
#include "core/PosixError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/TestFiles.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "models/ModelCatalogue.h"
#include "models/ModelSettings.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;
using namespace ModelStoreFixture;

namespace {

class CatalogueStore : public ::testing::Test {
protected:
    QString appSupport() const { return root.path() + u"/share"_s; }
    QString home() const { return root.path() + u"/home"_s; }
    QString storePath() const { return appSupport() + u"/Murmurscribe/Models"_s; }
    QString legacy() const { return legacyStore(home()); }

    // Has to stay ahead of the store. Members are initialised in declaration order, and the
    // store's initialiser calls appSupport() and home(), which both read this path.
    TempDir root;
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    // Works on the same two fakes as the test bodies, so a fault or a setting added after
    // construction still changes its answers.
    ModelStore store {files, settings, {appSupport(), home()}};
};

} // namespace

TEST_F(CatalogueStore, installCheckNeedsTheWeightFileAtItsExactSizeAndNoEncoder) {
    // A published ggml weight file alone, as a user may put it there.
    const QString weight = storePath() + u"/ggml-small-q8_0.bin"_s;
    // A sparse file reports the full length without filling the disk, which is enough here because
    // the check looks at the size and not at the content.
    makeSparseFile(weight, 264464607);
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    EXPECT_FALSE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::f16, storePath()));
    EXPECT_TRUE(store.isDownloaded(VirevidModel::small));
    // The install counts as downloaded although no encoder folder exists, so callers have to cope
    // with a model that has no encoder path.
    EXPECT_EQ(store.resolvedEncoderURL(VirevidModel::small), std::nullopt);

    struct Case {
        qint64 size;
        bool valid;
    };
    // One byte less, one byte more and empty all fail. The exact size comes last on purpose: it
    // leaves the file valid again for the read-failure check after the loop.
    for (const Case c : {Case {264464606, false}, Case {264464608, false}, Case {0, false}, Case {264464607, true}}) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(QFile(weight).resize(c.size));
        EXPECT_EQ(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()), c.valid);
    }

    // A metadata read that fails counts as invalid, never as an error.
    files.failPath(FileOps::Op::lstat, weight, EIO);
    // The file has its right size again at this point, so the false answer can come from the
    // failed lstat alone.
    EXPECT_FALSE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    // A folder of the weight file's name is no weight file.
    TempDir folder;
    QDir().mkpath(folder.file(u"ggml-small-q8_0.bin"_s));
    EXPECT_FALSE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, folder.path()));
}

TEST_F(CatalogueStore, aWeightFileOneByteShortIsNotDownloadedButStillResolved) {
    // The last argument is the number of bytes by which the weight file falls short; the encoder
    // folder is still made.
    makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0, 1);
    EXPECT_FALSE(store.hasValidFiles(VirevidModel::largeTurbo, VirevidModelFormat::q8_0, storePath()));
    EXPECT_FALSE(store.isDownloaded(VirevidModel::largeTurbo));
    // No format is valid here, so the answer falls back to the format whose weight file is
    // present. The resolved paths below follow from that fallback, while isDownloaded and the
    // summary go by validity.
    EXPECT_EQ(store.installedFormat(VirevidModel::largeTurbo, storePath()), VirevidModelFormat::q8_0);
    EXPECT_EQ(store.resolvedFileURL(VirevidModel::largeTurbo),
              storePath() + u"/ggml-large-v3-turbo-q8_0.bin"_s);
    EXPECT_EQ(store.resolvedEncoderURL(VirevidModel::largeTurbo),
              storePath() + u"/ggml-large-v3-turbo-encoder.mlmodelc"_s);
    EXPECT_EQ(store.installationSummaryLine(), u"ggml-small=not_installed, ggml-large-v3-turbo=not_installed"_s);
}

TEST_F(CatalogueStore, aLinkedWeightFileIsNoInstall) {
    // The same size behind a link, in both formats.
    for (const VirevidModelFormat format : kAllVirevidModelFormats) {
        SCOPED_TRACE(virevidModelFormatRaw(format).toStdString());
        TempDir real;
        TempDir folder;
        makeVirevidInstall(real.path(), VirevidModel::largeTurbo, format);
        const QString name = virevidModelFileName(VirevidModel::largeTurbo, format);
        // The link carries the expected name and leads to a file of the right size. Since lstat
        // describes the link itself and does not follow it, validity fails in the linking folder
        // and holds in the real one.
        ASSERT_TRUE(QFile::link(real.file(name), folder.file(name)));
        EXPECT_TRUE(store.hasValidFiles(VirevidModel::largeTurbo, format, real.path()));
        EXPECT_FALSE(store.hasValidFiles(VirevidModel::largeTurbo, format, folder.path()));
        // Found, so loading can say what is wrong, but not installed.
        EXPECT_EQ(store.installedFormat(VirevidModel::largeTurbo, folder.path()), format);
    }
}

TEST_F(CatalogueStore, bothFormatsValidAnswersF16) {
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::f16);
    // With two valid installs the choice is fixed and does not depend on which was written first:
    // q8_0 was made before f16, and f16 is still the answer.
    EXPECT_EQ(store.installedFormat(VirevidModel::small, storePath()), VirevidModelFormat::f16);
    EXPECT_EQ(store.resolvedFileURL(VirevidModel::small), storePath() + u"/ggml-small.bin"_s);
    EXPECT_EQ(store.installationSummary(VirevidModel::small), u"ggml-small=f16"_s);

    // An empty folder, and a bare weight file without its encoder.
    TempDir bare;
    EXPECT_EQ(store.installedFormat(VirevidModel::small, bare.path()), std::nullopt);
    // Ten bytes are far from the published size, yet the format is reported because the file name
    // alone is enough for the fallback.
    makeSparseFile(bare.file(u"ggml-small-q8_0.bin"_s), 10);
    EXPECT_EQ(store.installedFormat(VirevidModel::small, bare.path()), VirevidModelFormat::q8_0);
}

TEST_F(CatalogueStore, theSearchPrefersAValidInstallOverAnEarlierIncompleteOne) {
    TempDir first;
    TempDir second;
    TempDir empty;
    makeVirevidInstall(first.path(), VirevidModel::small, VirevidModelFormat::q8_0, 1);
    makeVirevidInstall(second.path(), VirevidModel::small, VirevidModelFormat::q8_0);
    // The list order decides only among equals. The first folder is one byte short, so the search
    // passes over it and takes the later, valid one.
    EXPECT_EQ(store.locateInstallDirectory(VirevidModel::small, {empty.path(), first.path(), second.path()}),
              second.path());
    // Without a valid one the first folder with any weight file wins.
    EXPECT_EQ(store.locateInstallDirectory(VirevidModel::small, {empty.path(), first.path()}), first.path());
    EXPECT_EQ(store.locateInstallDirectory(VirevidModel::small, {empty.path()}), std::nullopt);
    EXPECT_EQ(store.locateInstallDirectory(VirevidModel::small, {}), std::nullopt);
}

TEST_F(CatalogueStore, theLegacyStoreServesUntilTheModelIsIgnored) {
    makeVirevidInstall(legacy(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    // The store's own folder comes before the legacy one, so a model present in both places would
    // be looked for in the newer place first.
    EXPECT_EQ(store.candidateDirectories(VirevidModel::largeTurbo), (QStringList {storePath(), legacy()}));
    EXPECT_TRUE(store.isDownloaded(VirevidModel::largeTurbo));
    EXPECT_EQ(store.resolvedFileURL(VirevidModel::largeTurbo), legacy() + u"/ggml-large-v3-turbo-q8_0.bin"_s);
    // The @appstore suffix marks an install served from the legacy folder; it appears when the
    // summary does the search itself.
    EXPECT_EQ(store.installationSummaryLine(), u"ggml-small=not_installed, ggml-large-v3-turbo=q8_0@appstore"_s);
    // Given the folder, the summary says nothing of where it is.
    EXPECT_EQ(store.installationSummary(VirevidModel::largeTurbo, legacy()), u"ggml-large-v3-turbo=q8_0"_s);

    // Marked twice to show that the list keeps a single entry for a repeated identifier.
    markLegacyContainerModelIgnored(u"virevid:ggml-large-v3-turbo"_s, settings);
    markLegacyContainerModelIgnored(u"virevid:ggml-large-v3-turbo"_s, settings);
    EXPECT_EQ(ModelSettings::ignoredLegacyContainerModels.read(settings),
              QStringList {u"virevid:ggml-large-v3-turbo"_s});
    // Ignoring a model removes the legacy folder from its search and touches no file: the weight
    // file is still there, but nothing resolves to it any more.
    EXPECT_EQ(store.candidateDirectories(VirevidModel::largeTurbo), QStringList {storePath()});
    EXPECT_FALSE(store.isDownloaded(VirevidModel::largeTurbo));
    EXPECT_EQ(store.resolvedFileURL(VirevidModel::largeTurbo), std::nullopt);
    EXPECT_EQ(store.installationSummaryLine(), u"ggml-small=not_installed, ggml-large-v3-turbo=not_installed"_s);
    // The other model still looks there.
    EXPECT_EQ(store.candidateDirectories(VirevidModel::small), (QStringList {storePath(), legacy()}));
}

TEST_F(CatalogueStore, theIgnoreListReadsAsTheIniBackendHandsItBack) {
    // An INI file written by QSettings stores a list of one string as a bare string, so the reader
    // has to accept that form as a list of one entry.
    settings.seed(u"ignoredLegacyContainerModels"_s, u"sensevoice"_s);
    EXPECT_TRUE(store.isLegacyContainerModelIgnored(u"sensevoice"_s));
    markLegacyContainerModelIgnored(u"virevid:ggml-small"_s, settings);
    // Adding to a value that was read as a bare string must keep the old entry: the result holds
    // sensevoice first and the new identifier after it.
    EXPECT_EQ(ModelSettings::ignoredLegacyContainerModels.read(settings),
              (QStringList {u"sensevoice"_s, u"virevid:ggml-small"_s}));
    // A value of a wrong type reads as if nothing were ignored.
    settings.seed(u"ignoredLegacyContainerModels"_s, 7);
    EXPECT_FALSE(store.isLegacyContainerModelIgnored(u"sensevoice"_s));
}

TEST_F(CatalogueStore, storeFoldersAreCreatedOnAskingAndTheLayoutIsFixed) {
    // Has to run before speechModelsDirectory(), which creates the folder as a side effect. The
    // downloads path below is merely named and not created.
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    EXPECT_EQ(store.speechModelsDirectory(), storePath());
    EXPECT_TRUE(QFileInfo(storePath()).isDir());
    EXPECT_EQ(store.modelDownloadsDirectory(), storePath() + u"/.downloads"_s);
    EXPECT_FALSE(QFileInfo::exists(store.modelDownloadsDirectory()));
    EXPECT_EQ(store.qwen3LegacyResumeFileURL(), storePath() + u"/.qwen3-download-e5450a26.resume"_s);
    // Without a Qwen3-ASR folder: a name no install takes.
    EXPECT_EQ(store.qwen3ModelDirectory(), storePath() + u"/Qwen3-ASR-1.7B-ONNX"_s);
    // Of the folders named by a revision, the first that holds a marker;
    // a name without 8 lower-case hexadecimal digits is not one.
    QDir().mkpath(storePath() + u"/Qwen3-ASR-1.7B-ONNX-0000aaaa"_s);
    // With no marker anywhere, the one folder with a valid revision suffix is still answered.
    EXPECT_EQ(store.qwen3ModelDirectory(), storePath() + u"/Qwen3-ASR-1.7B-ONNX-0000aaaa"_s);
    writeFileBytes(storePath() + u"/Qwen3-ASR-1.7B-ONNX-1111bbbb/.murmurscribe-verified-v1.json"_s, "{}");
    writeFileBytes(storePath() + u"/Qwen3-ASR-1.7B-ONNX-0000AAAA/.murmurscribe-verified-v1.json"_s, "{}");
    // Three folders compete now. 0000aaaa sorts first but has no marker, 0000AAAA has a marker but
    // upper-case digits, so 1111bbbb is chosen.
    EXPECT_EQ(store.qwen3ModelDirectory(), storePath() + u"/Qwen3-ASR-1.7B-ONNX-1111bbbb"_s);
    EXPECT_EQ(store.qwen3LicenseFileURL(), storePath() + u"/LICENSE-QWEN3-ASR-APACHE-2.0.txt"_s);
    // Parakeet's folder is the store's, beside Qwen3-ASR's.
    EXPECT_EQ(store.parakeetModelDirectory(), storePath() + u"/parakeet-tdt-0.6b-v3"_s);
    EXPECT_EQ(store.storeEncoderURL(VirevidModel::small), storePath() + u"/ggml-small-encoder.mlmodelc"_s);
    // The legacy folder is reported once it exists and is not created by asking, unlike the
    // store's own folder.
    EXPECT_EQ(store.legacyContainerModelsDirectory(), std::nullopt);
    QDir().mkpath(legacy());
    EXPECT_EQ(store.legacyContainerModelsDirectory(), legacy());
}

TEST_F(CatalogueStore, deprecatedModelsAreListedWhileOnDiskAndDeletedWithoutFollowingLinks) {
    EXPECT_TRUE(DeprecatedModel::installed(store).empty());

    // Built from the locations alone, so both entries are listed here although neither folder
    // exists yet.
    const std::vector<DeprecatedModel> all = DeprecatedModel::all(store.locations());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, u"qwen3-asr"_s);
    EXPECT_EQ(all[0].directory, storePath() + u"/qwen3-asr-0.6b-coreml"_s);
    EXPECT_EQ(all[1].directory, storePath() + u"/SenseVoiceSmall"_s);

    // A folder elsewhere that a link inside the withdrawn folder, and a link
    // standing for the other withdrawn folder, lead to.
    TempDir outside;
    makeSparseFile(outside.file(u"keep.bin"_s), 100);
    makeSparseFile(all[1].directory + u"/model.onnx"_s, 1000);
    ASSERT_TRUE(QFile::link(outside.path(), all[1].directory + u"/elsewhere"_s));
    // Makes just the parent folder: the last path component must stay free for the link created
    // next.
    QDir().mkpath(QFileInfo(all[0].directory).path());
    ASSERT_TRUE(QFile::link(outside.path(), all[0].directory));

    const std::vector<DeprecatedModel> installed = DeprecatedModel::installed(store);
    // A link standing in for a withdrawn folder counts as installed too, otherwise it would never
    // be offered for deletion.
    EXPECT_EQ(installed, all);
    for (const DeprecatedModel& model : installed)
        model.deleteModel(files);
    // Asks about the link itself. QFileInfo::exists() follows links, and the target is meant to
    // survive.
    EXPECT_FALSE(QFileInfo(all[0].directory).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(all[1].directory));
    EXPECT_TRUE(QFileInfo::exists(outside.file(u"keep.bin"_s)));
    EXPECT_TRUE(DeprecatedModel::installed(store).empty());

    // Deleting a second time finds no folder and throws, so callers have to expect an error when
    // the folder has gone in the meantime.
    EXPECT_THROW(all[1].deleteModel(files), PosixError);
}
