#pragma once

#include "core/FileOps.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"

#include <QFile>
#include <QString>
#include <QStringView>

#include <optional>
#include <sys/stat.h>

// Where the Parakeet model lives: the program's own models folder, the
// installed model folder in it, and the copy that ships with the program,
// none when the program has none. The model folder holds one ggml weight
// file, in f16 or as the library's quantize tool makes it; the joint network
// is inside that file.
struct ParakeetModelFolders {
    static constexpr QStringView kModelFolderName = u"parakeet-tdt-0.6b-v3";
    static constexpr QStringView kLegacyModelFolderName = u"parakeet-tdt-0.6b-v3-coreml";
    static constexpr QStringView kJointDecisionFolderName = u"JointDecisionv3.mlmodelc";
    static constexpr QStringView kF16WeightFileName = kParakeetF16ModelFileName;
    static constexpr QStringView kQ8WeightFileName = kParakeetQ8ModelFileName;
    // The weight files a folder may hold, in the order they are looked for.
    static constexpr QStringView kWeightFileNames[] = {kF16WeightFileName, kQ8WeightFileName};

    QString toolkitModelsDirectory;
    std::optional<QString> bundledModel;

    QString modelDirectory() const { return toolkitModelsDirectory + u'/' + kModelFolderName.toString(); }
    QString legacyModelDirectory() const { return toolkitModelsDirectory + u'/' + kLegacyModelFolderName.toString(); }
    QString jointDecisionDirectory() const { return modelDirectory() + u'/' + kJointDecisionFolderName.toString(); }

    // The name of the first weight file that exists in `folder`, by existence
    // alone (a link counts by what it points to, as a path test does).
    static std::optional<QString> weightFileName(FileOps& files, const QString& folder) {
        for (QStringView name : kWeightFileNames) {
            if (pathExists(files, folder + u'/' + name.toString()))
                return name.toString();
        }
        return std::nullopt;
    }

    // Whether the folder is complete: one of the weight files exists.
    static bool modelFilesExist(FileOps& files, const QString& folder) {
        return weightFileName(files, folder).has_value();
    }

    static bool pathExists(FileOps& files, const QString& path) {
        struct stat info {};
        return files.stat(QFile::encodeName(path).constData(), &info) == 0;
    }
};
