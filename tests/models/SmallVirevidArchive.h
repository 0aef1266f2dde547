/*
 * Builds a zip on disk with the system's zip tool and keeps its path, byte count and digest, so
 * that tests can serve it and compare what was downloaded.
 */
#pragma once

#include "models/ModelStoreFixture.h"
#include "models/VirevidModel.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QString>

#include <stdexcept>

// The small Virevid model's archive as the model server publishes it, made
// once per test program: its weight file is a sparse file of the listed size.
struct SmallVirevidArchive {
    // Where the model server serves it.
    static inline const QString kServerPath = QStringLiteral("/VirevidSmall-q8_0.zip");

    TempDir folder;
    QString path;
    qint64 size = 0;
    QString sha256;

    SmallVirevidArchive() {
        const QString content = folder.path() + QStringLiteral("/content");
        const VirevidDownloadedModelFile weight =
            virevidModelExpectedFiles(VirevidModel::small, VirevidModelFormat::q8_0).front();
        ModelStoreFixture::makeSparseFile(content + u'/' + weight.relativePath, weight.byteCount);
        // The encoder folder needs a file in it, as zip is given the folder's name below and fails
        // if that does not exist.
        writeFileBytes(content + u'/' + virevidModelEncoderFolderName(VirevidModel::small) +
                           QStringLiteral("/metadata.json"),
                       "{}");
        path = folder.path() + QStringLiteral("/small.zip");
        QProcess zip;
        // Names are passed relative to this folder, so the entries carry no temporary path.
        zip.setWorkingDirectory(content);
        zip.start(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-r"), path,
                                                   weight.relativePath,
                                                   virevidModelEncoderFolderName(VirevidModel::small)});
        // Waits at most 120 seconds; a zip that could not be started also ends here.
        if (!zip.waitForFinished(120'000) || zip.exitCode() != 0)
            throw std::runtime_error("zip failed");
        // Size and digest come from the same read, so they describe the same bytes.
        const QByteArray bytes = readFileBytes(path);
        size = bytes.size();
        sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    static SmallVirevidArchive& shared() {
        // Built on the first call; if the constructor throws, the next call tries again.
        static SmallVirevidArchive archive;
        return archive;
    }
};
