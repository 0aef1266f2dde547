/*
 * Keeps a small JSON record beside a model file, holding the file's name, size, device, inode,
 * modification time and SHA-256. stampOf builds the record from a stat of the file, and write
 * stores its toJson form at the path pathFor gives. read goes the other way through fromJson and
 * then checks the name. Nothing is cached here, so each read goes back to the disk.
 */
#include "llm/models/LLMModelInstallReceipt.h"

#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/ModelFileStat.h"
#include "core/StoredJson.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A few hundred bytes; anything larger is not a receipt.
constexpr off_t kReceiptReadLimit = 64 * 1024;

} // namespace

QByteArray LLMModelInstallReceipt::toJson() const {
    QJsonObject object;
    // The member is written as it stands, but fromJson accepts only 1, so a receipt with another
    // format could be stored and never read back.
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
    const std::optional<QJsonObject> parsed = StoredJson::parseObject(json);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    try {
        const auto format = StoredJson::readInt64(object, u"format");
        const auto fileName = StoredJson::readString(object, u"fileName");
        const auto size = StoredJson::readInt64(object, u"size");
        const auto device = StoredJson::readInt64(object, u"device");
        const auto inode = StoredJson::readUInt64(object, u"inode");
        const auto mtime = StoredJson::readInt64(object, u"mtimeNanoseconds");
        const auto sha256 = StoredJson::readString(object, u"sha256");
        // An upper-case digest is refused here too, which is why stampOf lowers its case first.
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
    // The file's name stays whole inside the receipt's: "/m/LLM/a.gguf" gives
    // "/m/LLM/.a.gguf.murmurscribe-receipt.json".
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
    ModelFileStat info;
    if (const int failure = fileStatAtPath(files, modelFile, info); failure != 0) {
        // Set on failure only; on success the caller's variable keeps its earlier value.
        if (error)
            *error = failure;
        return std::nullopt;
    }
    // The digest is taken on the caller's word, as the file is not hashed here. The name comes
    // from the path given, so a stamp taken under a temporary name would be refused by read once
    // the file is renamed.
    return LLMModelInstallReceipt{1, QFileInfo(modelFile).fileName(), info.size, info.device, info.inode,
                                  info.mtimeNanoseconds, sha256.toLower()};
}

void LLMModelInstallReceipt::write(FileOps& files, const QString& modelFile, const LLMModelInstallReceipt& receipt) {
    writeFileAtomically(pathFor(modelFile), receipt.toJson(), files);
}
