#pragma once

#include "core/FileOps.h"

#include <QFile>
#include <QString>
#include <QStringView>

#include <optional>
#include <sys/stat.h>

// Where the Parakeet model lives: the speech toolkit's models folder (shared
// with the toolkit's other models), the installed model folder in it, and
// the copy that ships with the program, none when the program has none.
struct ParakeetModelFolders {
    static constexpr QStringView kModelFolderName = u"parakeet-tdt-0.6b-v3";
    static constexpr QStringView kLegacyModelFolderName = u"parakeet-tdt-0.6b-v3-coreml";
    static constexpr QStringView kJointDecisionFolderName = u"JointDecisionv3.mlmodelc";
    // What a load needs besides the joint-decision network, in the order tested.
    static constexpr QStringView kRequiredEntries[] = {u"Preprocessor.mlmodelc", u"Encoder.mlmodelc",
                                                       u"Decoder.mlmodelc", u"parakeet_vocab.json"};

    QString toolkitModelsDirectory;
    std::optional<QString> bundledModel;

    QString modelDirectory() const { return toolkitModelsDirectory + u'/' + kModelFolderName.toString(); }
    QString legacyModelDirectory() const { return toolkitModelsDirectory + u'/' + kLegacyModelFolderName.toString(); }
    QString jointDecisionDirectory() const { return modelDirectory() + u'/' + kJointDecisionFolderName.toString(); }

    // Whether every required entry exists in `folder`, by existence alone
    // (a link counts by what it points to, as a path test does).
    static bool modelFilesExist(FileOps& files, const QString& folder) {
        for (QStringView entry : kRequiredEntries) {
            if (!pathExists(files, folder + u'/' + entry.toString()))
                return false;
        }
        return true;
    }

    static bool pathExists(FileOps& files, const QString& path) {
        struct stat info {};
        return files.stat(QFile::encodeName(path).constData(), &info) == 0;
    }
};
