/*
 * Turns an install marker into JSON bytes and back. Writing makes one object for each file and
 * then the object around them; reading goes the same way in reverse and gives a marker only when
 * all of it decodes, so a caller gets a full marker or none. The disk is not touched here, and
 * digests and times are not compared with anything.
 */
#include "models/onnx/VerifiedInstallMarker.h"

#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

using VerifiedFile = VerifiedInstallMarker::File;

QJsonObject fileToJson(const VerifiedFile& file) {
    QJsonObject object;
    object.insert(u"relativePath"_s, file.relativePath);
    object.insert(u"byteCount"_s, file.byteCount);
    object.insert(u"sha256"_s, file.sha256);
    object.insert(u"modificationTime"_s, file.modificationTime);
    return object;
}

// Has no handler for StoredJsonError; the one in fromJson covers it, so another caller needs its
// own.
std::optional<VerifiedFile> fileFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> path = StoredJson::readString(object, u"relativePath");
    const std::optional<qint64> byteCount = StoredJson::readInt64(object, u"byteCount");
    const std::optional<QString> sha256 = StoredJson::readString(object, u"sha256");
    const std::optional<double> time = StoredJson::readDouble(object, u"modificationTime");
    if (!path || !byteCount || !sha256 || !time)
        return std::nullopt;
    // Filled by position: path and digest are both QString, so swapping them would still compile.
    return VerifiedFile {*path, *byteCount, *sha256, *time};
}

} // namespace

QByteArray VerifiedInstallMarker::toJson() const {
    QJsonArray records;
    for (const VerifiedFile& file : files)
        records.append(fileToJson(file));
    // QJsonObject keeps its keys sorted, which is the order the marker is
    // written in.
    QJsonObject object;
    object.insert(u"schemaVersion"_s, schemaVersion);
    object.insert(u"modelRevision"_s, modelRevision);
    object.insert(u"artifactMerkleSHA256"_s, artifactMerkleSHA256);
    object.insert(u"files"_s, records);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<VerifiedInstallMarker> VerifiedInstallMarker::fromJson(const QByteArray& json) {
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON may still have an array at the top, hence the second test.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Covers the record loop too, since fileFromJson reads through the same helpers.
    try {
        const std::optional<qint64> version = StoredJson::readInt64(object, u"schemaVersion");
        const std::optional<QString> revision = StoredJson::readString(object, u"modelRevision");
        const std::optional<QString> artifact = StoredJson::readString(object, u"artifactMerkleSHA256");
        const std::optional<QJsonArray> records = StoredJson::readArray(object, u"files");
        if (!version || !revision || !artifact || !records)
            return std::nullopt;
        VerifiedInstallMarker marker {*version, *revision, *artifact, {}};
        // One bad record refuses the whole marker: of three records with the second lacking
        // "sha256", none is returned, not a list of two. An empty array decodes to a marker
        // without files.
        for (const QJsonValue& record : *records) {
            std::optional<VerifiedFile> file = fileFromJson(record);
            if (!file)
                return std::nullopt;
            marker.files.push_back(std::move(*file));
        }
        return marker;
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}
