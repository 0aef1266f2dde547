#include "llm/models/LLMModelInstallReceipt.h"

#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/StoredJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A few hundred bytes; anything larger is not a receipt.
constexpr off_t kReceiptReadLimit = 64 * 1024;

} // namespace

QByteArray LLMModelInstallReceipt::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"format", qint64(format));
    StoredJson::put(object, u"fileName", fileName);
    StoredJson::put(object, u"size", size);
    StoredJson::put(object, u"device", device);
    StoredJson::put(object, u"inode", inode);
    StoredJson::put(object, u"mtimeNanoseconds", mtimeNanoseconds);
    StoredJson::put(object, u"sha256", sha256);
    // QJsonObject keeps its keys sorted, which is the order the file is
    // written in.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<LLMModelInstallReceipt> LLMModelInstallReceipt::fromJson(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    try {
        const auto format = StoredJson::readInt64(object, u"format");
        const auto fileName = StoredJson::readString(object, u"fileName");
        const auto size = StoredJson::readInt64(object, u"size");
        const auto device = StoredJson::readInt64(object, u"device");
        const auto inode = StoredJson::readUInt64(object, u"inode");
        const auto mtime = StoredJson::readInt64(object, u"mtimeNanoseconds");
        const auto sha256 = StoredJson::readString(object, u"sha256");
        if (!format || *format != 1 || !fileName || !size || !device || !inode || !mtime || !sha256 ||
            !StoredJson::isLowerHexSHA256(*sha256))
            return std::nullopt;
        return LLMModelInstallReceipt{1, *fileName, *size, *device, *inode, *mtime, *sha256};
    } catch (const StoredJsonError&) {
        // A key of the wrong type: as damaged as a missing one.
        return std::nullopt;
    }
}

QString LLMModelInstallReceipt::pathFor(const QString& modelFile) {
    const QFileInfo info(modelFile);
    return info.path() + u"/."_s + info.fileName() + kSuffix.toString();
}

std::optional<LLMModelInstallReceipt> LLMModelInstallReceipt::read(FileOps& files, const QString& modelFile) {
    const std::optional<QByteArray> bytes = readFileOfAtMost(files, pathFor(modelFile), kReceiptReadLimit);
    if (!bytes)
        return std::nullopt;
    std::optional<LLMModelInstallReceipt> receipt = fromJson(*bytes);
    // A receipt copied beside another file speaks for none.
    if (receipt && receipt->fileName != QFileInfo(modelFile).fileName())
        return std::nullopt;
    return receipt;
}

std::optional<LLMModelInstallReceipt> LLMModelInstallReceipt::stampOf(FileOps& files, const QString& modelFile,
                                                                      const QString& sha256, int* error) {
    struct stat info {};
    if (files.stat(QFile::encodeName(modelFile).constData(), &info) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return LLMModelInstallReceipt{1,
                                  QFileInfo(modelFile).fileName(),
                                  qint64(info.st_size),
                                  qint64(info.st_dev),
                                  quint64(info.st_ino),
                                  qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec),
                                  sha256.toLower()};
}

void LLMModelInstallReceipt::write(FileOps& files, const QString& modelFile, const LLMModelInstallReceipt& receipt) {
    writeFileAtomically(pathFor(modelFile), receipt.toJson(), files);
}
