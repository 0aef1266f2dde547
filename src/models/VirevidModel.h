#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// The two Virevid models the user can choose between.
enum class VirevidModel { small, largeTurbo };

// Every model, in the order everything that goes over the models takes them.
inline constexpr std::array<VirevidModel, 2> kAllVirevidModels {VirevidModel::small, VirevidModel::largeTurbo};

// Model file stem, also the stored raw value: "ggml-small", "ggml-large-v3-turbo".
QString virevidModelFileStem(VirevidModel model);
QString virevidModelDisplayName(VirevidModel model);
std::optional<VirevidModel> virevidModelFromRaw(QStringView raw);

inline std::size_t qHash(VirevidModel model, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(model), seed);
}

// The weight formats a model is published in; every check that tries both
// tries f16 first.
enum class VirevidModelFormat { f16, q8_0 };

inline constexpr std::array<VirevidModelFormat, 2> kAllVirevidModelFormats {VirevidModelFormat::f16,
                                                                             VirevidModelFormat::q8_0};

// "f16", "q8_0".
QString virevidModelFormatRaw(VirevidModelFormat format);
// What the format adds to the file stem: nothing for f16, "-q8_0".
QString virevidModelFormatSuffix(VirevidModelFormat format);

// One file of an install, relative to the folder that holds it ("/" between
// components), with the exact size it must have.
struct VirevidDownloadedModelFile {
    QString relativePath;
    qint64 byteCount = 0;

    friend bool operator==(const VirevidDownloadedModelFile&, const VirevidDownloadedModelFile&) = default;
};

// "ggml-small-q8_0.bin" and the like.
QString virevidModelFileName(VirevidModel model, VirevidModelFormat format);
// "ggml-small-encoder.mlmodelc": one per model, shared by both formats.
QString virevidModelEncoderFolderName(VirevidModel model);
// The six files of a published install: the weight file, then the encoder
// folder's five. Their sum is what an install takes on disk.
std::vector<VirevidDownloadedModelFile> virevidModelExpectedFiles(VirevidModel model, VirevidModelFormat format);
// The sum of the expected files' sizes.
qint64 virevidModelInstalledByteCount(VirevidModel model, VirevidModelFormat format);

// The format of a weight file of ours by its last path component; none for
// another extension or an unknown stem.
std::optional<VirevidModelFormat> virevidModelFormatFromModelPath(QStringView path);
// The encoder folder beside an arbitrary weight file: the extension and a
// quantisation tail ("-q8_0") dropped, "-encoder.mlmodelc" appended.
QString coreMLEncoderFolderName(QStringView weightFileName);
