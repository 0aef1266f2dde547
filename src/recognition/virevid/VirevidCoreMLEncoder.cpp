/*
 * Builds the table of expected encoder files and checks a folder on disk against it. The table
 * joins the catalogue's sizes with digests handed in by the caller. The check stops at the first
 * answer that settles the outcome: nothing there, a name the table lacks, then the state of the
 * files.
 */
#include "recognition/virevid/VirevidCoreMLEncoder.h"

#include "core/FileOps.h"
#include "models/VirevidModel.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEncoderFilePaths[] = {u"analytics/coremldata.bin"_s, u"coremldata.bin"_s, u"metadata.json"_s,
                                     u"model.mil"_s, u"weights/weight.bin"_s};

// The encoder files are the same for both weight formats.
qint64 catalogueSize(VirevidModel model, const QString& relativePath) {
    const QString path = virevidModelEncoderFolderName(model) + u'/' + relativePath;
    for (const VirevidDownloadedModelFile& file : virevidModelExpectedFiles(model, VirevidModelFormat::f16)) {
        if (file.relativePath == path)
            return file.byteCount;
    }
    // No real file has this size, so an entry the catalogue lacks cannot match by size.
    return -1;
}

} // namespace

VirevidCoreMLEncoderFiles makeVirevidCoreMLEncoderFiles(const QHash<QString, QString>& digests) {
    VirevidCoreMLEncoderFiles table;
    for (const VirevidModel model : kAllVirevidModels) {
        const QString folder = virevidModelEncoderFolderName(model);
        std::vector<ParakeetModelManifest::Entry> entries;
        for (const QString& path : kEncoderFilePaths)
            entries.push_back({path, catalogueSize(model, path), digests.value(folder + u'/' + path)});
        table.insert(folder, std::move(entries));
    }
    return table;
}

const VirevidCoreMLEncoderFiles& virevidCoreMLEncoderFiles() {
    static const VirevidCoreMLEncoderFiles table = makeVirevidCoreMLEncoderFiles({});
    return table;
}

VirevidCoreMLEncoderCheck verifyVirevidCoreMLEncoder(FileOps& files, const QString& folder,
                                                     const VirevidCoreMLEncoderFiles& table) {
    using Kind = VirevidCoreMLEncoderCheck::Kind;
    // Anything at the path counts, a dangling or looping link too: the
    // library would find it and try it, so it must be checked.
    struct stat info {};
    // Only ENOENT means absent. Another error, such as a denied permission, goes on to the checks
    // below.
    if (files.lstat(QFile::encodeName(folder).constData(), &info) != 0 && errno == ENOENT)
        return {Kind::absent, std::nullopt};
    // Gives the last path component; without a slash, lastIndexOf() returns -1 and the whole
    // string is the name. A trailing slash leaves an empty name.
    const QString name = folder.mid(folder.lastIndexOf(u'/') + 1);
    const auto entries = table.constFind(name);
    if (entries == table.cend())
        return {Kind::unverified, std::nullopt};
    std::vector<ParakeetIntegrityIssue> issues =
        verifyModelFiles(files, folder, *entries, QString(), ModelIntegrityCheckMode::quick, false);
    if (issues.empty())
        return {Kind::verified, std::nullopt};
    ParakeetIntegrityIssue first = issues.front();
    // For example, "model.mil" becomes "ggml-small-encoder.mlmodelc/model.mil".
    first.path = name + u'/' + first.path;
    return {Kind::failed, first};
}
