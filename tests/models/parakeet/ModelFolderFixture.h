#pragma once

#include "models/parakeet/ParakeetModelFolders.h"
#include "models/parakeet/ParakeetModelIntegrity.h"
#include "models/parakeet/ParakeetModelManifest.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <map>
#include <ostream>
#include <stdexcept>
#include <vector>

// A generated model folder for the checks that work from a manifest: the
// one ggml weight file that makes the folder complete, beside several small
// and large files (the Core ML folders' layout) so that the order of issues
// and each kind of file show. The weights are sparse files, the encoder's
// over the 4 MiB line below which every check hashes, with distinct bytes
// at head, middle and tail so that a change anywhere shows in the digest.

inline const QStringList& modelCoreMLFolders() {
    static const QStringList folders{QStringLiteral("Preprocessor.mlmodelc"), QStringLiteral("Encoder.mlmodelc"),
                                     QStringLiteral("Decoder.mlmodelc"), QStringLiteral("JointDecisionv3.mlmodelc")};
    return folders;
}

inline const QString kWeightFile = ParakeetModelFolders::kF16WeightFileName.toString();

inline constexpr qint64 kLargeWeightSize = 4 * 1024 * 1024 + 65536 * 2 + 17;

struct GeneratedFile {
    QString path;
    qint64 size;
};

// Every file of the layout with its size: the encoder's weights are large,
// the others small.
inline std::vector<GeneratedFile> modelLayout() {
    std::vector<GeneratedFile> files;
    for (const QString& folder : modelCoreMLFolders()) {
        const bool large = folder == QStringLiteral("Encoder.mlmodelc");
        files.push_back({folder + QStringLiteral("/model.mil"), 0});
        files.push_back({folder + QStringLiteral("/coremldata.bin"), 0});
        files.push_back({folder + QStringLiteral("/weights/weight.bin"), large ? kLargeWeightSize : 300000});
    }
    files.push_back({QStringLiteral("parakeet_vocab.json"), 0});
    files.push_back({kWeightFile, 300017});
    return files;
}

inline QByteArray smallFileContent(const QString& path, const QByteArray& variant) {
    return "program " + path.toUtf8() + " " + variant + "\n";
}

// A sparse file of `size` bytes whose head, middle and tail carry `mark`.
inline void writeSparseFile(const QString& path, qint64 size, const QByteArray& mark) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        throw std::runtime_error("cannot write " + path.toStdString());
    for (const qint64 at : {qint64(0), size / 2, size - mark.size()}) {
        file.seek(at);
        file.write(mark);
    }
}

inline QString sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// The manifest of whatever is at the paths now.
inline ParakeetModelManifest manifestOfFolder(const QString& folder, const QString& model = QStringLiteral("test-model")) {
    ParakeetModelManifest manifest;
    manifest.model = model;
    for (const GeneratedFile& file : modelLayout()) {
        const QString path = folder + u'/' + file.path;
        manifest.files.push_back({file.path, QFileInfo(path).size(), sha256OfFile(path)});
    }
    return manifest;
}

// Writes the layout into `folder` (the variant changes every file's bytes,
// not its size) and returns its manifest.
inline ParakeetModelManifest writeModelFolder(const QString& folder, const QByteArray& variant = "v1") {
    for (const GeneratedFile& file : modelLayout()) {
        const QString path = folder + u'/' + file.path;
        if (file.size > 0)
            writeSparseFile(path, file.size, "weights " + file.path.toUtf8() + " " + variant);
        else
            writeFileBytes(path, smallFileContent(file.path, variant));
    }
    // The bytes depend on the variant alone, so each variant is hashed once
    // per run.
    static std::map<QByteArray, ParakeetModelManifest> manifests;
    auto known = manifests.find(variant);
    if (known == manifests.end())
        known = manifests.emplace(variant, manifestOfFolder(folder)).first;
    return known->second;
}

inline void PrintTo(const ParakeetIntegrityIssue& issue, std::ostream* os) {
    *os << issue.logFields().toStdString();
}
