/*
 * Holds the names and exact file sizes of the published model installs and derives file names,
 * expected file lists and totals from them. Every file name starts from the model's stem, to which
 * the format suffix or the encoder ending is added. The reverse lookups compare against these same
 * names, so a changed stem affects stored settings and files already on disk.
 */
#include "models/VirevidModel.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The published installs, one row per file in the order the checks read
// them: sizes for small q8_0, small f16, large-turbo q8_0, large-turbo f16.
struct ExpectedFileRow {
    const char16_t* relativeToEncoder; // null for the weight file
    qint64 smallQ8;
    qint64 smallF16;
    qint64 largeQ8;
    qint64 largeF16;
};

// The weight file must stay first, as the expected file list keeps this order. The encoder rows
// repeat one size for both formats because the formats share the encoder folder, so a new encoder
// size goes into both columns of its model.
constexpr ExpectedFileRow kExpectedFiles[] = {
    {nullptr, 264464607, 487601967, 874188075, 1624555275},
    {u"/weights/weight.bin", 176320256, 176320256, 1273969152, 1273969152},
    {u"/metadata.json", 1752, 1752, 1767, 1767},
    {u"/model.mil", 328781, 328781, 1148532, 1148532},
    {u"/coremldata.bin", 318, 318, 319, 319},
    {u"/analytics/coremldata.bin", 243, 243, 243, 243},
};

qint64 sizeFor(const ExpectedFileRow& row, VirevidModel model, VirevidModelFormat format) {
    const bool q8 = format == VirevidModelFormat::q8_0;
    if (model == VirevidModel::small)
        return q8 ? row.smallQ8 : row.smallF16;
    return q8 ? row.largeQ8 : row.largeF16;
}

} // namespace

QString virevidModelFileStem(VirevidModel model) {
    switch (model) {
    case VirevidModel::small: return u"ggml-small"_s;
    case VirevidModel::largeTurbo: return u"ggml-large-v3-turbo"_s;
    }
    return {};
}

QString virevidModelDisplayName(VirevidModel model) {
    switch (model) {
    case VirevidModel::small: return u"Virevid Small"_s;
    case VirevidModel::largeTurbo: return u"Virevid Large V3 Turbo"_s;
    }
    return {};
}

// Exact, case-sensitive match. The texts must equal those of virevidModelFileStem, which is what
// gets stored as the selection.
std::optional<VirevidModel> virevidModelFromRaw(QStringView raw) {
    if (raw == u"ggml-small")
        return VirevidModel::small;
    if (raw == u"ggml-large-v3-turbo")
        return VirevidModel::largeTurbo;
    return std::nullopt;
}

QString virevidModelFormatRaw(VirevidModelFormat format) {
    return format == VirevidModelFormat::f16 ? u"f16"_s : u"q8_0"_s;
}

QString virevidModelFormatSuffix(VirevidModelFormat format) {
    return format == VirevidModelFormat::f16 ? QString() : u"-q8_0"_s;
}

QString virevidModelFileName(VirevidModel model, VirevidModelFormat format) {
    return virevidModelFileStem(model) + virevidModelFormatSuffix(format) + u".bin"_s;
}

QString virevidModelEncoderFolderName(VirevidModel model) {
    return virevidModelFileStem(model) + u"-encoder.mlmodelc"_s;
}

std::vector<VirevidDownloadedModelFile> virevidModelExpectedFiles(VirevidModel model, VirevidModelFormat format) {
    std::vector<VirevidDownloadedModelFile> files;
    files.reserve(std::size(kExpectedFiles));
    const QString encoder = virevidModelEncoderFolderName(model);
    for (const ExpectedFileRow& row : kExpectedFiles) {
        // A row with a path gives, for the small model,
        // "ggml-small-encoder.mlmodelc/weights/weight.bin"; the null row gives the weight file's
        // own name.
        const QString path = row.relativeToEncoder ? encoder + QString::fromUtf16(row.relativeToEncoder)
                                                   : virevidModelFileName(model, format);
        files.push_back({path, sizeFor(row, model, format)});
    }
    return files;
}

// For small in q8_0 the six sizes add up to 441115957 bytes.
qint64 virevidModelInstalledByteCount(VirevidModel model, VirevidModelFormat format) {
    qint64 total = 0;
    for (const ExpectedFileRow& row : kExpectedFiles)
        total += sizeFor(row, model, format);
    return total;
}

std::optional<VirevidModelFormat> virevidModelFormatFromModelPath(QStringView path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = slash < 0 ? path : path.mid(slash + 1);
    if (!name.endsWith(u".bin"))
        return std::nullopt;
    // Drops the four characters of ".bin".
    const QStringView stem = name.chopped(4);
    for (const VirevidModel model : kAllVirevidModels) {
        for (const VirevidModelFormat format : kAllVirevidModelFormats) {
            // The whole stem has to match, so "ggml-small-q8_0" is not taken for the f16 file
            // "ggml-small".
            if (stem == virevidModelFileStem(model) + virevidModelFormatSuffix(format))
                return format;
        }
    }
    return std::nullopt;
}

QString coreMLEncoderFolderName(QStringView weightFileName) {
    QStringView base = weightFileName;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot >= 0)
        base = base.left(dot);
    const qsizetype dash = base.lastIndexOf(u'-');
    if (dash >= 0) {
        const QStringView tail = base.mid(dash);
        // Five characters in the shape "-q?_?", so "-q8_0" is cut off, while the "-turbo" of
        // "ggml-large-v3-turbo" has six and stays.
        if (tail.size() == 5 && tail[1] == u'q' && tail[3] == u'_')
            base = base.left(dash);
    }
    return base.toString() + u"-encoder.mlmodelc"_s;
}
