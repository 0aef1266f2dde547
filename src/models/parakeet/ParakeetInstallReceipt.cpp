/*
 * Stores what a model folder's files looked like when they were checked, as a small JSON file
 * inside that folder. Writing encodes the receipt and replaces the file in one step; reading
 * limits the size, parses, then decodes stamp by stamp, and any failure to decode gives none.
 * Comparing the stamps with the files on disk is left to the caller.
 */
#include "models/parakeet/ParakeetInstallReceipt.h"

#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// One stamp per large model file: a few kilobytes at most.
constexpr off_t kReceiptReadLimit = 1024 * 1024;

// Returns none for one unusable stamp, which makes fromJson refuse the whole receipt. Errors
// thrown by the readers pass through to fromJson's handler.
std::optional<ParakeetInstallReceipt::Stamp> decodeStamp(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto path = StoredJson::readString(object, u"path");
    const auto size = StoredJson::readInt64(object, u"size");
    const auto device = StoredJson::readInt64(object, u"device");
    // Unsigned, unlike the other numbers: an inode above 9223372036854775807 does not fit a
    // qint64.
    const auto inode = StoredJson::readUInt64(object, u"inode");
    const auto mtime = StoredJson::readInt64(object, u"mtimeNanoseconds");
    const auto sha256 = StoredJson::readString(object, u"sha256");
    // The digest is left out of this test on purpose of the format: a stamp without one is valid,
    // while one with 63 digits or upper-case letters fails the next test.
    if (!path || !size || !device || !inode || !mtime)
        return std::nullopt;
    if (sha256 && !StoredJson::isLowerHexSHA256(*sha256))
        return std::nullopt;
    return ParakeetInstallReceipt::Stamp{*path, *size, *device, *inode, *mtime, sha256};
}

} // namespace

QByteArray ParakeetInstallReceipt::toJson() const {
    QJsonArray stamps;
    for (const Stamp& stamp : files) {
        QJsonObject object;
        StoredJson::put(object, u"path", stamp.path);
        StoredJson::put(object, u"size", stamp.size);
        StoredJson::put(object, u"device", stamp.device);
        StoredJson::put(object, u"inode", stamp.inode);
        StoredJson::put(object, u"mtimeNanoseconds", stamp.mtimeNanoseconds);
        // A missing digest must not be stored as an empty string, which decodeStamp would refuse.
        StoredJson::putOptional(object, u"sha256", stamp.sha256);
        stamps.append(object);
    }
    // QJsonObject keeps its keys sorted, which is the order the file is
    // written in.
    QJsonObject object;
    StoredJson::put(object, u"format", static_cast<qint64>(format));
    StoredJson::put(object, u"manifestIdentity", manifestIdentity);
    StoredJson::put(object, u"files", stamps);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ParakeetInstallReceipt> ParakeetInstallReceipt::fromJson(const QByteArray& json) {
    const std::optional<QJsonObject> parsed = StoredJson::parseObject(json);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    try {
        const auto format = StoredJson::readInt64(object, u"format");
        const auto identity = StoredJson::readString(object, u"manifestIdentity");
        const auto stamps = StoredJson::readArray(object, u"files");
        if (!format || *format != 1 || !identity || !stamps)
            return std::nullopt;
        // The format keeps its default of 1, the one value the test above lets through; accepting
        // a second format means setting it here as well.
        ParakeetInstallReceipt receipt;
        receipt.manifestIdentity = *identity;
        for (const QJsonValue& value : *stamps) {
            std::optional<Stamp> stamp = decodeStamp(value);
            if (!stamp)
                return std::nullopt;
            receipt.files.push_back(std::move(*stamp));
        }
        return receipt;
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

// A missing receipt and a damaged one both give none, so the caller cannot tell them apart.
std::optional<ParakeetInstallReceipt> ParakeetInstallReceipt::read(FileOps& files, const QString& folder) {
    const std::optional<QByteArray> bytes =
        readFileOfAtMost(files, folder + u'/' + kFileName.toString(), kReceiptReadLimit);
    return bytes ? fromJson(*bytes) : std::nullopt;
}

// Does not check the receipt first: one with format 2 or an upper-case digest would be written,
// and read() would then give none for it.
void ParakeetInstallReceipt::writeReceipt(FileOps& files, const QString& folder, const ParakeetInstallReceipt& receipt) {
    writeFileAtomically(folder + u'/' + kFileName.toString(), receipt.toJson(), files);
}
