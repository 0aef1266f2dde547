/*
 * Builds model folders on disk and asks the engine checks whether each counts as an installed
 * model. The fixture puts a real store over a temporary root, with one path for the current store
 * and one for the container of an earlier edition, so lookups can prefer one or fall back to the
 * other. SenseVoice is recognised by exact file sizes or by an ONNX marker, Qwen3 by its marker
 * and folder name, and Parakeet by the presence of a weight file. The files are sparse and hold no
 * model data, so sizes, names and markers decide the results.
 */
#include "models/checks/EngineModelChecks.h"

#include "core/PosixError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/runtimes/mlx/qwen3/Qwen3ModelFolder.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives a file its length through resize without writing data, so a weight file of 936 MB takes
// next to no disk space on a file system with sparse files. Opening with WriteOnly truncates, so
// calling this again on the same path replaces the earlier size. The assertion returns from this
// helper alone; the calling test carries on with the failure recorded.
void makeSparseEngineFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size)) << path.toStdString();
}

// Writes the four files of a complete folder. The three small ones have fixed sizes, so a test
// varies the weight file alone to select a variant or to spoil the install.
void makeSenseVoice(const QString& folder, qint64 weightBytes) {
    makeSparseEngineFile(folder + u"/model.safetensors"_s, weightBytes);
    makeSparseEngineFile(folder + u"/am.mvn"_s, 11203);
    makeSparseEngineFile(folder + u"/config.json"_s, 517);
    makeSparseEngineFile(folder + u"/chn_jpn_yue_eng_ko_spectok.bpe.model"_s, 377341);
}

// The members are built in the order they are declared: the store takes the file operations, the
// settings and the root, and the checks take the store. Moving a member above one it uses would
// hand out a reference to an object not yet built.
class EngineChecks : public ::testing::Test {
protected:
    QString storePath() const { return root.path() + u"/share/Murmurscribe/Models"_s; }
    // The models folder inside the earlier edition's sandbox container, below the same fake home
    // that the store is given.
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
    const QString folder = storePath() + u"/SenseVoiceSmallONNX"_s;
    struct Case {
        qint64 weightBytes;
        std::optional<EngineModelChecks::SenseVoiceVariant> expected;
    };
    // The fp16 size less a single byte, 468101573, is no variant at all: sizes are matched exactly
    // and not by nearness.
    const Case cases[] = {
        {936100124, EngineModelChecks::SenseVoiceVariant::fp32},
        {468101574, EngineModelChecks::SenseVoiceVariant::fp16},
        {468101573, std::nullopt},
        {0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weightBytes);
        // The same folder serves all cases, since writing the files again resets their sizes.
        makeSenseVoice(folder, c.weightBytes);
        EXPECT_EQ(checks.senseVoiceInstalledVariant(folder), c.expected);
    }
    // The fp16 weight and its three companions together: 468101574 + 11203 + 517 + 377341 =
    // 468490635.
    EXPECT_EQ(senseVoiceExpectedModelByteCount(), 468490635);

    makeSenseVoice(folder, 468101574);
    // A companion file counts as much as the weight: with config.json one byte short of its 517,
    // the folder is no longer recognised.
    QFile(folder + u"/config.json"_s).resize(516);
    EXPECT_EQ(checks.senseVoiceInstalledVariant(folder), std::nullopt);

    // The folder behind a link is no install.
    TempDir linked;
    makeSenseVoice(linked.path() + u"/real"_s, 468101574);
    ASSERT_TRUE(QFile::link(linked.path() + u"/real"_s, linked.path() + u"/link"_s));
    // The same files are accepted by their real path, which shows that the refusal below comes
    // from the link and not from the content.
    EXPECT_TRUE(checks.senseVoiceInstalledVariant(linked.path() + u"/real"_s));
    EXPECT_EQ(checks.senseVoiceInstalledVariant(linked.path() + u"/link"_s), std::nullopt);
}

TEST_F(EngineChecks, senseVoiceComesFromTheEarlierEditionOnlyWhenIntactAndNotIgnored) {
    // With no model in either place the answer is the current store, where a new install would go.
    EXPECT_EQ(checks.senseVoiceModelDirectory(), storePath());
    makeSenseVoice(legacy() + u"/SenseVoiceSmallONNX"_s, 468101574);
    EXPECT_EQ(checks.senseVoiceModelDirectory(), legacy());
    // The ignore list names the model by its own key, not by its folder. Once listed, the earlier
    // edition's intact copy is passed over and the lookup returns to the store.
    settings.seed(u"ignoredLegacyContainerModels"_s, QStringList {u"sensevoice"_s});
    EXPECT_EQ(checks.senseVoiceModelDirectory(), storePath());
    settings.seed(u"ignoredLegacyContainerModels"_s, QStringList());
    // A dangling link of that name in the store is nothing there.
    ASSERT_TRUE(QDir().mkpath(storePath()));
    // The first argument is the target, which does not exist, and the second is the link itself. A
    // lookup that merely asked whether the name was taken would stop here and miss the intact
    // earlier copy.
    ASSERT_TRUE(QFile::link(storePath() + u"/gone"_s, storePath() + u"/SenseVoiceSmallONNX"_s));
    EXPECT_EQ(checks.senseVoiceModelDirectory(), legacy());
    // This removes the link, not its target. The name has to be free before a real folder can be
    // made there.
    QFile::remove(storePath() + u"/SenseVoiceSmallONNX"_s);
    // Any folder of that name in the store wins, complete or not.
    QDir().mkpath(storePath() + u"/SenseVoiceSmallONNX"_s);
    EXPECT_EQ(checks.senseVoiceModelDirectory(), storePath());
}

// The ONNX folder counts as its marker describes it, under the name of the
// revision the marker records; without a marker nothing vouches for it.
TEST_F(EngineChecks, qwen3IsTheOnnxFolderItsMarkerDescribesUnderItsRevisionsName) {
    // The folder name ends in the first eight digits of this revision, 0123abcd, and that is the
    // part compared with the marker.
    const QString revision = u"0123abcd456789ef0123abcd456789ef0123abcd"_s;
    const QString folder = storePath() + u"/Qwen3-ASR-1.7B-ONNX-0123abcd"_s;
    makeSparseEngineFile(folder + u"/encoder.int8.onnx"_s, 5000);
    makeSparseEngineFile(folder + u"/tokenizer/vocab.json"_s, 10);
    EXPECT_FALSE(checks.qwen3IsInstallVerified(folder)) << "no marker yet";
    // The listed sizes are those of the files made above. The digests are filler and not hashes of
    // the zero-filled files, so the check that passes below does not hash the content again.
    writeOnnxModelFolderMarker(files, folder, revision,
                               {{u"encoder.int8.onnx"_s, 5000, QString(64, u'a')},
                                {u"tokenizer/vocab.json"_s, 10, QString(64, u'b')}});
    EXPECT_EQ(store.qwen3ModelDirectory(), folder);
    EXPECT_TRUE(checks.qwen3IsInstallVerified(folder));

    // Renamed to another revision, it no longer names its files.
    const QString renamed = storePath() + u"/Qwen3-ASR-1.7B-ONNX-fedcba98"_s;
    ASSERT_TRUE(QDir().rename(folder, renamed));
    // The files and the marker moved along unchanged. The marker still records a revision starting
    // with 0123abcd while the name now says fedcba98, and that mismatch alone fails the check.
    EXPECT_FALSE(checks.qwen3IsInstallVerified(renamed));
    // The folder of the MLX edition is not this model.
    Qwen3ModelFolder::write(storePath() + u"/Qwen3-ASR-1.7B-ONNX-e5450a26"_s, store.qwen3LicenseFileURL());
    EXPECT_FALSE(checks.qwen3IsInstallVerified(storePath() + u"/Qwen3-ASR-1.7B-ONNX-e5450a26"_s));
}

// The hub's int8 model and token table, with their marker: the int8 variant.
TEST_F(EngineChecks, senseVoiceIsTheOnnxFolderOfTheModelAndItsTokenTable) {
    const QString folder = storePath() + u"/SenseVoiceSmallONNX"_s;
    makeSparseEngineFile(folder + u"/model.int8.onnx"_s, 4000);
    makeSparseEngineFile(folder + u"/tokens.txt"_s, 30);
    // The right file names are not enough by themselves: the ONNX form needs its marker, unlike
    // the safetensors form, which is known by its sizes.
    EXPECT_EQ(checks.senseVoiceInstalledVariant(folder), std::nullopt) << "no marker yet";
    writeOnnxModelFolderMarker(files, folder, u"main"_s,
                               {{u"model.int8.onnx"_s, 4000, QString(64, u'a')}, {u"tokens.txt"_s, 30, QString(64, u'b')}});
    EXPECT_EQ(checks.senseVoiceInstalledVariant(folder), EngineModelChecks::SenseVoiceVariant::int8);
    // A folder of other files, though its marker vouches for them, is not this model.
    const QString other = storePath() + u"/other"_s;
    makeSparseEngineFile(other + u"/model.onnx"_s, 4000);
    writeOnnxModelFolderMarker(files, other, u"main"_s, {{u"model.onnx"_s, 4000, QString(64, u'a')}});
    EXPECT_EQ(checks.senseVoiceInstalledVariant(other), std::nullopt);
}

TEST_F(EngineChecks, parakeetNeedsOneOfItsWeightFiles) {
    // The folder is asked of the store, so the files below land where the check that takes no path
    // will look.
    const QString folder = store.parakeetModelDirectory();
    EXPECT_EQ(folder, store.speechModelsPath() + u"/parakeet-tdt-0.6b-v3"_s);
    EXPECT_FALSE(checks.ensureParakeetModelInstalledFromResources());
    // A Core ML folder of the same name is not a model here.
    for (const char* entry : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc"})
        QDir().mkpath(folder + u'/' + QString::fromLatin1(entry));
    // The folder now exists and holds a vocabulary file, and that still does not make it a model
    // without one of the weight files.
    makeSparseEngineFile(folder + u"/parakeet_vocab.json"_s, 10);
    EXPECT_FALSE(checks.parakeetModelFilesExist(folder));
    // Either weight file is enough alone. Ten bytes will do, so this check looks for the file and
    // not for its true size.
    for (const QString& name : {u"ggml-parakeet-tdt-0.6b-v3.bin"_s, u"ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s}) {
        SCOPED_TRACE(name.toStdString());
        makeSparseEngineFile(folder + u'/' + name, 10);
        EXPECT_TRUE(checks.parakeetModelFilesExist(folder));
        EXPECT_TRUE(checks.ensureParakeetModelInstalledFromResources());
        // Removing the file makes the next round start without weights, so the second name is
        // proved by itself and not carried by the first.
        ASSERT_TRUE(QFile::remove(folder + u'/' + name));
        EXPECT_FALSE(checks.parakeetModelFilesExist(folder));
    }
}
