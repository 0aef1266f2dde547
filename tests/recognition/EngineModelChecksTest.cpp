/*
 * Builds model folders in a temporary tree and asserts which of them StoreEngineModelChecks
 * accepts as an installed speech model. Sparse files give a folder the right names and sizes
 * without gigabytes of data, which is enough for the size checks but not for the digest check. The
 * fixture's store prefers its own folder under share and falls back to a container folder under
 * home. Tests grow, shrink, link and remove files between calls on the same objects, so the
 * assertions within one test depend on their order.
 */
#include "recognition/EngineModelChecks.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/runtimes/mlx/qwen3/Qwen3ModelFolder.h"
#include "core/PosixError.h"
#include "models/ModelStore.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only the length is set and no data is written, so even a file of 2463307541 bytes is made at
// once. Opening for writing truncates, which lets a later call on the same path replace the file.
// ASSERT_TRUE inside a void helper leaves just the helper, so a test goes on after a failure here.
void makeSparseEngineFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size)) << path.toStdString();
}

// The three small files have fixed sizes that add up to 389061 bytes; the weight size is the one
// thing a caller varies.
void makeSenseVoice(const QString& folder, qint64 weightBytes) {
    makeSparseEngineFile(folder + u"/model.safetensors"_s, weightBytes);
    makeSparseEngineFile(folder + u"/am.mvn"_s, 11203);
    makeSparseEngineFile(folder + u"/config.json"_s, 517);
    makeSparseEngineFile(folder + u"/chn_jpn_yue_eng_ko_spectok.bpe.model"_s, 377341);
}

// Members are built in the order they are declared: the store takes the paths of root and refers
// to files and settings, and the checks refer to the store. Moving root below the store would hand
// out the path of an object not yet constructed.
class EngineChecks : public ::testing::Test {
protected:
    QString storePath() const { return root.path() + u"/share/Murmurscribe/Models"_s; }
    // The container folder below the fake home, where the store looks when its own folder has no
    // entry of the model's name.
    QString legacy() const {
        return root.path() +
               u"/home/Library/Containers/com.corvalune.Quietledger/Data/Library/Application Support/Murmurscribe/Models"_s;
    }

    TempDir root;
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    ModelStore store {files, settings, {root.path() + u"/share"_s, root.path() + u"/home"_s}};
    StoreEngineModelChecks checks {store};
};

} // namespace

TEST_F(EngineChecks, senseVoiceIsRecognisedByItsExactWeightSizes) {
    const QString folder = storePath() + u"/SenseVoiceSmallMLX"_s;
    struct Case {
        qint64 weightBytes;
        std::optional<EngineModelChecks::SenseVoiceVariant> expected;
    };
    // The third size is one byte below the fp16 size and the fourth is an empty weight file. Both
    // give no variant, so neither a near size nor mere presence is enough.
    const Case cases[] = {
        {936100124, EngineModelChecks::SenseVoiceVariant::fp32},
        {468101574, EngineModelChecks::SenseVoiceVariant::fp16},
        {468101573, std::nullopt},
        {0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weightBytes);
        makeSenseVoice(folder, c.weightBytes);
        EXPECT_EQ(checks.senseVoiceInstalledVariant(folder), c.expected);
    }
    // The count covers the whole fp16 folder: 468101574 for the weights plus 11203, 517 and 377341
    // for the other three files makes 468490635.
    EXPECT_EQ(senseVoiceExpectedModelByteCount(), 468490635);

    makeSenseVoice(folder, 468101574);
    // The weights are right again and only the configuration is a byte short, 516 instead of 517,
    // so the small files must match exactly too.
    QFile(folder + u"/config.json"_s).resize(516);
    EXPECT_EQ(checks.senseVoiceInstalledVariant(folder), std::nullopt);

    // The folder behind a link is no install.
    TempDir linked;
    makeSenseVoice(linked.path() + u"/real"_s, 468101574);
    ASSERT_TRUE(QFile::link(linked.path() + u"/real"_s, linked.path() + u"/link"_s));
    // The real folder is accepted first; the refusal that follows can therefore come only from
    // reaching the same files through the link.
    EXPECT_TRUE(checks.senseVoiceInstalledVariant(linked.path() + u"/real"_s));
    EXPECT_EQ(checks.senseVoiceInstalledVariant(linked.path() + u"/link"_s), std::nullopt);
}

TEST_F(EngineChecks, senseVoiceComesFromTheEarlierEditionOnlyWhenIntactAndNotIgnored) {
    // With no model in either place the answer is the store's own path, not an empty string.
    EXPECT_EQ(checks.senseVoiceModelDirectory(), storePath());
    makeSenseVoice(legacy() + u"/SenseVoiceSmallMLX"_s, 468101574);
    EXPECT_EQ(checks.senseVoiceModelDirectory(), legacy());
    // The same checks object gives a new answer after the setting changes, so the ignore list is
    // read on each call and not held from construction.
    settings.seed(u"ignoredLegacyContainerModels"_s, QStringList {u"sensevoice"_s});
    EXPECT_EQ(checks.senseVoiceModelDirectory(), storePath());
    settings.seed(u"ignoredLegacyContainerModels"_s, QStringList());
    // A dangling link of that name in the store is nothing there.
    ASSERT_TRUE(QDir().mkpath(storePath()));
    // The first argument is the target, which does not exist, and the second is the link's own
    // name. The store folder has to be there beforehand, because a link cannot be created in a
    // missing folder.
    ASSERT_TRUE(QFile::link(storePath() + u"/gone"_s, storePath() + u"/SenseVoiceSmallMLX"_s));
    EXPECT_EQ(checks.senseVoiceModelDirectory(), legacy());
    // This removes the link itself. While it stood, mkpath could not create a real folder of that
    // name.
    QFile::remove(storePath() + u"/SenseVoiceSmallMLX"_s);
    // Any folder of that name in the store wins, complete or not.
    QDir().mkpath(storePath() + u"/SenseVoiceSmallMLX"_s);
    // The container copy is still complete and no longer ignored, yet an empty store folder
    // outranks it.
    EXPECT_EQ(checks.senseVoiceModelDirectory(), storePath());
}

// Present is a regular file each, of its exact pinned size.
TEST_F(EngineChecks, qwen3FilesMustAllBePresentAtTheirPinnedSizes) {
    const QString folder = store.qwen3ModelDirectory();
    const std::pair<const char*, qint64> pinned[] = {
        {".gitattributes", 1519}, {"README.md", 1129}, {"config.json", 7188},
        {"merges.txt", 1671853}, {"model.safetensors", 2463307541}, {"model.safetensors.index.json", 78968},
        {"tokenizer_config.json", 12487}, {"vocab.json", 2776833},
    };
    for (const auto& [name, size] : pinned)
        makeSparseEngineFile(folder + u'/' + QString::fromLatin1(name), size);
    EXPECT_TRUE(checks.qwen3HasAllModelFiles(folder));
    // Nothing vouches for the contents yet.
    EXPECT_FALSE(checks.qwen3IsInstallVerified(folder));
    // These checks were built without digests to compare with, so the right length alone proves
    // nothing about the weights.
    EXPECT_FALSE(checks.qwen3HasExpectedModelDigest(store.qwen3LicenseFileURL()));

    // One byte less than the pinned 2776833.
    QFile(folder + u"/vocab.json"_s).resize(2776832);
    EXPECT_FALSE(checks.qwen3HasAllModelFiles(folder)) << "a wrong size is not the pinned file";
    QFile(folder + u"/vocab.json"_s).resize(0);
    EXPECT_FALSE(checks.qwen3HasAllModelFiles(folder));
    QFile::remove(folder + u"/vocab.json"_s);
    // The old file is removed first because QFile::link does not replace an existing entry. The
    // target does exist, so this is not a dangling link.
    ASSERT_TRUE(QFile::link(folder + u"/README.md"_s, folder + u"/vocab.json"_s));
    EXPECT_FALSE(checks.qwen3HasAllModelFiles(folder)) << "a link is not the file";
    QFile::remove(folder + u"/vocab.json"_s);
    EXPECT_FALSE(checks.qwen3HasAllModelFiles(folder));
}

TEST_F(EngineChecks, parakeetNeedsOneOfItsWeightFiles) {
    const QString folder = store.parakeetModelDirectory();
    EXPECT_EQ(folder, store.speechModelsPath() + u"/parakeet-tdt-0.6b-v3"_s);
    // Before anything is on disk the call reports failure, so it does not conjure up a model from
    // nowhere.
    EXPECT_FALSE(checks.ensureParakeetModelInstalledFromResources());
    // A Core ML folder of the same name is not a model here.
    for (const char* entry : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc"})
        QDir().mkpath(folder + u'/' + QString::fromLatin1(entry));
    makeSparseEngineFile(folder + u"/parakeet_vocab.json"_s, 10);
    // Three compiled folders and a vocabulary are present, but neither of the weight files is, and
    // that decides.
    EXPECT_FALSE(checks.parakeetModelFilesExist(folder));
    // Either name suffices alone. Ten bytes are enough, so unlike the Qwen3 files these are not
    // held to a size.
    for (const QString& name : {u"ggml-parakeet-tdt-0.6b-v3.bin"_s, u"ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s}) {
        SCOPED_TRACE(name.toStdString());
        makeSparseEngineFile(folder + u'/' + name, 10);
        EXPECT_TRUE(checks.parakeetModelFilesExist(folder));
        EXPECT_TRUE(checks.ensureParakeetModelInstalledFromResources());
        // Each round must end with its file gone, otherwise the second name would pass on the
        // strength of the first.
        ASSERT_TRUE(QFile::remove(folder + u'/' + name));
        EXPECT_FALSE(checks.parakeetModelFilesExist(folder));
    }
}

// The model manager's view of a Qwen3-ASR install goes through the engine's
// own checks, against the pins it was given.
TEST_F(EngineChecks, qwen3InstallVerifiesOnlyAgainstThePinsHandedIn) {
    const QString folder = store.qwen3ModelDirectory();
    Qwen3ModelFolder::write(folder, store.qwen3LicenseFileURL());
    // Both objects share one store and one folder and differ only in the pins, so any difference
    // in their answers comes from those.
    StoreEngineModelChecks pinnedChecks {store, Qwen3ModelFolder::pinned()};
    EXPECT_TRUE(pinnedChecks.qwen3HasExpectedModelDigest(store.qwen3LicenseFileURL()));
    // A matching digest does not make an install verified; the marker has to be written as well.
    EXPECT_FALSE(pinnedChecks.qwen3IsInstallVerified(folder)) << "no marker yet";
    pinnedChecks.qwen3WriteVerifiedInstallMarker(folder);
    EXPECT_TRUE(pinnedChecks.qwen3IsInstallVerified(folder));
    // Without digests nothing vouches, and no marker is written.
    EXPECT_FALSE(checks.qwen3HasExpectedModelDigest(store.qwen3LicenseFileURL()));
    // The marker written above is still in the folder, but without pins it counts for nothing.
    EXPECT_FALSE(checks.qwen3IsInstallVerified(folder));
    EXPECT_ANY_THROW(checks.qwen3WriteVerifiedInstallMarker(folder));

    pinnedChecks.qwen3RemoveVerifiedInstallMarker(folder);
    EXPECT_FALSE(pinnedChecks.qwen3IsInstallVerified(folder));
    // Removal is not idempotent: the marker went in the first call, so the second one throws.
    EXPECT_THROW(pinnedChecks.qwen3RemoveVerifiedInstallMarker(folder), PosixError);
}
