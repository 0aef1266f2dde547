/*
 * Pins the model tables and the values derived from them: expected files and sizes, disk space
 * needed for an install, archive addresses, and the names that connect a weight file to its format
 * and its encoder folder. The byte counts depend on one another, since the file sizes add up to
 * the installed size, which goes into the space requirement together with the archive size, so a
 * changed table entry shows up in several expectations. The last tests cover the installation
 * state's comparison and the texts and codes of model errors.
 */
#include "models/VirevidModel.h"

#include "models/ModelCatalogue.h"
#include "models/manager/ModelManager.h"
#include "models/ModelServerCatalogue.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Built on the first call and shared by the tests after that; returning a reference is fine
// because a function-local static lives until the program ends.
const ModelServerCatalogue& catalogueVirevidPublished() {
    static const ModelServerCatalogue catalogue = ModelServerCatalogue::published(QUrl(u"https://models.example.org"_s));
    return catalogue;
}

} // namespace

// The shipped tables are data; their sums are what the published installs
// and the disk-space requirement rest on.
TEST(VirevidModel, expectedFilesMatchThePublishedInstalls) {
    const std::vector<VirevidDownloadedModelFile> largeQ8 =
        virevidModelExpectedFiles(VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    const std::vector<VirevidDownloadedModelFile> expected {
        {u"ggml-large-v3-turbo-q8_0.bin"_s, 874188075},
        {u"ggml-large-v3-turbo-encoder.mlmodelc/weights/weight.bin"_s, 1273969152},
        {u"ggml-large-v3-turbo-encoder.mlmodelc/metadata.json"_s, 1767},
        {u"ggml-large-v3-turbo-encoder.mlmodelc/model.mil"_s, 1148532},
        {u"ggml-large-v3-turbo-encoder.mlmodelc/coremldata.bin"_s, 319},
        {u"ggml-large-v3-turbo-encoder.mlmodelc/analytics/coremldata.bin"_s, 243},
    };
    EXPECT_EQ(largeQ8, expected);
    // The weight file has to be the first entry of the list, ahead of the encoder's files.
    EXPECT_EQ(virevidModelExpectedFiles(VirevidModel::small, VirevidModelFormat::f16).front(),
              (VirevidDownloadedModelFile {u"ggml-small.bin"_s, 487601967}));

    EXPECT_EQ(virevidModelInstalledByteCount(VirevidModel::small, VirevidModelFormat::q8_0), 441115957);
    // Equals the sum of the six sizes listed above: 874188075 + 1273969152 + 1767 + 1148532 + 319
    // + 243 = 2149308088.
    EXPECT_EQ(virevidModelInstalledByteCount(VirevidModel::largeTurbo, VirevidModelFormat::q8_0), 2149308088);
    const ModelDownloadConfig large = catalogueVirevidPublished().virevidConfig(VirevidModel::largeTurbo);
    // Archive, installed files and headroom are needed at the same time, because the archive is
    // still on disk while it is unpacked: 1983180593 + 2149308088 + 1073741824 = 5206230505. The
    // small model adds up the same way, from 410011125 + 441115957 + 1073741824.
    EXPECT_EQ(ModelManager::requiredInstallBytes(large, 0), 5206230505);
    EXPECT_EQ(ModelManager::requiredInstallBytes(catalogueVirevidPublished().virevidConfig(VirevidModel::small), 0),
              1924868906);
    // A resumed download with the whole archive on disk still needs the
    // installed size and the headroom.
    EXPECT_EQ(ModelManager::requiredInstallBytes(large, 1983180593 + 5),
              2149308088 + 1073741824);
    // A weight file fetched as it is becomes the installed file: its room
    // is counted once, and no encoder folder comes with it.
    ModelDownloadConfig weightFile = large;
    weightFile.isWeightFile = true;
    weightFile.format = VirevidModelFormat::f16;
    weightFile.archiveByteCount = 1624555275;
    // The sum is 2698297099, which does not fit a 32-bit int although both terms do, so the first
    // one is made a qint64 to have the addition done in 64 bits.
    EXPECT_EQ(ModelManager::requiredInstallBytes(weightFile, 0), qint64 {1624555275} + 1073741824);
    // With the whole file present nothing is left to fetch, and since it is already the installed
    // file, the headroom alone remains.
    EXPECT_EQ(ModelManager::requiredInstallBytes(weightFile, 1624555275), 1073741824);
}

TEST(VirevidModel, downloadConfigsNameTheirArchives) {
    const ModelServerCatalogue& catalogue = catalogueVirevidPublished();
    const ModelDownloadConfig large = catalogue.virevidConfig(VirevidModel::largeTurbo);
    EXPECT_EQ(large.url, QUrl(u"https://models.example.org/VirevidLargeV3Turbo-q8_0.zip"_s));
    EXPECT_EQ(large.archiveByteCount, 1983180593);
    EXPECT_EQ(large.model, VirevidModel::largeTurbo);
    EXPECT_EQ(large.format, VirevidModelFormat::q8_0);
    // No digest is published for this archive, so code using the config has to handle an absent
    // one.
    EXPECT_EQ(large.expectedDigest, std::nullopt);
    EXPECT_FALSE(large.isWeightFile);
    const ModelDownloadConfig small = catalogue.virevidConfig(VirevidModel::small);
    EXPECT_EQ(small.url.path(), u"/VirevidSmall-q8_0.zip"_s);
    EXPECT_EQ(small.archiveByteCount, 410011125);
    EXPECT_EQ(small.model, VirevidModel::small);
}

TEST(VirevidModel, formatFromModelPathKnowsOnlyOurWeightFiles) {
    struct Case {
        QString path;
        std::optional<VirevidModelFormat> expected;
    };
    // The folder part is ignored and the last path component must match a known name in full. A
    // trailing slash leaves that component empty, so the path gives no format, just as another
    // extension or an unknown model does.
    const Case cases[] = {
        {u"/somewhere/else/ggml-small-q8_0.bin"_s, VirevidModelFormat::q8_0},
        {u"ggml-large-v3-turbo.bin"_s, VirevidModelFormat::f16},
        {u"/m/ggml-large-v3-turbo-q8_0.bin"_s, VirevidModelFormat::q8_0},
        {u"/m/ggml-small-q8_0.gguf"_s, std::nullopt},
        {u"/m/ggml-medium.bin"_s, std::nullopt},
        {u"/m/ggml-small.bin/"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(virevidModelFormatFromModelPath(c.path), c.expected);
    }
}

TEST(VirevidModel, encoderFolderNameDropsOnlyAQuantisationTail) {
    struct Case {
        QString weight;
        QString expected;
    };
    // The tail that is dropped looks like -q8_0 or -q5_1, whether or not .bin follows. With v in
    // place of q, or with a further digit as in q8_01, it counts as part of the model name and
    // stays, so the folder name keeps it.
    const Case cases[] = {
        {u"ggml-large-v3-turbo-q8_0.bin"_s, u"ggml-large-v3-turbo-encoder.mlmodelc"_s},
        {u"ggml-small.bin"_s, u"ggml-small-encoder.mlmodelc"_s},
        {u"model.bin"_s, u"model-encoder.mlmodelc"_s},
        {u"ggml-small-q5_1.bin"_s, u"ggml-small-encoder.mlmodelc"_s},
        {u"ggml-small-v8_0.bin"_s, u"ggml-small-v8_0-encoder.mlmodelc"_s},
        {u"ggml-small-q8_01.bin"_s, u"ggml-small-q8_01-encoder.mlmodelc"_s},
        {u"ggml-small-q8_0"_s, u"ggml-small-encoder.mlmodelc"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight.toStdString());
        EXPECT_EQ(coreMLEncoderFolderName(c.weight), c.expected);
    }
}

TEST(ModelInstallationState, comparesOnlyTheOwnCasesPayload) {
    EXPECT_EQ(ModelInstallationState::downloading(0.5), ModelInstallationState::downloading(0.5));
    EXPECT_NE(ModelInstallationState::downloading(0.5), ModelInstallationState::downloading(0.25));
    EXPECT_NE(ModelInstallationState::failed(u"a"_s), ModelInstallationState::failed(u"b"_s));
    EXPECT_NE(ModelInstallationState::installed(), ModelInstallationState::verifying());
    // A default-constructed state means not installed, so a fresh variable needs no explicit start
    // value.
    EXPECT_EQ(ModelInstallationState::notInstalled(), ModelInstallationState {});
}

TEST(ModelError, textsCarryTheirPayloads) {
    EXPECT_EQ(ModelError::extractionFailed(u"bad entry"_s).userText(), u"Extraction failed: bad entry"_s);
    EXPECT_EQ(ModelError::verificationFailed().userText(), u"Model verification failed"_s);
    EXPECT_EQ(ModelError::modelNotInstalled().userText(), u"Model is not installed"_s);
    const ModelError space = ModelError::insufficientDiskSpace(1.5, 4.0);
    const QString text = space.userText();
    // The order of the two numbers is checked, not the wording around them, which would catch
    // swapped arguments.
    EXPECT_LT(text.indexOf(u"1.5"_s), text.indexOf(u"4.0"_s)) << text.toStdString();
    // Needed beside the order check: indexOf() gives -1 for a missing text, and -1 would also pass
    // as smaller than the other position.
    EXPECT_GE(text.indexOf(u"1.5"_s), 0) << text.toStdString();
    EXPECT_FALSE(ModelError::runtimeUnsupported().userText().isEmpty());
}

// Each kind of model error has its own code, its place in the kinds.
TEST(ModelError, kindsGiveTheirIndexAsTheCode) {
    // The codes run from 0 to 4 in the order of the kinds, so inserting or moving a kind shifts
    // the codes behind it.
    EXPECT_EQ(ModelError::extractionFailed(u"x"_s).domainCode(), 0);
    EXPECT_EQ(ModelError::insufficientDiskSpace(1, 2).domainCode(), 1);
    EXPECT_EQ(ModelError::verificationFailed().domainCode(), 2);
    EXPECT_EQ(ModelError::modelNotInstalled().domainCode(), 3);
    EXPECT_EQ(ModelError::runtimeUnsupported().domainCode(), 4);
}
