#pragma once

#include "models/ModelStore.h"
#include "models/VirevidModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <stdexcept>

// Model files of their published sizes that take no disk space: sparse files,
// made with a truncate.
namespace ModelStoreFixture {

inline void makeSparseFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        throw std::runtime_error("cannot make a sparse file");
}

// A complete install of the model in the format, with the weight file
// `weightShortBy` bytes short of its listed size.
inline void makeVirevidInstall(const QString& folder, VirevidModel model, VirevidModelFormat format,
                               qint64 weightShortBy = 0) {
    QDir().mkpath(folder + u'/' + virevidModelEncoderFolderName(model));
    bool first = true;
    for (const VirevidDownloadedModelFile& file : virevidModelExpectedFiles(model, format)) {
        makeSparseFile(folder + u'/' + file.relativePath, file.byteCount - (first ? weightShortBy : 0));
        first = false;
    }
}

inline QString legacyStore(const QString& home) {
    return home +
           QStringLiteral("/Library/Containers/com.corvalune.Quietledger/Data/Library/Application Support/"
                          "Murmurscribe/Models");
}

} // namespace ModelStoreFixture
