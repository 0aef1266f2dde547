#pragma once

#include "models/parakeet/ParakeetModelIntegrity.h"
#include "models/parakeet/ParakeetModelManifest.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class FileOps;

// The Core ML encoder folders the program knows, by folder name
// ("ggml-small-encoder.mlmodelc", "ggml-large-v3-turbo-encoder.mlmodelc"),
// each with its five files in path order: "analytics/coremldata.bin",
// "coremldata.bin", "metadata.json", "model.mil", "weights/weight.bin".
using VirevidCoreMLEncoderFiles = QHash<QString, std::vector<ParakeetModelManifest::Entry>>;

// The table with the catalogue's sizes and the given digests, keyed by
// "<folder>/<file>"; a file without a digest gets an empty one, which no
// hashed file matches.
VirevidCoreMLEncoderFiles makeVirevidCoreMLEncoderFiles(const QHash<QString, QString>& digests);
// The program's own table, built once on first use. The digests of the
// distributed encoder files are release data this build does not carry, so
// every known folder fails its check and is hidden from the library: the
// model's own encoder is always a safe choice.
const VirevidCoreMLEncoderFiles& virevidCoreMLEncoderFiles();

// The outcome of checking the encoder folder beside a model.
struct VirevidCoreMLEncoderCheck {
    enum class Kind {
        // Nothing at the folder's path.
        absent,
        // Something is there, but its name is not in the table.
        unverified,
        verified,
        failed,
    };
    Kind kind = Kind::absent;
    // For failed: the first issue, its path "<folder name>/<file>".
    std::optional<ParakeetIntegrityIssue> issue;

    bool operator==(const VirevidCoreMLEncoderCheck&) const = default;
};

// Checks the folder's files against its table entry in the quick mode
// (small files hashed, large ones probed at both ends); never throws.
VirevidCoreMLEncoderCheck verifyVirevidCoreMLEncoder(FileOps& files, const QString& folder,
                                                     const VirevidCoreMLEncoderFiles& table);
